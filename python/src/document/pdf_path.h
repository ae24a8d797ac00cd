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

// Maps the file read-only. Failures raise ValueError "Failed to open PDF: "
// (also for a path that is not a regular file) or "Failed to mmap PDF: ",
// followed by the system's error text.
std::shared_ptr<const MappedFile> map_pdf_file(const std::string& path);

}  // namespace vostrel::py_bind::document
