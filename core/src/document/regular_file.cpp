#include "document/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vostrel {
namespace {

PdfError os_error(int code) { return PdfError::io(std::error_code(code, std::generic_category())); }

// Bytes read per call beyond the size known at opening.
constexpr size_t kReadChunk = size_t{1} << 16;

}  // namespace

Result<RegularFile> RegularFile::open(const std::string& path, Step* failed_step) {
  Step ignored;
  Step& step = failed_step ? *failed_step : ignored;
  step = Step::Open;
  // A NUL would end the path early and name another file.
  if (path.find('\0') != std::string::npos) return os_error(EINVAL);
  // O_NONBLOCK: opening a FIFO or a device must not wait; it changes nothing
  // for a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return os_error(errno);
  RegularFile file(fd, 0);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    step = Step::Stat;
    return os_error(errno);
  }
  step = Step::NotRegular;
  if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return os_error(ENODEV);
  file.size_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return file;
}

RegularFile& RegularFile::operator=(RegularFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    size_ = o.size_;
    o.fd_ = -1;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Bytes> RegularFile::read_all() const {
  Bytes out;
  out.reserve(static_cast<size_t>(size_));
  uint64_t offset = 0;
  while (true) {
    const size_t want = out.size() < size_ ? static_cast<size_t>(size_ - out.size()) : kReadChunk;
    const size_t at = out.size();
    out.resize(at + want);
    const ssize_t n = ::pread(fd_, out.data() + at, want, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) {
        out.resize(at);
        continue;
      }
      return os_error(errno);
    }
    out.resize(at + static_cast<size_t>(n));
    if (n == 0) return out;
    offset += static_cast<uint64_t>(n);
  }
}

}  // namespace vostrel
