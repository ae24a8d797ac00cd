// What a character shares with the characters drawn in the same state: font
// name, orientation, marked content, colour spaces and colours.
#pragma once

#include <cstdint>
#include <optional>

#include "layout/types/lt_color.h"
#include "layout/types/lt_font_name.h"
#include "layout/types/lt_name.h"
#include "layout/types/shared_style.h"

namespace vostrel {

struct LTCharStyleFields {
  LTFontName fontname;
  std::optional<int32_t> mcid;
  bool upright = true;
  LTName tag;
  LTName ncs;
  LTName scs;
  LTColor non_stroking_color;
  LTColor stroking_color;

  bool operator==(const LTCharStyleFields&) const = default;
};

// The default style has an empty font name, is upright and sets nothing else.
using LTCharStyle = SharedStyle<LTCharStyleFields>;

}  // namespace vostrel
