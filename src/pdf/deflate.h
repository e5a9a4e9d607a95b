// The DEFLATE encoder (zlib format, RFC 1950) for the FlateDecode streams that saves write.
// A zlib failure is a DeflateError: a writer never takes empty or partial data for a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace KorExtract {

// zlib's compression levels: its default (level 6) and its fastest (level 1). A writer keeps
// the level it has always used, so that what it writes stays the same.
inline constexpr int kDeflateDefaultLevel = -1;
inline constexpr int kDeflateFastestLevel = 1;

struct DeflateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The data compressed whole at the given level; an empty input gives zlib's empty stream.
std::vector<uint8_t> deflate_bytes(const uint8_t* data, size_t size, int level);
std::vector<uint8_t> deflate_bytes(const std::vector<uint8_t>& data, int level);

// The same for data that arrives in pieces, so that it never has to be held whole: the
// pieces added, then finish, give what deflate_bytes gives for them together.
class Deflater {
 public:
  explicit Deflater(int level);  // DeflateError when zlib cannot start
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(const uint8_t* data, size_t size);
  // The compressed stream; call once, after the last add.
  std::vector<uint8_t> finish();

 private:
  void run(const uint8_t* data, size_t size, bool last);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace KorExtract
