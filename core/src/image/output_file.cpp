/*
 * Writes export files through exclusive POSIX opens. create() opens the wanted name directly when
 * it is free, or else a temporary name beside it; write() may then be called repeatedly, and
 * close() renames a temporary file over the target. A non-empty temp_ marks a replacement still
 * pending, which the destructor unlinks, so the old entry stays until the rename succeeds.
 */
#include "image/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace vostrel {
namespace {

// Names tried for a replacement file before giving up.
constexpr int kMaxTempAttempts = 100;

PdfError os_error(int err) { return PdfError::io(std::error_code(err, std::generic_category())); }

// O_EXCL makes any existing entry, a symbolic link included, fail with EEXIST. On failure errno is
// left for the caller to read.
int open_new(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
  int fd = open_new(path);
  if (fd >= 0) return OutputFile(fd);
  if (errno != EEXIST) return os_error(errno);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return os_error(errno);
  if (S_ISLNK(st.st_mode)) return os_error(ELOOP);
  // The entry may be a hard link or a pipe: replaced, never opened.
  static std::atomic<unsigned long> counter{0};
  // The temporary file shares the target's directory, so the rename stays within one directory.
  // For out.png in process 42 the first name tried is .out.png.tmp42_0.
  const std::string stem = "." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "_";
  for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    std::filesystem::path temp = path.parent_path() / (stem + std::to_string(counter.fetch_add(1)));
    fd = open_new(temp);
    if (fd >= 0) return OutputFile(fd, std::move(temp), path);
    if (errno != EEXIST) return os_error(errno);
  }
  return os_error(EEXIST);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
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
  if (fd_ >= 0) {
    const int fd = fd_;
    // Cleared before the call, so the destructor cannot close the same descriptor number again
    // when this close reports an error.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return os_error(errno);
  }
  if (temp_.empty()) return {};
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return os_error(errno);  // the destructor removes temp_
  temp_.clear();
  return {};
}

Status OutputFile::write_whole(const std::filesystem::path& path, ByteView bytes) {
  OutputFile f = VOSTREL_TRY(OutputFile::create(path));
  VOSTREL_CHECK(f.write(bytes));
  return f.close();
}

}  // namespace vostrel
