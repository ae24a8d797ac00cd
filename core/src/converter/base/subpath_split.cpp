/*
 * Scans the shape once, left to right, stepping over letters ahead of the first 'm'.
 */
#include "converter/base/subpath_split.h"

namespace vostrel {

std::vector<std::pair<std::size_t, std::size_t>> split_subpaths(std::string_view shape) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t i = 0;
  const std::size_t n = shape.size();
  while (i < n) {
    if (shape[i] != 'm') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && shape[j] != 'm') ++j;
    // In "mmlh" the first 'm' is dropped, leaving only (1, 4).
    if (j > i + 1) runs.emplace_back(i, j);
    i = j;
  }
  return runs;
}

}  // namespace vostrel
