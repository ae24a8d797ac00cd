#include "arena/bump_allocator.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace vostrel {

void* BumpAllocator::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (alignment == 0) alignment = 1;
  if (!blocks_.empty()) {
    Block& b = blocks_.back();
    auto base = reinterpret_cast<std::uintptr_t>(b.data.get());
    std::uintptr_t start = (base + used_ + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
    std::size_t offset = start - base;
    if (offset <= b.size && bytes <= b.size - offset) {
      used_ = offset + bytes;
      return b.data.get() + offset;
    }
  }
  if (bytes > SIZE_MAX / 2 - alignment) throw std::bad_alloc();
  std::size_t grown = blocks_.empty()
                          ? kFirstBlockSize
                          : std::min(blocks_.back().size * 2, kMaxGrowthBlockSize);
  std::size_t size = std::max(grown, bytes + alignment);
  // operator new[] aligns to __STDCPP_DEFAULT_NEW_ALIGNMENT__ only; the
  // alignment slack added above covers larger requests.
  Block block{std::unique_ptr<std::byte[]>(new std::byte[size]), size};
  blocks_.push_back(std::move(block));
  Block& b = blocks_.back();
  auto base = reinterpret_cast<std::uintptr_t>(b.data.get());
  std::uintptr_t start = (base + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
  std::size_t offset = start - base;
  used_ = offset + bytes;
  return b.data.get() + offset;
}

void BumpAllocator::reset() {
  if (blocks_.empty()) return;
  used_ = 0;
  if (blocks_.size() == 1) return;
  std::size_t total = 0;
  for (const Block& b : blocks_) total += b.size;
  const std::size_t keep = std::min(total, kMaxKeptBlockSize);
  blocks_.clear();  // before the new block, so the peak stays the old one
  blocks_.push_back(Block{std::unique_ptr<std::byte[]>(new std::byte[keep]), keep});
}

std::size_t BumpAllocator::bytes_in_use() const {
  if (blocks_.empty()) return 0;
  std::size_t total = used_;
  for (std::size_t i = 0; i + 1 < blocks_.size(); ++i) total += blocks_[i].size;
  return total;
}

std::size_t BumpAllocator::bytes_held() const {
  std::size_t total = 0;
  for (const Block& b : blocks_) total += b.size;
  return total;
}

}  // namespace vostrel
