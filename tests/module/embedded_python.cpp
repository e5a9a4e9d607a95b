// One interpreter for the whole test run: the Python-facing builders are tested through it.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <memory>

namespace {

class EmbeddedPython : public ::testing::Environment {
 public:
  void SetUp() override { interpreter_ = std::make_unique<pybind11::scoped_interpreter>(); }
  void TearDown() override { interpreter_.reset(); }

 private:
  std::unique_ptr<pybind11::scoped_interpreter> interpreter_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

}  // namespace

// The interpreter and pybind11 keep a few allocations past finalisation by design; the
// builders' own reference handling is checked by allocation counts in the tests instead.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpython3\nleak:pybind11::detail::get_local_internals\n";
}
