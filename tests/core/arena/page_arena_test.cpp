/*
 * Checks the arena that holds a page's texts, colours and item lists, and the bump allocator
 * beneath it. Texts and colours are interned: the first sight of a value hands out the next key or
 * id, and a repeat returns the earlier one. A reset ends the generation, so old keys stop
 * resolving and numbering starts again, while some memory is kept for the next page. A page's item
 * list can be handed back before the reset and taken again after it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <vector>

#include "arena/page_arena.h"

namespace vostrel {
namespace {

TEST(PageArenaTest, InternsTextsFromKeyOne) {
  PageArena arena;
  StringKey a = arena.intern("Helvetica");
  StringKey b = arena.intern("A");
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(arena.intern("Helvetica"), a);
  // The empty text is an ordinary one with a key of its own, and a repeat does not use up another.
  EXPECT_EQ(arena.intern(""), 3u);
  EXPECT_EQ(arena.intern(""), 3u);
  EXPECT_EQ(arena.resolve(a), "Helvetica");
  EXPECT_EQ(arena.resolve(b), "A");
  EXPECT_EQ(arena.resolve(3), "");
  EXPECT_EQ(arena.string_count(), 3u);
}

TEST(PageArenaTest, TextsWithNulAndLargeTextsSurviveChunking) {
  PageArena arena;
  // The explicit length keeps the bytes after the NUL; without it the string would end at "a".
  std::string with_nul("a\0b", 3);
  std::string big(100000, 'x');
  std::vector<StringKey> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back(arena.intern("t" + std::to_string(i)));
  StringKey k1 = arena.intern(with_nul);
  StringKey k2 = arena.intern(big);
  for (int i = 0; i < 5000; ++i) {
    // Checked only after all the texts are in, so storage added later must leave the earlier ones
    // readable.
    ASSERT_EQ(arena.resolve(keys[i]), "t" + std::to_string(i));
  }
  EXPECT_EQ(arena.resolve(k1), with_nul);
  EXPECT_EQ(arena.resolve(k2), big);
}

TEST(PageArenaTest, UnknownKeysAndIdsAreRefused) {
  PageArena arena;
  EXPECT_THROW((void)arena.resolve(0), std::runtime_error);
  // Key 1 is the first a new arena gives out, and is unknown until then. Colour ids start at 0, so
  // id 0 is refused here for the same reason.
  EXPECT_THROW((void)arena.resolve(1), std::runtime_error);
  EXPECT_THROW((void)arena.color(0), std::runtime_error);
}

TEST(PageArenaTest, ColoursAreDeduplicatedByBitPattern) {
  PageArena arena;
  ArenaContext ctx = arena.context();
  // Two NaNs that differ only in their low bits. A NaN is unequal even to itself, so comparing
  // values would never find it again; comparing bits does.
  const double nan = std::bit_cast<double>(0x7ff8000000000123ULL);
  const double other_nan = std::bit_cast<double>(0x7ff8000000000456ULL);
  struct Case {
    std::vector<double> components;
    // Ids follow the order of first appearance, so moving or adding a row shifts the ids expected
    // after it.
    ColorId expected;
  };
  const std::vector<Case> cases = {
      {{0.5, 0.25, 1.0}, 0},  // the first colour gets id 0 whatever it is
      {{0.0}, 1},
      {{-0.0}, 2},  // signed zeros differ
      {{0.5}, 3},
      {{0.5, 0.5, 0.5}, 4},
      {{}, 5},  // the empty list is a colour of its own
      {{nan}, 6},
      {{nan}, 6},  // same NaN pattern, same id
      {{other_nan}, 7},
      {{0.5, 0.25, 1.0}, 0},
      {{}, 5},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ctx.intern_color(cases[i].components), cases[i].expected) << "case " << i;
  }
  // Eleven rows, three of them repeats, leave 8 colours.
  EXPECT_EQ(arena.color_count(), 8u);
  auto c = arena.color(4);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], 0.5);
  EXPECT_TRUE(arena.color(5).empty());
  EXPECT_TRUE(std::signbit(arena.color(2)[0]));
}

TEST(PageArenaTest, LookupAgreesThroughArenaAndContext) {
  PageArena arena;
  ArenaContext ctx = arena.context();
  StringKey k = ctx.intern("DeviceRGB");
  ColorId id = ctx.intern_color(std::vector<double>{1, 0, 0});
  const ArenaLookup& via_arena = arena;
  const ArenaLookup& via_ctx = ctx;
  EXPECT_EQ(via_arena.resolve(k), via_ctx.resolve(k));
  EXPECT_EQ(via_arena.resolve(k), "DeviceRGB");
  // The same address, not just equal numbers: both routes read one store.
  EXPECT_EQ(via_arena.color(id).data(), via_ctx.color(id).data());
  EXPECT_EQ(arena.intern("DeviceRGB"), k);
}

TEST(PageArenaTest, ResetStartsANewGeneration) {
  PageArena arena;
  {
    ArenaContext ctx = arena.context();
    for (int i = 0; i < 100; ++i) {
      ctx.intern("s" + std::to_string(i));
      ctx.intern_color(std::vector<double>{double(i)});
    }
    // Lives in the inner block so that it is gone before the reset takes back its memory.
    std::pmr::vector<int> list(ctx.bump());
    for (int i = 0; i < 200000; ++i) list.push_back(i);  // several blocks
  }
  EXPECT_GT(arena.bump().block_count(), 1u);
  std::size_t capacity = arena.color_capacity();

  arena.reset();
  EXPECT_EQ(arena.string_count(), 0u);
  EXPECT_EQ(arena.color_count(), 0u);
  EXPECT_EQ(arena.color_capacity(), capacity);
  EXPECT_EQ(arena.bump().block_count(), 1u);
  EXPECT_EQ(arena.bump().bytes_in_use(), 0u);
  // Key 1 stood for "s0" before the reset.
  EXPECT_THROW((void)arena.resolve(1), std::runtime_error);

  ArenaContext ctx = arena.context();
  // "s99" had key 100 in the last generation; being the first text of this one, it now gets 1.
  EXPECT_EQ(ctx.intern("s99"), 1u);
  EXPECT_EQ(ctx.intern_color(std::vector<double>{99.0}), 0u);

  PageArena fresh;
  fresh.reset();  // nothing allocated yet: nothing to do
  EXPECT_EQ(fresh.bump().block_count(), 0u);
}

TEST(PageArenaTest, RecycledPageListKeepsItsCapacityAcrossResets) {
  PageArena arena;
  ArenaItemList items = arena.take_page_items();
  for (int i = 0; i < 100; ++i) items.push_back(ArenaChar{});
  // Noted before the move, since items must not be read after it is recycled.
  const auto* buffer = items.data();
  const size_t capacity = items.capacity();
  arena.recycle_page_items(std::move(items));
  arena.reset();
  ArenaItemList next = arena.take_page_items();
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(next.capacity(), capacity);
  EXPECT_EQ(next.data(), buffer);
  // A list from the bump blocks dies with the reset; it is never kept.
  ArenaItemList bumped(arena.context().bump());
  bumped.resize(500, ArenaItem(ArenaChar{}));
  arena.recycle_page_items(std::move(next));
  arena.recycle_page_items(std::move(bumped));
  // The list kept is still the one recycled first; the bump list did not replace it.
  EXPECT_EQ(arena.take_page_items().capacity(), capacity);
  EXPECT_EQ(arena.take_page_items().capacity(), 0u);  // taken twice: the second is new
}

TEST(PageArenaTest, RecycledListFarLargerThanItsPagesIsCutDown) {
  PageArena arena;
  ArenaItemList items = arena.take_page_items();
  items.reserve(100000);
  items.resize(10, ArenaItem(ArenaChar{}));
  arena.recycle_page_items(std::move(items));
  const size_t kept = arena.take_page_items().capacity();
  // Room for 100000 items was reserved but 10 were used, so the list kept must hold those 10
  // without holding on to the rest.
  EXPECT_GE(kept, 10u);
  EXPECT_LT(kept, 1000u);
}

TEST(BumpAllocatorTest, HonoursAlignmentAndLargeRequests) {
  BumpAllocator bump;
  // Three bytes leave the next free position unaligned, so the request for 64 has to skip ahead.
  void* a = bump.allocate(3, 1);
  void* b = bump.allocate(64, 64);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 64, 0u);
  EXPECT_NE(a, b);
  // Three times the first block's size, so the request cannot fit in a block of that size.
  void* big = bump.allocate(BumpAllocator::kFirstBlockSize * 3, 16);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 16, 0u);
  std::memset(big, 0xAB, BumpAllocator::kFirstBlockSize * 3);
  bump.reset();
  EXPECT_EQ(bump.block_count(), 1u);
  // The kept block is reused from its start.
  void* again = bump.allocate(8, 8);
  EXPECT_NE(again, nullptr);
}

// A page that needed several blocks leaves one block that holds it whole:
// the next page of the same size allocates nothing new.
TEST(BumpAllocatorTest, ResetMergesBlocksSoTheSamePageFitsInOne) {
  BumpAllocator bump;
  // Half a block each, so the 12 pieces need as much room as six first-size blocks.
  const std::size_t piece = BumpAllocator::kFirstBlockSize / 2;
  auto fill = [&] {
    for (int i = 0; i < 12; ++i) std::memset(bump.allocate(piece, 8), i, piece);
  };
  fill();
  EXPECT_GT(bump.block_count(), 2u);
  bump.reset();
  ASSERT_EQ(bump.block_count(), 1u);
  fill();
  EXPECT_EQ(bump.block_count(), 1u);
  // An exact match: no bytes are lost to padding between the pieces.
  EXPECT_EQ(bump.bytes_in_use(), 12 * piece);
}

}  // namespace
}  // namespace vostrel
