// One word built from characters, top-based.
#pragma once

#include <string>

#include "layout/table/text_dir.h"

namespace vostrel {

struct WordObj {
  std::string text;
  double x0 = 0;
  double x1 = 0;
  double top = 0;
  double bottom = 0;
  double doctop = 0;
  double width = 0;
  double height = 0;
  bool upright = true;
  TextDir direction = TextDir::Ltr;  // the direction its characters are read in

  bool operator==(const WordObj&) const = default;
};

}  // namespace vostrel
