#include "interp/unclosed_strings.h"

#include <limits>

namespace vostrel {

UnclosedStrings UnclosedStrings::build(const std::vector<SharedBytes>& segments, size_t from) {
  UnclosedStrings out;
  out.built_ = true;
  out.from_ = from;
  size_t total = 0;
  for (const SharedBytes& s : segments) total += s.size();
  if (from >= total) return out;
  out.bits_.assign((total - from + 63) / 64, 0);

  // Walking backward: `level` is the nesting level after the current byte
  // (relative: only differences matter), `floor` the lowest level after it.
  // A "(" opens a string that never closes when the level never drops below
  // its own again. A parenthesis changes the level by one unless escaped; its
  // change is applied once the backslash run before it has been counted.
  int64_t level = 0;
  int64_t floor = std::numeric_limits<int64_t>::max();
  int pending = 0;  // +1 or -1 for a parenthesis awaiting its backslash run
  size_t run = 0;
  size_t end = total;
  for (size_t s = segments.size(); s-- > 0;) {
    const SharedBytes& seg = segments[s];
    const size_t start = end - seg.size();
    end = start;
    if (start + seg.size() <= from) break;
    for (size_t i = seg.size(); i-- > 0;) {
      const size_t pos = start + i;
      if (pos < from) break;
      const uint8_t b = seg[i];
      if (pending != 0) {
        // The scan begins after `from`, so a run never reaches past it.
        if (b == '\\' && pos > from) {
          ++run;
          continue;
        }
        if (run % 2 == 0) level -= pending;
        if (level < floor) floor = level;  // the run's bytes sit at this level
        pending = 0;
        run = 0;
      }
      if (b == '(' && floor >= level) {
        const size_t k = pos - from;
        out.bits_[k / 64] |= uint64_t{1} << (k % 64);
      }
      if (level < floor) floor = level;
      if (b == '(') pending = 1;
      if (b == ')') pending = -1;
    }
  }
  return out;
}

}  // namespace vostrel
