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
