// CCITTFaxDecoder: Group 4 fax data to packed lines. Each completed line takes
// ceil(n / 8) bytes for n pixels, most significant bit first, white as 1 and
// black as 0 (the other way round when `reversed` is set, as TIFF stores
// bilevel images); the unused low bits of a line's last byte stay 0.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "codec/capped_output.h"
#include "codec/ccitt_g4_parser.h"

namespace vostrel {

class CCITTFaxDecoder {
 public:
  // With `max_output`, packing stops once that many bytes are out (the last
  // line may be cut) and further data is ignored; stopped_at_limit() says so.
  CCITTFaxDecoder(size_t width, bool bytealign = false, bool reversed = false,
                  std::optional<size_t> max_output = std::nullopt);
  virtual ~CCITTFaxDecoder() = default;

  // Decodes the data and packs every line it completes.
  void feedbytes(ByteView data);
  // Packs one line and appends it (`y` is not used). Virtual so that a
  // wrapper can take the lines itself.
  virtual void output_line(size_t y, std::span<const CCITTG4Parser::Pixel> bits);
  // The packed lines so far; the decoder stays usable.
  Bytes close() const { return out_.data(); }

  bool reversed() const { return reversed_; }
  bool stopped_at_limit() const { return out_.full(); }
  CCITTG4Parser& parser() { return parser_; }
  const CCITTG4Parser& parser() const { return parser_; }

 private:
  CCITTG4Parser parser_;
  bool reversed_;
  CappedOutput out_;
};

}  // namespace vostrel
