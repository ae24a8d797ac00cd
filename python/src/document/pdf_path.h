// Opening PDF files named by a path. The file system is asked with the
// interpreter lock released, so a slow file never stalls other threads, and
// only a regular file is opened, so a FIFO or a device never blocks.
#pragma once

#include <memory>
#include <string>

namespace vostrel {
class MappedFile;
}

namespace vostrel::py_bind::document {

// How the refusal of a file that is not regular (a directory, a device) is
// reported: as an opening failure, or as a mapping failure (the file did
// open; it cannot be mapped).
enum class NotRegularFile { FailsOpen, FailsMap };

// Maps the file read-only. Failures raise ValueError "Failed to open PDF: "
// or "Failed to mmap PDF: ", followed by the system's error text.
std::shared_ptr<const MappedFile> map_pdf_file(const std::string& path,
                                               NotRegularFile not_regular = NotRegularFile::FailsOpen);

}  // namespace vostrel::py_bind::document
