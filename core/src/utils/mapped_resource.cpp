#include "utils/mapped_resource.h"

#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "utils/prefault.h"

namespace vostrel {

namespace {

std::size_t page_rounded(std::size_t bytes) {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

thread_local bool MappedResource::skip_prefault_ = false;

MappedResource* MappedResource::instance() {
  // Never destroyed: lists held by worker threads and by caches of static
  // lifetime may be freed while the process exits, after static objects.
  static MappedResource* const resource = new MappedResource;
  return resource;
}

void* MappedResource::do_allocate(std::size_t bytes, std::size_t alignment) {
  // Mappings are page-aligned, which covers every alignment a list asks for.
  if (bytes < kMapFrom) return ::operator new(bytes, std::align_val_t(alignment));
  if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
  void* p = ::mmap(nullptr, page_rounded(bytes), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // A list that grows moves its items into the first half of its new
  // buffer at once: mapped in one call, not one fault per page.
  if (!skip_prefault_) prefault_for_write(p, bytes / 2);
  return p;
}

void MappedResource::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
  if (bytes < kMapFrom) {
    ::operator delete(p, std::align_val_t(alignment));
    return;
  }
  ::munmap(p, page_rounded(bytes));
}

}  // namespace vostrel
