/*
 * Maps a file with the interpreter lock released, then turns a failure into a ValueError whose
 * prefix depends on the step that failed.
 */
#include "document/pdf_path.h"

#include <pybind11/pybind11.h>

#include <optional>

#include "document/mapped_file.h"
#include "lib/errors.h"
#include "lib/released_lock.h"

namespace py = pybind11;

namespace vostrel::py_bind::document {

std::shared_ptr<const MappedFile> map_pdf_file(const std::string& path, NotRegularFile not_regular) {
  MappedFile::Step failed = MappedFile::Step::Open;
  // Filled inside the scope below and read after it, so the exceptions are built only once
  // ReleasedLock has ended.
  std::optional<Result<std::shared_ptr<const MappedFile>>> map;
  {
    ReleasedLock release;
    map.emplace(MappedFile::open(path, &failed));
  }
  if (map->ok()) return std::move(*map).value();
  const PdfError& e = map->error();
  const bool open_failed =
      failed == MappedFile::Step::Open ||
      (failed == MappedFile::Step::NotRegular && not_regular == NotRegularFile::FailsOpen);
  const char* prefix = open_failed ? "Failed to open PDF: " : "Failed to mmap PDF: ";
  if (e.kind() == PdfError::Kind::Io) throw py::value_error(prefix + os_error_text(e.io_code()));
  raise_value_error(prefix, e);
}

}  // namespace vostrel::py_bind::document
