// Showing one text sequence (Tj, TJ, ', ") on the layout device: the pen
// walks along the writing direction, each CID becomes one character in the
// arena, and the final pen offset goes back into the text state.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "converter/base/color_components.h"
#include "converter/base/mapped_box.h"
#include "converter/base/pdf_layout_analyzer.h"
#include "font/pdf_font.h"
#include "interp/device/pdf_text_seq_item.h"
#include "model/pdf_graphic_state.h"
#include "model/pdf_text_state.h"

namespace vostrel {

// Arguments of a character drawn without a font.
struct FallbackCharRender {
  Matrix char_matrix;
  double fontsize = 0;
  double scaling = 1;  // the fraction, not the percentage
  double rise = 0;
  uint32_t cid = 0;
  std::optional<std::string_view> fallback_fontname;
};

// "(cid:N)" for a character the font has no text for.
class CidText {
 public:
  explicit CidText(uint32_t cid) {
    char* p = buf_;
    const std::string_view head = "(cid:";
    for (char ch : head) *p++ = ch;
    p = std::to_chars(p, buf_ + sizeof(buf_) - 1, cid).ptr;
    *p++ = ')';
    len_ = static_cast<std::size_t>(p - buf_);
  }
  std::string_view view() const { return {buf_, len_}; }

 private:
  char buf_[24];
  std::size_t len_ = 0;
};

// Whether `m` has no rotation or skew, moves the origin in both directions
// and is finite: what char_matrix_at's short form needs.
inline bool upright_with_offset(const Matrix& m) {
  const double sum = m.a + m.d + m.e + m.f;
  return m.b == 0 && m.c == 0 && m.e != 0 && m.f != 0 && sum - sum == 0;
}

// The matrix of a character at pen position (x, y) of a sequence drawn
// through `base`: the pen mapped with fused products. With `upright`
// (upright_with_offset(base)) and a finite pen, one product and one sum per
// coordinate give the same bits: the fused form's other terms are zeros,
// which change nothing once the nonzero offset is added.
inline Matrix char_matrix_at(const Matrix& base, bool upright, double x, double y) {
  if (upright && x - x == 0 && y - y == 0) {
    return Matrix{base.a, base.b, base.c, base.d, base.a * x + base.e, base.d * y + base.f};
  }
  return Matrix{base.a,
                base.b,
                base.c,
                base.d,
                std::fma(base.a, x, base.c * y) + base.e,
                std::fma(base.b, x, base.d * y) + base.f};
}

// The box and advance of one character, all the text road keeps of it.
struct CharBox {
  Rect box;
  double adv = 0;
};

// The box and advance of one character of `font` whose width (char_width) is
// `width`, as place_char places it. A template so that the per-character
// font calls bind to the concrete font type.
template <class Font>
CharBox char_box(const Matrix& m, const Font& font, double fontsize, double scaling, double rise,
                 uint32_t cid, double width) {
  const double adv = width * fontsize * scaling;
  const bool vertical = font.is_vertical();
  // Only vertical writing reads the displacement.
  const CharDisp disp = vertical ? font.char_disp(cid) : CharDisp{};
  Rect box;
  const auto* vdisp = std::get_if<CharDispVertical>(&disp);
  if (vertical && vdisp != nullptr) {
    const double vx = vdisp->vx ? *vdisp->vx * fontsize * 0.001 : fontsize * 0.5;
    const double vy = (1000 - vdisp->vy) * fontsize * 0.001;
    box = Rect{-vx, vy + rise + adv, fontsize - vx, vy + rise};
  } else {
    const double descent = font.get_descent() * fontsize;
    box = Rect{0, descent + rise, adv, descent + rise + fontsize};
  }
  return CharBox{mapped_box(m, box), adv};
}

// Places one character of `font` whose width (char_width) is `width`: all
// of the character but its text and font name (a sequence takes its font's
// keys once).
template <class Font>
PlacedChar place_char(const Matrix& m, const Font& font, double fontsize, double scaling,
                      double rise, uint32_t cid, double width) {
  const CharBox placed = char_box(m, font, fontsize, scaling, rise, cid, width);
  const Rect& b = placed.box;
  const double adv = placed.adv;
  const bool vertical = font.is_vertical();

  PlacedChar ch;
  ch.bbox = {b.x0, b.y0, b.x1, b.y1};
  ch.size = vertical ? b.x1 - b.x0 : b.y1 - b.y0;
  ch.upright = (m.a * m.d * scaling > 0) && (m.b * m.c <= 0);
  ch.adv = adv;
  ch.matrix = to_arena_matrix(m);
  return ch;
}

// Places one character of `font` and adds it through the analyzer; returns
// the advance.
template <class Font>
double render_char_with_style(PDFLayoutAnalyzer& analyzer, const Matrix& m, const Font& font,
                              double fontsize, double scaling, double rise, uint32_t cid,
                              const CharStyle& style) {
  std::optional<std::string> unichr = font.to_unichr(cid);
  CidText fallback(cid);
  PlacedChar ch = place_char(m, font, fontsize, scaling, rise, cid, font.char_width(cid));
  ch.text = unichr ? std::string_view(*unichr) : fallback.view();
  ch.fontname = font.fontname().value_or(std::string_view("unknown"));
  return analyzer.add_char(ch, style);
}

// The colours and colour-space names a character takes from the graphic state.
CharStyle char_style(const PDFGraphicState& gs, ColorBuffer& ncolor, ColorBuffer& scolor);

// One character of the given font, with the graphic state's colours.
double render_char(PDFLayoutAnalyzer& analyzer, const Matrix& m, const PDFFont& font,
                   double fontsize, double scaling, double rise, uint32_t cid,
                   const PDFGraphicState& gs);

// A character shown while the text state has no font.
double render_char_without_font(PDFLayoutAnalyzer& analyzer, const FallbackCharRender& args,
                                bool upright, const CharStyle& style);

void render_text_sequence(PDFLayoutAnalyzer& analyzer, PDFTextState& textstate,
                          std::span<const PDFTextSeqItem> seq, const PDFGraphicState& gs);

}  // namespace vostrel
