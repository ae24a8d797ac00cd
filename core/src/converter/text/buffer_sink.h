// BufferSink: a byte sink that appends to a caller's growable buffer. The
// converters write through sinks with `write_all` and `flush`.
#pragma once

#include <string>

#include "model/shared_bytes.h"

namespace vostrel {

class BufferSink {
 public:
  explicit BufferSink(std::string& out) : out_(out) {}

  void write_all(ByteView bytes) {
    out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void flush() {}

 private:
  std::string& out_;
};

}  // namespace vostrel
