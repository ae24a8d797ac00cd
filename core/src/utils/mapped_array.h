// A growable array of plain items for large scratch lists (the grouping's
// queue). Once it reaches kMapBytes its storage is mapped from the system
// directly: growing it remaps the pages instead of copying them next to the
// old ones, and freeing it returns them at once. Through the allocator such
// lists would stay in the worker thread's heap after the page, and the
// allocator raises its own mapping threshold each time it frees one, so
// that later ones stay there as well.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vostrel {

template <class T>
class MappedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // Bytes from which the storage is mapped.
  static constexpr std::size_t kMapBytes = std::size_t{1} << 19;

  MappedArray() = default;
  MappedArray(const MappedArray&) = delete;
  MappedArray& operator=(const MappedArray&) = delete;
  ~MappedArray() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return cap_; }
  bool mapped() const { return mapped_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

  void push_back(const T& v) {
    if (size_ == cap_) grow();
    data_[size_++] = v;
  }
  void pop_back() { --size_; }
  // Drops the items from `first` to the end.
  void truncate(T* first) { size_ = static_cast<std::size_t>(first - data_); }
  // Drops every item; the storage stays.
  void clear() { size_ = 0; }
  // Drops every item and frees the storage.
  void reset() {
    release();
    data_ = nullptr;
    size_ = 0;
    cap_ = 0;
    mapped_ = false;
  }

 private:
  static constexpr std::size_t kFirstCapacity = 64;

  void grow() {
    const std::size_t cap = cap_ == 0 ? kFirstCapacity : cap_ * 2;
    if (cap > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = cap * sizeof(T);
#if defined(__linux__)
    if (bytes >= kMapBytes) {
      void* p;
      if (mapped_) {
        p = ::mremap(data_, cap_ * sizeof(T), bytes, MREMAP_MAYMOVE);
      } else {
        p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
          if (size_ != 0) std::memcpy(p, data_, size_ * sizeof(T));
          std::free(data_);
        }
      }
      if (p == MAP_FAILED) throw std::bad_alloc();
      data_ = static_cast<T*>(p);
      cap_ = cap;
      mapped_ = true;
      return;
    }
#endif
    // A fresh block and a copy, as a vector grows: realloc would keep a block
    // the allocator mapped on its own, and pay its first touches every time.
    void* p = std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    if (size_ != 0) std::memcpy(p, data_, size_ * sizeof(T));
    std::free(data_);
    data_ = static_cast<T*>(p);
    cap_ = cap;
  }

  void release() {
#if defined(__linux__)
    if (mapped_) {
      ::munmap(data_, cap_ * sizeof(T));
      return;
    }
#endif
    std::free(data_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
  bool mapped_ = false;
};

}  // namespace vostrel
