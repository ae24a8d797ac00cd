// A memory resource for large buffers that come and go, such as the item
// list of a page being built: each allocation from kMapFrom bytes up is a
// mapping of its own, given back to the system when freed. Freed into the
// heap instead, a large buffer raises the heap's thresholds for keeping
// freed memory, and what a worker thread used for one page would stay with
// the process long after.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace vostrel {

class MappedResource final : public std::pmr::memory_resource {
 public:
  static constexpr std::size_t kMapFrom = 64 * 1024;

  // The one instance: it holds no state, and outlives every list.
  static MappedResource* instance();

  // While one is alive on a thread, the mappings that thread takes are not
  // filled in advance: for a list reserved ahead of its items, whose pages
  // are best taken only as they are written. (A list that grows moves its
  // items into half of its new buffer at once, which is filled in advance.)
  class NoPrefault {
   public:
    NoPrefault() : was_(skip_prefault_) { skip_prefault_ = true; }
    ~NoPrefault() { skip_prefault_ = was_; }
    NoPrefault(const NoPrefault&) = delete;
    NoPrefault& operator=(const NoPrefault&) = delete;

   private:
    bool was_;
  };

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  static thread_local bool skip_prefault_;
};

}  // namespace vostrel
