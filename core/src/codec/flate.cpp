#include "codec/flate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "codec/capped_output.h"

namespace vostrel {
namespace {

constexpr size_t kInflateBlock = 64 * 1024;
constexpr size_t kTolerantBlock = 4096;
constexpr size_t kCheckedBlock = 8192;
// zlib counts input in 32-bit units; larger inputs are fed in slices.
constexpr size_t kMaxZlibChunk = UINT_MAX / 2;

class Inflater {
 public:
  Inflater() { ok_ = inflateInit(&zs_) == Z_OK; }
  // Raw deflate data, no zlib header or trailer.
  struct Raw {};
  explicit Inflater(Raw) { ok_ = inflateInit2(&zs_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&zs_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return zs_; }

 private:
  z_stream zs_{};
  bool ok_ = false;
};

size_t initial_capacity(size_t input_size) {
  // Twice the input is a fair first guess; growth beyond it follows the data.
  constexpr size_t kMaxInitial = size_t{64} << 20;
  return std::min(input_size > kMaxInitial / 2 ? kMaxInitial : input_size * 2, kMaxInitial);
}

// The whole stream `input` through `inf`, as inflate_zlib describes.
std::optional<Bytes> inflate_all(Inflater& inf, ByteView input, size_t max_output) {
  if (!inf.ok()) return std::nullopt;
  z_stream& zs = inf.stream();
  Bytes out;
  out.reserve(std::min(initial_capacity(input.size()), max_output));
  uint8_t block[kInflateBlock];
  size_t pos = 0;
  for (;;) {
    if (zs.avail_in == 0 && pos < input.size()) {
      size_t n = std::min(input.size() - pos, kMaxZlibChunk);
      zs.next_in = const_cast<Bytef*>(input.data() + pos);
      zs.avail_in = static_cast<uInt>(n);
      pos += n;
    }
    zs.next_out = block;
    zs.avail_out = sizeof block;
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t produced = sizeof block - zs.avail_out;
    if (produced >= max_output - out.size()) {
      out.insert(out.end(), block, block + (max_output - out.size()));
      return out;
    }
    out.insert(out.end(), block, block + produced);
    if (rc == Z_STREAM_END) return out;
    if (rc == Z_BUF_ERROR) {
      // No progress possible: either more input is needed (and there is none
      // left) or the output block was full, which cannot happen here.
      if (zs.avail_in == 0 && pos >= input.size()) return std::nullopt;
      if (produced == 0 && zs.avail_in != 0) return std::nullopt;
      continue;
    }
    if (rc != Z_OK) return std::nullopt;
    if (produced == 0 && zs.avail_in == 0 && pos >= input.size()) return std::nullopt;
  }
}

// The deflate data of a zlib stream whose header zlib would accept, inflated
// without the trailer's checksum: none for any other header. A stream whose
// checksum is wrong gives the bytes the tolerant inflater gives it.
std::optional<Bytes> inflate_unchecked(ByteView input, size_t max_output) {
  if (input.size() < 2) return std::nullopt;
  const unsigned cmf = input[0];
  const unsigned flg = input[1];
  // Check bits, method 8, window size, and no preset dictionary.
  if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0F) != Z_DEFLATED || (cmf >> 4) > 7 ||
      (flg & 0x20) != 0) {
    return std::nullopt;
  }
  Inflater inf(Inflater::Raw{});
  return inflate_all(inf, input.subspan(2), max_output);
}

}  // namespace

std::optional<Bytes> inflate_zlib(ByteView input, size_t max_output) {
  Inflater inf;
  return inflate_all(inf, input, max_output);
}

Bytes inflate_tolerant(ByteView input, size_t max_output) {
  Bytes out;
  Inflater inf;
  if (!inf.ok()) return out;
  z_stream& zs = inf.stream();
  out.reserve(std::min(initial_capacity(input.size()), max_output));
  uint8_t block[kTolerantBlock];
  size_t pos = 0;
  while (pos < input.size()) {
    zs.next_in = const_cast<Bytef*>(input.data() + pos);
    zs.avail_in = 1;
    int rc;
    do {
      zs.next_out = block;
      zs.avail_out = sizeof block;
      rc = inflate(&zs, Z_NO_FLUSH);
      const size_t produced = sizeof block - zs.avail_out;
      if (produced >= max_output - out.size()) {
        out.insert(out.end(), block, block + (max_output - out.size()));
        return out;
      }
      out.insert(out.end(), block, block + produced);
      // A full block may leave output pending inside the decoder: drain it.
    } while ((rc == Z_OK) && zs.avail_out == 0);
    size_t consumed = 1 - zs.avail_in;
    pos += consumed == 0 ? 1 : consumed;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  return out;
}

Result<DecodedBytes> inflate_zlib_checked(ByteView input, std::optional<size_t> max_output) {
  Inflater inf;
  if (!inf.ok()) return PdfError::decode_error("FlateDecode error: cannot start the decoder");
  z_stream& zs = inf.stream();
  CappedOutput out(max_output);
  out.reserve(initial_capacity(input.size()));
  uint8_t block[kCheckedBlock];
  size_t pos = 0;
  for (;;) {
    if (zs.avail_in == 0 && pos < input.size()) {
      const size_t n = std::min(input.size() - pos, kMaxZlibChunk);
      zs.next_in = const_cast<Bytef*>(input.data() + pos);
      zs.avail_in = static_cast<uInt>(n);
      pos += n;
    }
    zs.next_out = block;
    zs.avail_out = sizeof block;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = sizeof block - zs.avail_out;
    if (!out.append(block, produced)) break;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR) {
      // No progress: more input is needed. None left means the data ends here.
      if (zs.avail_in == 0 && pos < input.size()) continue;
      break;
    }
    const char* text = zs.msg != nullptr ? zs.msg : zError(rc);
    return PdfError::decode_error(std::string("FlateDecode error: ") + text);
  }
  return out.take();
}

Bytes flate_decode(ByteView input, size_t max_output) {
  // The trailer's checksum decides nothing here (the tolerant inflater keeps
  // what decoded before it): not computed.
  if (auto whole = inflate_unchecked(input, max_output)) return std::move(*whole);
  return inflate_tolerant(input, max_output);
}

}  // namespace vostrel
