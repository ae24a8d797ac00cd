// MappedFile: a read-only memory map of a whole file, unmapped when the last
// handle goes. Documents opened from a path read the file in place.
//
// Another process may truncate the file while it is mapped. The map is
// guarded (MapGuard), so reading past the file's new end gives zeros instead
// of killing the process, and truncated() tells that what was read may be
// wrong. When no guard is free, the file is read into memory instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/map_guard.h"
#include "document/regular_file.h"
#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel {

class MappedFile : public std::enable_shared_from_this<MappedFile> {
 public:
  // Which step of open() failed: opening the file, querying and mapping it,
  // or the refusal of a file that is not regular.
  enum class Step : uint8_t { Open, Map, NotRegular };

  // Maps `path` read-only (an empty file maps to zero bytes). Only a regular
  // file is mapped (RegularFile: anything else is refused and never blocks).
  // On failure the error is PdfError::Io with the system error, and
  // `failed_step`, when given, tells which step failed.
  static Result<std::shared_ptr<const MappedFile>> open(const std::string& path, Step* failed_step = nullptr);

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  ByteView bytes() const { return ByteView(data_, size_); }
  // A view that keeps this map alive.
  SharedBytes shared_bytes() const;
  // True once the file is found shorter than when it was opened: bytes past
  // its new end read as zeros. (A read of the last byte, which a cut before
  // the last page turns into a caught fault, and a stat() by name for a cut
  // inside it; meant for the end of a job.)
  bool truncated() const;

 private:
  MappedFile() = default;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  // The mapped case: the descriptor is closed once the file is mapped (a
  // program may hold many documents); the file is found again by its name
  // and identity when its size is checked.
  std::string path_;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  std::optional<MapGuard> guard_;
  // The read case: data_ points here; short when the file shrank meanwhile.
  Bytes copy_;
  bool short_copy_ = false;
};

}  // namespace vostrel
