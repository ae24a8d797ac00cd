// One line of characters in reading order, with the direction it is read in.
// It refers to the caller's characters and must not outlive them.
#pragma once

#include <vector>

#include "layout/table/char_obj.h"
#include "layout/table/text_dir.h"

namespace vostrel {

struct CharLine {
  std::vector<const CharObj*> chars;
  TextDir dir = TextDir::Ltr;
};

}  // namespace vostrel
