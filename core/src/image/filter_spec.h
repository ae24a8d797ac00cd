// FilterSpec: one entry of a stream's filter list as image export reads it:
// the filter's name and the decode parameters paired with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/pdf_object.h"

namespace vostrel {

struct FilterSpec {
  std::string name;
  std::optional<PDFDict> params;

  // The integer under `key` in the parameters; none when there are no
  // parameters or the value is absent or not an integer.
  std::optional<int64_t> int_param(std::string_view key) const;
};

using FilterList = std::vector<FilterSpec>;

}  // namespace vostrel
