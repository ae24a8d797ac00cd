// Ruling edges from rectangles, polylines and word alignment, and the edge
// filter. Pure functions; none fails.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "layout/table/bbox.h"
#include "layout/table/edge_obj.h"
#include "layout/table/orientation.h"
#include "layout/table/word_obj.h"
#include "utils/matrix.h"

namespace vostrel::edges {

// Closer than this (an absolute distance) counts as the same x or y for the
// orientation of a polyline segment.
inline constexpr double kEpsilon = 2.220446049250313e-16;

// The four sides of the box as given (not reordered): top, bottom, left,
// right, each "rect_edge".
std::vector<EdgeObj> rect_to_edges(const BBox& rect);

// One edge per consecutive pair of points: Vertical when the x values are
// within kEpsilon (tested first, so a zero-length segment is Vertical),
// else Horizontal when the y values are, else no orientation.
std::vector<EdgeObj> curve_to_edges(std::span<const Point> points, std::string_view object_type);

// Rules along the top and bottom of every row of words (tops within 1.0)
// holding at least `word_threshold` words, all spanning the rows' extent.
std::vector<EdgeObj> words_to_edges_h(std::span<const WordObj> words, std::size_t word_threshold);

// Rules at the left of every column of words that share a left side, a
// right side or a centre (within 1.0), plus one at the right of them all.
// Larger columns win over the columns they overlap.
std::vector<EdgeObj> words_to_edges_v(std::span<const WordObj> words, std::size_t word_threshold);

// Keeps, in order, the edges of `edge_type` (when given) and `orientation`
// (when given; an edge without one never passes) whose length (height when
// Vertical, width otherwise) is at least `min_length`. NaN fails.
std::vector<EdgeObj> filter_edges(std::vector<EdgeObj> edges, std::optional<Orientation> orientation,
                                  std::optional<std::string_view> edge_type, double min_length);

// The edge cut to `crop`, width and height recomputed from the cut box;
// none when the two do not overlap (see clustering::bbox_overlap).
std::optional<EdgeObj> clip_edge_to_bbox(const EdgeObj& edge, const BBox& crop);

}  // namespace vostrel::edges
