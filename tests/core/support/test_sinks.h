// Byte sinks for the writer tests: one that records each write separately and
// one whose every operation fails.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "error/result.h"
#include "model/shared_bytes.h"

namespace vostrel::test {

struct RecordingSink {
  std::vector<std::string>* writes;
  int* flushes;
  void write_all(ByteView b) { writes->emplace_back(b.begin(), b.end()); }
  void flush() { ++*flushes; }
};

// Counts what it was asked to do and fails every time.
struct FailingSink {
  int* attempts;
  int* flushes = nullptr;
  Status write_all(ByteView) {
    ++*attempts;
    return PdfError::io(std::make_error_code(std::errc::broken_pipe));
  }
  Status flush() {
    if (flushes) ++*flushes;
    return PdfError::io(std::make_error_code(std::errc::broken_pipe));
  }
};

}  // namespace vostrel::test
