#include "api/page_scratch_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/high_level.h"
#include "api_test_docs.h"
#include "arena/arena_item.h"
#include "support/pdf_builder.h"

namespace vostrel {
namespace {

using Scratch = PageScratchCache::Scratch;

// Takes every kept entry out, so a test starts from an empty cache; gives
// them back when it ends.
class PageScratchCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (PageScratchCache::kept() > 0) drained_.push_back(PageScratchCache::take());
  }
  void TearDown() override {
    for (auto& s : drained_) PageScratchCache::give_back(std::move(s));
  }
  std::vector<std::unique_ptr<Scratch>> drained_;
};

TEST_F(PageScratchCacheTest, KeepsAFewEmptiedEntriesAndHandsThemOutAgain) {
  std::vector<std::unique_ptr<Scratch>> taken;
  for (size_t i = 0; i < PageScratchCache::kMaxKept + 2; ++i) {
    taken.push_back(PageScratchCache::take());
    ArenaContext ctx = taken.back()->arena.context();
    ctx.intern("page text");
    const double gray[] = {0.5};
    ctx.intern_color(gray);
    taken.back()->arena.note_item_count(1000);
    taken.back()->layout.push_text_char(LTComponent::from_box({0, 0, 1, 1}), "x");
  }
  Scratch* first = taken.front().get();
  const uint64_t generation = first->arena.generation();
  for (auto& s : taken) PageScratchCache::give_back(std::move(s));
  EXPECT_EQ(PageScratchCache::kept(), PageScratchCache::kMaxKept);

  std::vector<std::unique_ptr<Scratch>> again;
  for (size_t i = 0; i < PageScratchCache::kMaxKept; ++i) again.push_back(PageScratchCache::take());
  EXPECT_EQ(PageScratchCache::kept(), 0u);
  for (const auto& s : again) {
    // Nothing of the page that used it is left, hints included.
    EXPECT_EQ(s->arena.string_count(), 0u);
    EXPECT_EQ(s->arena.color_count(), 0u);
    EXPECT_EQ(s->arena.item_hint(), 0u);
    EXPECT_EQ(s->layout.char_count(), 0u);
  }
  EXPECT_TRUE(again[0].get() == first || again[1].get() == first);
  EXPECT_GT(first->arena.generation(), generation);
  for (auto& s : again) PageScratchCache::give_back(std::move(s));
}

TEST_F(PageScratchCacheTest, DropsAnEntryThatGrewLarge) {
  auto big = PageScratchCache::take();
  (void)big->arena.context().bump()->allocate(PageScratchCache::kMaxKeptBytes + 1);
  PageScratchCache::give_back(std::move(big));
  EXPECT_EQ(PageScratchCache::kept(), 0u);

  auto small = PageScratchCache::take();
  (void)small->arena.context().bump()->allocate(1024);
  PageScratchCache::give_back(std::move(small));
  EXPECT_EQ(PageScratchCache::kept(), 1u);
}

// Two documents name different fonts /F1: the second shows "A" through an
// encoding that draws it as "B". Calls alternate between them on kept
// arenas, and each keeps its own text.
TEST_F(PageScratchCacheTest, CallsInALoopKeepNothingOfTheOtherDocument) {
  auto make = [](const char* encoding) {
    test::PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.set(3, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding ") +
                 encoding + " >>");
    b.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
             "/Resources << /Font << /F1 3 0 R >> >> >>");
    b.set(5, test::PdfBuilder::stream("", "BT /F1 12 Tf 72 700 Td (AAA) Tj ET 0 0 m 9 9 l S"));
    return test::open_pdf(b.build());
  };
  auto plain = make("/WinAnsiEncoding");
  auto other = make("<< /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>");
  ASSERT_TRUE(plain && other);
  for (int round = 0; round < 3; ++round) {
    auto a = high_level::extract_text_with_document(*plain, ExtractOptions::make_default());
    auto b = high_level::extract_text_with_document(*other, ExtractOptions::make_default());
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a, "AAA\n\n\x0c") << "round " << round;
    EXPECT_EQ(*b, "BBB\n\n\x0c") << "round " << round;
    EXPECT_EQ(PageScratchCache::kept(), 1u);
  }
}

