/*
 * Checks how a page filter and a page cap together choose page indices. A table of cases runs the
 * one-call selection, then a single selector is offered rising indices and its verdict is checked
 * at each step.
 */
#include "api/page_selector.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vostrel {
namespace {

using Indices = std::vector<size_t>;
using Filter = std::optional<std::vector<size_t>>;

struct SelectCase {
  const char* name;
  size_t count;
  // No value keeps every page, while an empty list keeps none.
  Filter page_numbers;
  // Zero means no cap: the first case passes 0 and expects all five pages.
  size_t maxpages;
  Indices expected;
};

TEST(PageSelector, SelectsByFilterAndCapInDocumentOrder) {
  const std::vector<SelectCase> cases = {
      {"all pages", 5, std::nullopt, 0, {0, 1, 2, 3, 4}},
      {"filter is not an order; duplicates and strays ignored", 5, Indices{3, 1, 1, 99}, 0, {1, 3}},
      {"empty filter keeps nothing", 5, Indices{}, 0, {}},
      {"cap over the filtered pages", 5, Indices{4, 0, 2}, 2, {0, 2}},
      {"cap larger than the document", 5, std::nullopt, 10, {0, 1, 2, 3, 4}},
      {"cap of one", 5, std::nullopt, 1, {0}},
      {"no pages", 0, std::nullopt, 0, {}},
      {"no pages with a filter", 0, Indices{0, 1}, 3, {}},
      {"long filter (bitmap form)", 40,
       Indices{39, 38, 1, 2, 3, 5, 8, 13, 21, 34, 35, 36, 37, 1000000000, 7, 7}, 0,
       {1, 2, 3, 5, 7, 8, 13, 21, 34, 35, 36, 37, 38, 39}},
      {"long filter with a huge index stays a search", 30,
       Indices{29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, size_t{1} << 40}, 3,
       {15, 16, 17}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageSelector::select(c.count, c.page_numbers, c.maxpages), c.expected) << c.name;
  }
}

TEST(PageSelector, StopsAtTheFirstKeptIndexBeyondTheCap) {
  const Filter filter = Indices{1, 4, 6};
  PageSelector s(filter, 2);
  using V = PageSelector::Verdict;
  EXPECT_EQ(s.offer(0), V::Skip);
  EXPECT_EQ(s.offer(1), V::Take);
  EXPECT_EQ(s.offer(2), V::Skip);
  EXPECT_EQ(s.offer(4), V::Take);
  // Not kept: still a skip, the walk goes on.
  EXPECT_EQ(s.offer(5), V::Skip);
  // Pages 1 and 4 have used up the cap of 2, so 6, though in the filter, gives Stop instead of
  // Take and leaves the taken count at 2.
  EXPECT_EQ(s.offer(6), V::Stop);
  EXPECT_EQ(s.taken(), 2u);
}

}  // namespace
}  // namespace vostrel
