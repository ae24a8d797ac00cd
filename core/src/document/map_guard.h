// MapGuard: keeps a file's memory map readable after the file shrinks.
//
// Reading a page of a shared file map that lies past the file's current end
// raises SIGBUS, which kills the process: another process truncating a PDF
// while we read it must not do that. A process-wide SIGBUS handler, installed
// with the first guard (and put first again by a later guard when another
// handler was installed over it), looks the faulting address up among the guarded
// ranges; inside one, it replaces the map from the faulting page to its end
// by zero pages and trips the guard, so the read goes on (seeing zeros) and
// the map's owner can report the file as truncated. Faults outside every
// guarded range go to the handler that was there before, or take the default
// action.
//
// The handler neither locks nor allocates: guarded ranges live in a fixed
// table of atomic slots.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace vostrel {

class MapGuard {
 public:
  // Ranges guarded at once; a map that finds no free slot is not guarded.
  static constexpr size_t kMaxGuardedRanges = 1024;

  // Guards the map [data, data + size) (page-aligned start, as mmap gives
  // it); none when every slot is taken.
  static std::optional<MapGuard> watch(const void* data, size_t size);

  MapGuard(MapGuard&& o) noexcept : slot_(o.slot_) { o.slot_ = kNoSlot; }
  MapGuard& operator=(MapGuard&& o) noexcept {
    std::swap(slot_, o.slot_);
    return *this;
  }
  MapGuard(const MapGuard&) = delete;
  MapGuard& operator=(const MapGuard&) = delete;
  // Stops guarding; the map must still exist (unmap after this).
  ~MapGuard();

  // True once a read past the file's end was caught in this range.
  bool tripped() const;

 private:
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  explicit MapGuard(size_t slot) : slot_(slot) {}
  size_t slot_;
};

}  // namespace vostrel
