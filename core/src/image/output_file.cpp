#include "image/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vostrel {
namespace {

PdfError os_error(int err) { return PdfError::io(std::error_code(err, std::generic_category())); }

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno);
  return OutputFile(fd);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status OutputFile::write(ByteView bytes) {
  if (fd_ < 0) return os_error(EBADF);
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return {};
}

Status OutputFile::close() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return os_error(errno);
  return {};
}

Status OutputFile::write_whole(const std::filesystem::path& path, ByteView bytes) {
  OutputFile f = VOSTREL_TRY(OutputFile::create(path));
  VOSTREL_CHECK(f.write(bytes));
  return f.close();
}

}  // namespace vostrel
