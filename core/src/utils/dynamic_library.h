// A system library opened on first use with dlopen, never closed: its
// functions stay valid for the life of the process. What went wrong (the
// library missing, or a function it lacks) is kept as one message.
#pragma once

#include <string>

namespace vostrel {

class DynamicLibrary {
 public:
  // Opens `name` (a file name the loader searches for, with its version).
  explicit DynamicLibrary(const char* name);

  // Points `slot` at the function `symbol`; false when the library is not
  // open or lacks it (the first such failure is the error).
  template <class F>
  bool bind(const char* symbol, F& slot) {
    slot = reinterpret_cast<F>(lookup(symbol));
    return slot != nullptr;
  }

  // Open, and every bind so far found its function.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void* lookup(const char* symbol);

  std::string name_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vostrel
