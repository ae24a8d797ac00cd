#include "codec/ccitt_fax_decoder.h"

#include <algorithm>

#include "codec/pixel_words.h"

namespace vostrel {
namespace {

// Hands the parser's lines to the decoder while it is fed, and no longer: the
// decoder may move, and lines completed by step calls on parser() between
// feeds must wait in the parser as before.
class SinkGuard {
 public:
  SinkGuard(CCITTG4Parser& parser, CCITTG4Parser::LineSink sink) : parser_(parser) {
    parser_.set_line_sink(std::move(sink));
  }
  ~SinkGuard() { parser_.set_line_sink(nullptr); }
  SinkGuard(const SinkGuard&) = delete;
  SinkGuard& operator=(const SinkGuard&) = delete;

 private:
  CCITTG4Parser& parser_;
};

}  // namespace

CCITTFaxDecoder::CCITTFaxDecoder(size_t width, bool bytealign, bool reversed,
                                 std::optional<size_t> max_output)
    : parser_(width, bytealign), reversed_(reversed), out_(max_output) {}

void CCITTFaxDecoder::feedbytes(ByteView data) {
  // One byte at a time: a bit can complete a line, and decoding stops at the
  // end of the byte during which the output became full. Lines are packed as
  // they complete; those of that byte past the cap are dropped.
  size_t i = 0;
  if (parser_.has_completed_lines() && !data.empty() && !out_.full()) {
    // Lines completed by step calls on parser() go out first, with those of
    // the first byte, as if that byte had completed them all.
    const bool more = parser_.feedbytes(data.first(1));
    for (const auto& line : parser_.take_completed_lines()) {
      output_line(line.y, line.bits);
      if (out_.full()) break;
    }
    if (!more) return;
    i = 1;
  }
  const SinkGuard guard(parser_, [this](size_t y, std::span<const CCITTG4Parser::Pixel> bits) {
    if (!out_.full()) output_line(y, bits);
  });
  for (; i < data.size() && !out_.full(); ++i) {
    // False: end of block; the rest of this call's data is dropped.
    if (!parser_.feedbytes(data.subspan(i, 1))) break;
  }
}

void CCITTFaxDecoder::output_line(size_t /*y*/, std::span<const CCITTG4Parser::Pixel> bits) {
  // Packed straight into the output; only the bytes under the cap.
  const std::span<uint8_t> packed = out_.extend((bits.size() + 7) / 8);
  // A pixel sets its bit unless it has the value that leaves it clear.
  const uint8_t clear = reversed_ ? 1 : 0;
  const uint64_t all_clear = ccitt::kEveryByte * clear;
  const size_t whole = std::min(packed.size(), bits.size() / 8);
  for (size_t i = 0; i < whole; ++i) {
    packed[i] = ccitt::nonzero_bytes_msb_first(ccitt::load_le64(bits.data() + 8 * i) ^ all_clear);
  }
  if (whole < packed.size()) {  // the line's last pixels, fewer than 8
    for (size_t k = 8 * whole; k < bits.size(); ++k) {
      if (static_cast<uint8_t>(bits[k]) != clear) packed[whole] |= static_cast<uint8_t>(0x80u >> (k % 8));
    }
  }
}

}  // namespace vostrel
