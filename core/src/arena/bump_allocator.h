// Block allocator for the item lists of a page: allocation moves a pointer,
// nothing is freed one by one, and reset() keeps the newest block for reuse.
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

  BumpAllocator() = default;
  BumpAllocator(const BumpAllocator&) = delete;
  BumpAllocator& operator=(const BumpAllocator&) = delete;

  // Releases every block but the newest, whose whole space becomes free.
  void reset();

  std::size_t block_count() const { return blocks_.size(); }
  std::size_t bytes_in_use() const;

 private:
  struct Block {
    std::unique_ptr<std::byte[]> data;
    std::size_t size = 0;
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
