/*
 * Hands out memory by advancing an offset through the newest of a list of anonymous mappings, and
 * maps another block when a request does not fit. The offset used_ belongs to the newest block
 * alone, so the unused tail of an older block is not handed out again. A reset invalidates every
 * pointer given out before it, even when the block behind it stays mapped.
 */
#include "arena/bump_allocator.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace vostrel {

void BumpAllocator::Block::Unmap::operator()(std::byte* p) const {
  ::munmap(p, size);
}

BumpAllocator::Block BumpAllocator::Block::map(std::size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return Block{std::unique_ptr<std::byte[], Unmap>(static_cast<std::byte*>(p), Unmap{size}), size};
}

void* BumpAllocator::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (alignment == 0) alignment = 1;
  if (!blocks_.empty()) {
    Block& b = blocks_.back();
    auto base = reinterpret_cast<std::uintptr_t>(b.data.get());
    // Rounds the address up by masking, which needs a power-of-two alignment: 0x1005 aligned to 8
    // becomes 0x1008.
    std::uintptr_t start = (base + used_ + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
    std::size_t offset = start - base;
    // Comparing with the room left, rather than adding offset and bytes, keeps a huge request from
    // wrapping around and seeming to fit.
    if (offset <= b.size && bytes <= b.size - offset) {
      used_ = offset + bytes;
      return b.data.get() + offset;
    }
  }
  // Keeps the sum of bytes and alignment below from overflowing.
  if (bytes > SIZE_MAX / 2 - alignment) throw std::bad_alloc();
  std::size_t grown = blocks_.empty()
                          ? kFirstBlockSize
                          : std::min(blocks_.back().size * 2, kMaxGrowthBlockSize);
  std::size_t size = std::max(grown, bytes + alignment);
  // Mappings are page-aligned; the alignment slack added above covers
  // larger requests.
  blocks_.push_back(Block::map(size));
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
  // If this mapping throws, the list stays empty and the next allocation starts over with a first
  // block.
  blocks_.push_back(Block::map(keep));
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
