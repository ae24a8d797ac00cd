// One glyph as drawn on the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "layout/types/lt_color.h"
#include "layout/types/lt_component.h"
#include "layout/types/lt_font_name.h"
#include "layout/types/lt_name.h"

namespace vostrel {

class LTCharBuilder;

struct LTChar : HasBBox<LTChar> {
  LTComponent component;
  std::string text;  // may hold more than one character
  LTFontName fontname;
  double size = 0;
  double adv = 0;
  LTMatrix matrix = kIdentityMatrix;
  std::optional<int32_t> mcid;
  bool upright = true;
  LTName tag;
  LTName ncs;
  LTName scs;
  LTColor non_stroking_color;
  LTColor stroking_color;

  const LTComponent& box() const { return component; }
  const std::string& get_text() const { return text; }

  static LTCharBuilder builder(const Box4& bbox, std::string_view text, std::string_view fontname,
                               double size);

  // `ncs` and `scs` stay absent until set_ncs / set_scs.
  static LTChar with_colors_matrix(const Box4& bbox, std::string_view text,
                                   std::string_view fontname, double size, bool upright,
                                   double adv, const LTMatrix& matrix,
                                   std::optional<int32_t> mcid, LTName tag,
                                   LTColor non_stroking_color, LTColor stroking_color);

  void set_ncs(LTName v) { ncs = std::move(v); }
  void set_scs(LTName v) { scs = std::move(v); }

  bool operator==(const LTChar&) const = default;
};

// Lists of characters grow by moving them.
static_assert(std::is_nothrow_move_constructible_v<LTChar>);

class LTCharBuilder {
 public:
  LTCharBuilder(const Box4& bbox, std::string_view text, std::string_view fontname, double size);

  LTCharBuilder& upright(bool v) { c_.upright = v; return *this; }
  LTCharBuilder& adv(double v) { c_.adv = v; return *this; }
  LTCharBuilder& matrix(const LTMatrix& v) { c_.matrix = v; return *this; }
  LTCharBuilder& mcid(std::optional<int32_t> v) { c_.mcid = v; return *this; }
  LTCharBuilder& tag(LTName v) { c_.tag = std::move(v); return *this; }
  LTCharBuilder& ncs(LTName v) { c_.ncs = std::move(v); return *this; }
  LTCharBuilder& scs(LTName v) { c_.scs = std::move(v); return *this; }
  LTCharBuilder& non_stroking_color(LTColor v) {
    c_.non_stroking_color = std::move(v);
    return *this;
  }
  LTCharBuilder& stroking_color(LTColor v) {
    c_.stroking_color = std::move(v);
    return *this;
  }
  LTChar build() && { return std::move(c_); }
  LTChar build() const& { return c_; }

 private:
  LTChar c_;
};

inline LTCharBuilder::LTCharBuilder(const Box4& bbox, std::string_view text,
                                    std::string_view fontname, double size) {
  c_.component = LTComponent::from_box(bbox);
  c_.text.assign(text);
  c_.fontname = LTFontName(fontname);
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
