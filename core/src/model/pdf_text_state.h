// PDFTextState: the current font and text parameters. Copies share the font.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vostrel {

class PDFCIDFont;  // the font layer's type; only held here

struct PDFTextState {
  std::shared_ptr<const PDFCIDFont> font;
  std::optional<std::string> fontname;
  double fontsize = 0.0;
  double charspace = 0.0;
  double wordspace = 0.0;
  double scaling = 100.0;
  double leading = 0.0;
  int32_t render = 0;
  double rise = 0.0;
  std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
  std::array<double, 2> linematrix{0, 0};

  PDFTextState() { reset(); }
  // Identity text matrix and zero line matrix; nothing else changes.
  void reset() {
    matrix = {1, 0, 0, 1, 0, 0};
    linematrix = {0, 0};
  }
  // Field by field; the font handle is shared, not duplicated.
  PDFTextState copy() const { return *this; }
};

}  // namespace vostrel
