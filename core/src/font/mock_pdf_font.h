// MockPdfFont: a minimal font from a descriptor, widths and a default width
// (behind the Python PDFFont class).
#pragma once

#include <string>
#include <unordered_map>

#include "font/pdf_font.h"
#include "model/pdf_object.h"

namespace vostrel {

class MockPdfFont final : public PDFFont {
 public:
  MockPdfFont(PDFDict descriptor, WidthTable widths, double default_width)
      : descriptor_(std::move(descriptor)), widths_(std::move(widths)), default_width_(default_width) {}

  // The CID in decimal digits; never nothing.
  std::optional<std::string> to_unichr(uint32_t cid) const override { return std::to_string(cid); }
  double char_width(uint32_t cid) const override;
  double default_width() const override { return default_width_; }
  const WidthTable& widths() const override { return widths_; }
  std::optional<std::string_view> fontname() const override;
  bool is_vertical() const override { return false; }
  CharDisp char_disp(uint32_t cid) const override { return CharDispHorizontal{char_width(cid)}; }
  double get_descent() const override { return 0.0; }

  const PDFDict& descriptor() const { return descriptor_; }

 private:
  PDFDict descriptor_;
  WidthTable widths_;
  double default_width_;
};

}  // namespace vostrel
