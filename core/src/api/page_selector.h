// PageSelector: the one page-selection rule of every extraction entry point.
// Offered the 0-based page indices in document order, it keeps those in the
// filter list (when there is one) up to the cap, and says when to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vostrel {

class PageSelector {
 public:
  enum class Verdict {
    Skip,  // not in the filter: pass over it
    Take,  // selected
    Stop,  // the cap is reached: stop walking, this index is not taken
  };

  // `page_numbers` is borrowed and must outlive the selector.
  // `page_numbers`: optional filter of 0-based indices (order and duplicates
  // do not matter). `maxpages`: cap on the number taken, 0 for none.
  PageSelector(const std::optional<std::vector<size_t>>& page_numbers, size_t maxpages);

  Verdict offer(size_t index);
  size_t taken() const { return taken_; }

  // The selected indices among 0..count-1, ascending.
  static std::vector<size_t> select(size_t count,
                                    const std::optional<std::vector<size_t>>& page_numbers,
                                    size_t maxpages);

 private:
  bool wanted(size_t index) const;

  const std::optional<std::vector<size_t>>& page_numbers_;
  std::vector<bool> filter_;  // filter as a bitmap, for long page lists
  size_t maxpages_;
  size_t taken_ = 0;
};

}  // namespace vostrel
