/*
 * Tests where buffers of the shared memory resource live by asking the kernel whether an address
 * is still mapped. Large blocks must start on a page and be unmapped when freed. Small ones need
 * only honour their alignment, and a growing vector passes through both kinds.
 */
#include "utils/mapped_resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

#include <sys/mman.h>

namespace vostrel {
namespace {

// Whether the page holding `p` is mapped in this process.
bool mapped(const void* p) {
  unsigned char v = 0;
  const auto page = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{4095};
  // mincore fails for an unmapped page, so its return value is the answer; the residency byte in v
  // is ignored.
  return ::mincore(reinterpret_cast<void*>(page), 4096, &v) == 0;
}

TEST(MappedResourceTest, LargeBuffersGoBackToTheSystemWhenFreed) {
  std::pmr::memory_resource* r = MappedResource::instance();
  // 100001 bytes end 1697 bytes into a 25th page, so the check on the last byte covers a partly
  // used page.
  for (std::size_t bytes : {MappedResource::kMapFrom, std::size_t{3} << 20, std::size_t{100001}}) {
    SCOPED_TRACE(bytes);
    void* p = r->allocate(bytes, 64);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4096, 0u);
    std::memset(p, 0xAB, bytes);
    const unsigned char* last = static_cast<unsigned char*>(p) + bytes - 1;
    EXPECT_EQ(*last, 0xAB);
    r->deallocate(p, bytes, 64);
    EXPECT_FALSE(mapped(p));
    EXPECT_FALSE(mapped(last));
  }
}

TEST(MappedResourceTest, SmallBuffersAndGrowingLists) {
  std::pmr::memory_resource* r = MappedResource::instance();
  void* small = r->allocate(24, 32);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 32, 0u);
  r->deallocate(small, 24, 32);

  // A list grows through small and mapped buffers alike, keeping its items.
  std::pmr::vector<uint64_t> list(r);
  for (uint64_t i = 0; i < 100000; ++i) list.push_back(i * 3);
  for (uint64_t i = 0; i < 100000; i += 997) ASSERT_EQ(list[i], i * 3);
  // Only the address is kept; nothing reads through it once the assignment has freed the block.
  const void* data = list.data();
  list = std::pmr::vector<uint64_t>(r);
  EXPECT_FALSE(mapped(data));
}

}  // namespace
}  // namespace vostrel
