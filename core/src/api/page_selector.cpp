/*
 * Decides page by page which indices a call works on: each offered index is tested against the
 * filter first and the cap second, and the running count of taken pages makes each answer depend
 * on the offers before it.
 */
#include "api/page_selector.h"

#include <algorithm>

namespace vostrel {

namespace {
// Past this many entries the filter is turned into a bitmap instead of being
// searched for every page; bounded so a huge index cannot make a huge bitmap.
constexpr size_t kFilterBitmapMinEntries = 16;
constexpr size_t kFilterBitmapMaxIndex = size_t{1} << 24;
}  // namespace

PageSelector::PageSelector(const std::optional<std::vector<size_t>>& page_numbers,
                           size_t maxpages)
    : page_numbers_(page_numbers), maxpages_(maxpages) {
  if (page_numbers_ && page_numbers_->size() >= kFilterBitmapMinEntries) {
    size_t top = 0;
    for (size_t n : *page_numbers_) top = std::max(top, n);
    if (top < kFilterBitmapMaxIndex) {
      // The size is top + 1, so a bitmap that was built is never empty, and wanted() relies on
      // that to choose between it and the linear search.
      filter_.assign(top + 1, false);
      for (size_t n : *page_numbers_) filter_[n] = true;
    }
  }
}

bool PageSelector::wanted(size_t index) const {
  if (!page_numbers_) return true;
  if (!filter_.empty()) return index < filter_.size() && filter_[index];
  return std::find(page_numbers_->begin(), page_numbers_->end(), index) != page_numbers_->end();
}

PageSelector::Verdict PageSelector::offer(size_t index) {
  if (!wanted(index)) return Verdict::Skip;
  // Filter {1, 4} with a cap of 1 answers Skip, Take, Skip, Skip, Stop for indices 0 to 4.
  if (maxpages_ != 0 && taken_ >= maxpages_) return Verdict::Stop;
  ++taken_;
  return Verdict::Take;
}

std::vector<size_t> PageSelector::select(size_t count,
                                         const std::optional<std::vector<size_t>>& page_numbers,
                                         size_t maxpages) {
  PageSelector selector(page_numbers, maxpages);
  std::vector<size_t> out;
  for (size_t i = 0; i < count; ++i) {
    const Verdict v = selector.offer(i);
    if (v == Verdict::Stop) break;
    if (v == Verdict::Take) out.push_back(i);
  }
  return out;
}

}  // namespace vostrel
