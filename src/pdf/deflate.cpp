#include "pdf/deflate.h"

#include <algorithm>

#include <zlib.h>

namespace KorExtract {

static_assert(kDeflateDefaultLevel == Z_DEFAULT_COMPRESSION);
static_assert(kDeflateFastestLevel == Z_BEST_SPEED);

namespace {

// The output grows by what it holds already, from kFirstOutputPiece up to kOutputPiece at a
// time: a buffer of zlib's worst-case size, zero-filled, would cost as much as the input
// again, and a large first piece costs a small stream (a page's new text, some hundreds of
// bytes) more than compressing it.
constexpr size_t kFirstOutputPiece = size_t(1) << 10;
constexpr size_t kOutputPiece = size_t(1) << 16;
// zlib counts input in 32 bits.
constexpr size_t kMaxRun = size_t(1) << 30;

}  // namespace

struct Deflater::State {
  z_stream stream{};
  bool usable = true;  // false once zlib failed or the stream was finished
  std::vector<uint8_t> out;
};

Deflater::Deflater(int level) : state_(std::make_unique<State>()) {
  if (deflateInit(&state_->stream, level) != Z_OK) {
    throw DeflateError("zlib could not start compressing");
  }
}

Deflater::~Deflater() { deflateEnd(&state_->stream); }

void Deflater::run(const uint8_t* data, size_t size, bool last) {
  const int flush = last ? Z_FINISH : Z_NO_FLUSH;
  z_stream& stream = state_->stream;
  std::vector<uint8_t>& out = state_->out;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  while (true) {
    const size_t used = out.size();
    const size_t piece = std::clamp(used, kFirstOutputPiece, kOutputPiece);
    out.resize(used + piece);
    stream.next_out = out.data() + used;
    stream.avail_out = static_cast<uInt>(piece);
    const int status = deflate(&stream, flush);
    out.resize(out.size() - stream.avail_out);
    if (status == Z_STREAM_END) return;
    // Z_BUF_ERROR only says that a piece without Z_FINISH left zlib nothing to do.
    if (status != Z_OK && (last || status != Z_BUF_ERROR)) {
      state_->usable = false;
      throw DeflateError("zlib failed while compressing");
    }
    // Without Z_FINISH, zlib is done with the piece once it has taken all of its input and
    // has output room to spare.
    if (!last && stream.avail_in == 0 && stream.avail_out != 0) return;
  }
}

void Deflater::add(const uint8_t* data, size_t size) {
  if (!state_->usable) throw DeflateError("compression cannot go on");
  for (size_t at = 0; at < size; at += kMaxRun) {
    run(data + at, std::min(kMaxRun, size - at), false);
  }
}

std::vector<uint8_t> Deflater::finish() {
  if (!state_->usable) throw DeflateError("compression cannot go on");
  run(nullptr, 0, true);
  state_->usable = false;
  // Callers keep what they are handed until the save (one stream a page): without its spare
  // room.
  state_->out.shrink_to_fit();
  return std::move(state_->out);
}

std::vector<uint8_t> deflate_bytes(const uint8_t* data, size_t size, int level) {
  Deflater deflater(level);
  deflater.add(data, size);
  return deflater.finish();
}

std::vector<uint8_t> deflate_bytes(const std::vector<uint8_t>& data, int level) {
  return deflate_bytes(data.data(), data.size(), level);
}

}  // namespace KorExtract
