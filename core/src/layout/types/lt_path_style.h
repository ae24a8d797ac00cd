// What a painted path shares with the paths painted in the same state: line
// width, colours, dash pattern and marked content. Pages of many segments
// paint them under a few such states.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "layout/types/lt_color.h"
#include "layout/types/lt_name.h"
#include "layout/types/shared_style.h"
#include "layout/types/shared_value.h"

namespace vostrel {

// Dash array and dash phase.
using LTDashing = std::pair<std::vector<double>, double>;

struct LTPathStyleFields {
  double linewidth = 0;
  LTColor stroking_color;
  LTColor non_stroking_color;
  SharedValue<LTDashing> dashing_style;
  LTName tag;
  std::optional<int32_t> mcid;

  bool operator==(const LTPathStyleFields&) const = default;
};

using LTPathStyle = SharedStyle<LTPathStyleFields>;

}  // namespace vostrel
