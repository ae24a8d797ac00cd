#include "document/mapped_file.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

#include "document/regular_file.h"

namespace vostrel {
namespace {

PdfError last_os_error() { return PdfError::io(std::error_code(errno, std::generic_category())); }

}  // namespace

Result<std::shared_ptr<const MappedFile>> MappedFile::open(const std::string& path, Step* failed_step) {
  Step ignored;
  Step& step = failed_step ? *failed_step : ignored;
  RegularFile::Step file_step = RegularFile::Step::Open;
  auto file = RegularFile::open(path, &file_step);
  if (!file.ok()) {
    step = file_step == RegularFile::Step::Open         ? Step::Open
           : file_step == RegularFile::Step::NotRegular ? Step::NotRegular
                                                        : Step::Map;
    return std::move(file).error();
  }
  step = Step::Map;
  const size_t size = static_cast<size_t>(file.value().size());
  if (size == 0) return std::shared_ptr<const MappedFile>(new MappedFile(nullptr, 0));
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.value().fd(), 0);
  if (p == MAP_FAILED) return last_os_error();
  // The descriptor may close now; the map stays valid.
  return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const uint8_t*>(p), size));
}

MappedFile::~MappedFile() {
  if (data_ != nullptr && size_ != 0) ::munmap(const_cast<uint8_t*>(data_), size_);
}

SharedBytes MappedFile::shared_bytes() const {
  return SharedBytes(shared_from_this(), data_, size_);
}

}  // namespace vostrel
