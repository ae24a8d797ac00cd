#include "codec/ccitt_fax_decoder.h"

namespace vostrel {

CCITTFaxDecoder::CCITTFaxDecoder(size_t width, bool bytealign, bool reversed,
                                 std::optional<size_t> max_output)
    : parser_(width, bytealign), reversed_(reversed), out_(max_output) {}

void CCITTFaxDecoder::feedbytes(ByteView data) {
  // One byte at a time: a bit can complete a line, so lines are packed as they
  // come instead of piling up as pixel arrays.
  for (size_t i = 0; i < data.size() && !out_.full(); ++i) {
    const bool more = parser_.feedbytes(data.subspan(i, 1));
    if (parser_.has_completed_lines()) {
      for (const auto& line : parser_.take_completed_lines()) {
        output_line(line.y, line.bits);
        if (out_.full()) break;
      }
    }
    if (!more) break;  // end of block: the rest of this call's data is dropped
  }
}

void CCITTFaxDecoder::output_line(size_t /*y*/, std::span<const CCITTG4Parser::Pixel> bits) {
  packed_.assign((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    const bool set = reversed_ ? bits[i] != 1 : bits[i] != 0;
    if (set) packed_[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
  }
  out_.append(packed_.data(), packed_.size());
}

}  // namespace vostrel
