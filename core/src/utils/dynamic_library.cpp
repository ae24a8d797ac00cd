/*
 * Opens a library by name and finds its functions; after a failed open every lookup gives null.
 */
#include "utils/dynamic_library.h"

#include <dlfcn.h>

namespace vostrel {

DynamicLibrary::DynamicLibrary(const char* name) : name_(name) {
  handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // Called once, since reading the message clears it.
    const char* why = dlerror();
    error_ = "cannot open " + name_ + (why ? std::string(": ") + why : "");
  }
}

void* DynamicLibrary::lookup(const char* symbol) {
  if (handle_ == nullptr) return nullptr;
  void* f = dlsym(handle_, symbol);
  // Later misses leave the first message standing.
  if (f == nullptr && error_.empty()) error_ = name_ + " has no " + symbol;
  return f;
}

}  // namespace vostrel
