// PDFFont: the interface through which the text device reads a font, and
// CharDisp, the displacement of one character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace vostrel {

// Widths by CID in glyph units; an entry without a value counts as none.
using WidthTable = std::unordered_map<uint32_t, std::optional<double>>;

// Horizontal advance, already in text space (as char_width gives it).
struct CharDispHorizontal {
  double advance = 0;
  bool operator==(const CharDispHorizontal&) const = default;
};
// Vertical writing: position vx (absent when the font gives none) and
// displacement vy, both in glyph units, not scaled.
struct CharDispVertical {
  std::optional<double> vx;
  double vy = 0;
  bool operator==(const CharDispVertical&) const = default;
};
using CharDisp = std::variant<CharDispHorizontal, CharDispVertical>;

class PDFFont {
 public:
  virtual ~PDFFont() = default;
  virtual std::optional<std::string> to_unichr(uint32_t cid) const = 0;
  // Advance for a font size of 1, in text space.
  virtual double char_width(uint32_t cid) const = 0;
  // Glyph units, not scaled.
  virtual double default_width() const = 0;
  virtual const WidthTable& widths() const = 0;
  virtual std::optional<std::string_view> fontname() const = 0;
  virtual double hscale() const { return 0.001; }
  virtual bool is_vertical() const = 0;
  virtual CharDisp char_disp(uint32_t cid) const = 0;
  // Text space for a font size of 1; negative below the baseline.
  virtual double get_descent() const = 0;
};

}  // namespace vostrel
