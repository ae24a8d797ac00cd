// Where the vertical and horizontal edges of a page meet, held compactly:
// per horizontal edge, the ascending ids of the vertical edges it meets.
// A pair is one (vertical, horizontal) meeting; its point is (v.x0, h.top).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "layout/table/table_ids.h"

namespace vostrel {

struct MeetingPairs {
  // Entry j to j + 1 of `starts` bounds horizontal edge j's run of `v`;
  // empty when there are no pairs.
  std::vector<uint32_t> starts;
  std::vector<uint32_t> v;
  // The page had more pairs than the search takes; `v` is then empty.
  bool over_limit = false;
  // How many pairs the page had when it was cut (at least one past the limit).
  std::size_t counted = 0;

  std::size_t size() const { return v.size(); }
  std::size_t h_count() const { return starts.empty() ? 0 : starts.size() - 1; }
  std::span<const uint32_t> of(std::size_t h) const {
    return std::span<const uint32_t>(v).subspan(starts[h], starts[h + 1] - starts[h]);
  }
};

}  // namespace vostrel
