// A standard allocator over SlabPool: from the pool when one is given, from
// the heap otherwise. Any instance frees any block, so all compare equal.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

#include "utils/slab_pool.h"

namespace vostrel {

template <class T>
class SlabAllocator {
 public:
  using value_type = T;
  using is_always_equal = std::true_type;
  static_assert(alignof(T) <= 16);

  SlabAllocator() noexcept = default;
  explicit SlabAllocator(SlabPool* pool) noexcept : pool_(pool) {}
  // `packed`: small blocks too come from the pool's open region (see
  // SlabPool::allocate_packed).
  SlabAllocator(SlabPool* pool, bool packed) noexcept : pool_(pool), packed_(packed) {}
  template <class U>
  SlabAllocator(const SlabAllocator<U>& o) noexcept : pool_(o.pool()), packed_(o.packed()) {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (!pool_) return static_cast<T*>(SlabPool::allocate_heap(bytes));
    return static_cast<T*>(packed_ ? pool_->allocate_packed(bytes) : pool_->allocate(bytes));
  }
  void deallocate(T* p, std::size_t) noexcept { SlabPool::deallocate(p); }

  SlabPool* pool() const noexcept { return pool_; }
  bool packed() const noexcept { return packed_; }

  template <class U>
  friend bool operator==(const SlabAllocator&, const SlabAllocator<U>&) noexcept {
    return true;
  }

 private:
  SlabPool* pool_ = nullptr;
  bool packed_ = false;
};

}  // namespace vostrel
