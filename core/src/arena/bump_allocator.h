// Block allocator for the item lists of a page: allocation moves a pointer,
// nothing is freed one by one, and reset() keeps one block for reuse.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

namespace vostrel {

class BumpAllocator final : public std::pmr::memory_resource {
 public:
  static constexpr std::size_t kFirstBlockSize = 64 * 1024;
  static constexpr std::size_t kMaxGrowthBlockSize = 4 * 1024 * 1024;
  // Largest block a reset keeps: a worker holds at most this much between pages.
  static constexpr std::size_t kMaxKeptBlockSize = 8 * 1024 * 1024;

  BumpAllocator() = default;
  BumpAllocator(const BumpAllocator&) = delete;
  BumpAllocator& operator=(const BumpAllocator&) = delete;

  // Frees everything for reuse. A single block is kept as it is; several
  // blocks become one as large as all of them (up to kMaxKeptBlockSize), so
  // the next page of that size takes one block and no allocation, and a
  // worker's memory keeps one shape from page to page.
  void reset();

  std::size_t block_count() const { return blocks_.size(); }
  std::size_t bytes_in_use() const;
  // Bytes of all blocks, used or not: what the allocator holds.
  std::size_t bytes_held() const;

 private:
  // Mapped from the system and unmapped when dropped: a page's blocks are
  // megabytes at a time, and freed into the heap of a worker thread they
  // would stay with the process after the page is gone.
  struct Block {
    struct Unmap {
      std::size_t size = 0;
      void operator()(std::byte* p) const;
    };
    std::unique_ptr<std::byte[], Unmap> data;
    std::size_t size = 0;

    static Block map(std::size_t size);
  };

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // bytes taken in the newest block
};

}  // namespace vostrel
