#include "document/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include <cerrno>
#include <system_error>

namespace vostrel {
namespace {

PdfError last_os_error() { return PdfError::io(std::error_code(errno, std::generic_category())); }

// `path` made independent of the working directory, which may change while
// the map lives; unchanged when the directory cannot be read.
std::string absolute_path(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string dir(PATH_MAX, '\0');
  if (::getcwd(dir.data(), dir.size()) == nullptr) return path;
  dir.resize(std::char_traits<char>::length(dir.c_str()));
  return dir + "/" + path;
}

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
  std::shared_ptr<MappedFile> out(new MappedFile());
  const size_t size = static_cast<size_t>(file.value().size());
  if (size == 0) return std::shared_ptr<const MappedFile>(std::move(out));
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.value().fd(), 0);
  if (p == MAP_FAILED) return last_os_error();
  out->guard_ = MapGuard::watch(p, size);
  if (!out->guard_) {
    // An unguarded map could kill the process: read the file instead.
    ::munmap(p, size);
    out->copy_ = VOSTREL_TRY(file.value().read_all());
    out->short_copy_ = out->copy_.size() < size;
    out->data_ = out->copy_.data();
    out->size_ = out->copy_.size();
    return std::shared_ptr<const MappedFile>(std::move(out));
  }
  out->data_ = static_cast<const uint8_t*>(p);
  out->size_ = size;
  struct stat st {};
  if (::fstat(file.value().fd(), &st) == 0) {
    out->device_ = static_cast<uint64_t>(st.st_dev);
    out->inode_ = static_cast<uint64_t>(st.st_ino);
    out->path_ = absolute_path(path);
  }
  // The map keeps the file's pages; the descriptor is not needed any more.
  return std::shared_ptr<const MappedFile>(std::move(out));
}

MappedFile::~MappedFile() {
  if (!guard_) return;
  guard_.reset();
  ::munmap(const_cast<uint8_t*>(data_), size_);
}

bool MappedFile::truncated() const {
  if (!guard_) return short_copy_;
  if (guard_->tripped()) return true;
  // A cut before the last page faults here, and the guard catches it.
  const volatile uint8_t* last = data_ + size_ - 1;
  (void)*last;
  if (guard_->tripped()) return true;
  // A cut inside the last page reads as zeros without a fault: ask for the
  // size of the file under its name, if that is still this file.
  if (path_.empty()) return false;
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == device_ &&
         static_cast<uint64_t>(st.st_ino) == inode_ && static_cast<uint64_t>(st.st_size) < size_;
}

SharedBytes MappedFile::shared_bytes() const {
  return SharedBytes(shared_from_this(), data_, size_);
}

}  // namespace vostrel
