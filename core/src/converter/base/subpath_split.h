// Splits the letter shape of a painted path ("mlmlllh") into its subpaths:
// the non-overlapping left-to-right runs of one 'm' followed by at least one
// other letter. A lone 'm' belongs to no run.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace vostrel {

// Half-open [begin, end) positions into the shape.
std::vector<std::pair<std::size_t, std::size_t>> split_subpaths(std::string_view shape);

}  // namespace vostrel
