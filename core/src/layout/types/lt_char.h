// One glyph as drawn on the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "layout/types/lt_char_style.h"
#include "layout/types/lt_char_text.h"
#include "layout/types/lt_color.h"
#include "layout/types/lt_component.h"
#include "layout/types/lt_font_name.h"
#include "layout/types/lt_name.h"

namespace vostrel {

// Declared ahead because LTChar::builder names it as its return type before the class is complete;
// the inline bodies that need the whole class come after it.
class LTCharBuilder;

// Only what varies from character to character is held per character; the
// rest is a shared style.
struct LTChar : HasBBox<LTChar> {
  // The fields before the style take 32 + 48 + 8 + 8 + 16 = 112 bytes, which leaves 8 for the
  // style under the limit asserted below. One more double here stops the build on 64-bit targets.
  LTComponent component;
  LTMatrix matrix = kIdentityMatrix;
  double size = 0;
  double adv = 0;
  LTCharText text;  // may hold more than one character
  LTCharStyle style;

  // HasBBox calls this for x0(), width() and its other readers, so the name must stay.
  const LTComponent& box() const { return component; }
  std::string_view get_text() const { return text.view(); }

  // The readers that return references point into the style, so do not keep one across set_ncs,
  // set_scs or an assignment to the character.
  const LTFontName& fontname() const { return style->fontname; }
  bool upright() const { return style->upright; }
  std::optional<int32_t> mcid() const { return style->mcid; }
  const LTName& tag() const { return style->tag; }
  const LTName& ncs() const { return style->ncs; }
  const LTName& scs() const { return style->scs; }
  const LTColor& non_stroking_color() const { return style->non_stroking_color; }
  const LTColor& stroking_color() const { return style->stroking_color; }

  static LTCharBuilder builder(const Box4& bbox, std::string_view text, std::string_view fontname,
                               double size);

  // `ncs` and `scs` stay absent until set_ncs / set_scs.
  static LTChar with_colors_matrix(const Box4& bbox, std::string_view text,
                                   std::string_view fontname, double size, bool upright,
                                   double adv, const LTMatrix& matrix,
                                   std::optional<int32_t> mcid, LTName tag,
                                   LTColor non_stroking_color, LTColor stroking_color);

  // Other characters can share this style, so its fields are changed through modify and not
  // written in place.
  void set_ncs(LTName v) { style.modify([&](LTCharStyle::Fields& f) { f.ncs = std::move(v); }); }
  void set_scs(LTName v) { style.modify([&](LTCharStyle::Fields& f) { f.scs = std::move(v); }); }

  // The box, matrix, size and adv compare as doubles, so a NaN in one of them makes a character
  // unequal even to itself.
  bool operator==(const LTChar&) const = default;
};

// Lists of characters grow by moving them.
static_assert(std::is_nothrow_move_constructible_v<LTChar>);
// A page holds a million of them: keep them at 120 bytes (on 64-bit targets).
static_assert(sizeof(void*) != 8 || sizeof(LTChar) <= 120);

// The style's fields are gathered and shared once, when the character is built.
class LTCharBuilder {
 public:
  LTCharBuilder(const Box4& bbox, std::string_view text, std::string_view fontname, double size);

  // The setters return an lvalue reference, so a chain that ends in a plain build() picks the
  // copying overload; std::move around the chain picks the moving one.
  LTCharBuilder& upright(bool v) { f_.upright = v; return *this; }
  LTCharBuilder& adv(double v) { c_.adv = v; return *this; }
  LTCharBuilder& matrix(const LTMatrix& v) { c_.matrix = v; return *this; }
  LTCharBuilder& mcid(std::optional<int32_t> v) { f_.mcid = v; return *this; }
  LTCharBuilder& tag(LTName v) { f_.tag = std::move(v); return *this; }
  LTCharBuilder& ncs(LTName v) { f_.ncs = std::move(v); return *this; }
  LTCharBuilder& scs(LTName v) { f_.scs = std::move(v); return *this; }
  LTCharBuilder& non_stroking_color(LTColor v) {
    f_.non_stroking_color = std::move(v);
    return *this;
  }
  LTCharBuilder& stroking_color(LTColor v) {
    f_.stroking_color = std::move(v);
    return *this;
  }
  // Moves both the character and the style fields out, so the builder is spent after one call.
  LTChar build() && {
    c_.style = LTCharStyle(std::move(f_));
    return std::move(c_);
  }
  // Leaves the builder as it was, so it can be changed and built from again.
  LTChar build() const& {
    LTChar out = c_;
    out.style = LTCharStyle(f_);
    return out;
  }

 private:
  // Its style stays the default one until build() makes one from f_.
  LTChar c_;
  LTCharStyle::Fields f_;
};

// What no setter supplies keeps its default: identity matrix, zero adv, upright, no mcid. The
// corners are taken as given, so a box with x1 left of x0 yields a negative width.
inline LTCharBuilder::LTCharBuilder(const Box4& bbox, std::string_view text,
                                    std::string_view fontname, double size) {
  c_.component = LTComponent::from_box(bbox);
  c_.text.assign(text);
  f_.fontname = LTFontName(fontname);
  c_.size = size;
}

inline LTCharBuilder LTChar::builder(const Box4& bbox, std::string_view text,
                                     std::string_view fontname, double size) {
  return LTCharBuilder(bbox, text, fontname, size);
}

inline LTChar LTChar::with_colors_matrix(const Box4& bbox, std::string_view text,
                                         std::string_view fontname, double size, bool upright,
                                         double adv, const LTMatrix& matrix,
                                         std::optional<int32_t> mcid,
                                         LTName tag,
                                         LTColor non_stroking_color, LTColor stroking_color) {
  // The chain yields an lvalue builder: move its character out, never copy.
  return std::move(builder(bbox, text, fontname, size)
      .upright(upright)
      .adv(adv)
      .matrix(matrix)
      .mcid(mcid)
      .tag(std::move(tag))
      .non_stroking_color(std::move(non_stroking_color))
      .stroking_color(std::move(stroking_color)))
      .build();
}

}  // namespace vostrel