// Pages of many text boxes, extracted in turn on kept entries: the box
// grouping's memory from one call is used again by the next, and each text
// stays what a first call gives.
TEST_F(PageScratchCacheTest, GroupingMemoryKeptBetweenCallsChangesNoText) {
  auto make = [](int cols, int rows, double step) {
    std::string content = "BT /F1 6 Tf\n";
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        content += "1 0 0 1 " + std::to_string(20 + c * step) + " " +
                   std::to_string(40 + r * 12.5) + " Tm (" + std::to_string(r * cols + c) +
                   ") Tj\n";
      }
    }
    content += "ET";
    test::PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
             "/Resources << /Font << /F1 3 0 R >> >> >>");
    b.set(5, test::PdfBuilder::stream("", content));
    return test::open_pdf(b.build());
  };
  auto wide = make(12, 50, 45);
  auto narrow = make(5, 20, 31);
  ASSERT_TRUE(wide && narrow);
  std::string first_wide, first_narrow;
  for (int round = 0; round < 3; ++round) {
    auto a = high_level::extract_text_with_document(*wide, ExtractOptions::make_default());
    ASSERT_TRUE(a.ok());
    {
      auto kept = PageScratchCache::take();
      EXPECT_GT(kept->layout.grouping.bytes_held(), 0u);
      PageScratchCache::give_back(std::move(kept));
    }
    auto b = high_level::extract_text_with_document(*narrow, ExtractOptions::make_default());
    ASSERT_TRUE(b.ok());
    if (round == 0) {
      first_wide = *a;
      first_narrow = *b;
      EXPECT_NE(first_wide.find("599"), std::string::npos);
      continue;
    }
    EXPECT_EQ(*a, first_wide) << "round " << round;
    EXPECT_EQ(*b, first_narrow) << "round " << round;
  }
}

// Laying out pages in Python's way runs on threads of the call's own, which
// end with it: their arenas come from the cache and go back to it, so the
// next call builds its page in the list the last one grew.
TEST_F(PageScratchCacheTest, PagesLaidOutOnTheCallsOwnThreadsReuseAKeptArena) {
  std::string content = "BT /F1 10 Tf 72 700 Td (lines) Tj ET\n";
  for (int i = 0; i < 3000; ++i) {
    content += std::to_string(i % 500) + " " + std::to_string(i / 5) + " m 40 0 rl S\n";
  }
  auto doc = test::open_pdf(test::pages_pdf({content}));
  ASSERT_TRUE(doc);
  size_t first_items = 0;
  for (int round = 0; round < 2; ++round) {
    auto pages = high_level::extract_pages_from_open_document(doc, ExtractOptions::make_default());
    ASSERT_TRUE(pages.ok());
    ASSERT_EQ(pages->size(), 1u);
    if (round == 0) first_items = (*pages)[0].container.items.size();
    EXPECT_EQ((*pages)[0].container.items.size(), first_items) << "round " << round;
    // The stream may have started more threads than it had pages: one of
    // the kept arenas holds the page's list of 3000 lines, emptied, and no
    // hint of its size.
    std::vector<std::unique_ptr<Scratch>> kept;
    while (PageScratchCache::kept() > 0) kept.push_back(PageScratchCache::take());
    size_t most_held = 0;
    for (const auto& k : kept) {
      most_held = std::max(most_held, k->arena.bytes_held());
      EXPECT_EQ(k->arena.item_hint(), 0u);
      EXPECT_EQ(k->arena.string_count(), 0u);
    }
    EXPECT_GE(most_held, 3000 * sizeof(ArenaItem)) << "round " << round;
    for (auto& k : kept) PageScratchCache::give_back(std::move(k));
  }
  EXPECT_GT(first_items, 3000u);
}

}  // namespace
}  // namespace vostrel
