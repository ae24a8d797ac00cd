// The use counter that every object of the module's classes carries.
//
// Members that only read an object take shared use for their whole run;
// members that change it take exclusive use. A conflicting use can only come
// from re-entrant Python code (a callback, an __index__ or __float__ method, a
// finalizer run by the collector) or from a method that released the
// interpreter lock, and it fails at once instead of waiting:
//   - SharedUse on an object in exclusive use: RuntimeError "Already mutably borrowed";
//   - ExclusiveUse on an object in any use: RuntimeError "Already borrowed".
//
// The counter changes only with the interpreter lock held, so it is a plain
// integer. Typical member:
//
//   py::bytes get_rawdata(PyPDFStream& self) {
//     SharedUse use(self.use);
//     ...
//   }
//
// `can_read()` is the non-blocking "could shared use be taken now" test, for
// code that must skip an object in use rather than fail (the object
// conversion reads a stream only when it can).
#pragma once

#include <cstdint>

namespace vostrel::py_bind {

class UseCounter {
 public:
  UseCounter() = default;
  // A copied or moved value starts unused: the count belongs to one object.
  UseCounter(const UseCounter&) {}
  UseCounter& operator=(const UseCounter&) { return *this; }

  bool can_read() const { return state_ != kExclusive; }
  bool can_write() const { return state_ == 0; }

 private:
  friend class SharedUse;
  friend class ExclusiveUse;
  static constexpr int64_t kExclusive = -1;
  // Number of shared users, or kExclusive.
  int64_t state_ = 0;
};

// Shared use until the end of the scope; raises (error_already_set with
// RuntimeError "Already mutably borrowed") when refused.
class SharedUse {
 public:
  // Inline: every property read of a walk over a page takes it.
  explicit SharedUse(UseCounter& counter) : counter_(counter) {
    if (!counter.can_read()) refuse();
    ++counter_.state_;
  }
  ~SharedUse() { --counter_.state_; }
  SharedUse(const SharedUse&) = delete;
  SharedUse& operator=(const SharedUse&) = delete;

 private:
  [[noreturn]] static void refuse();

  UseCounter& counter_;
};

// Exclusive use until the end of the scope; raises (error_already_set with
// RuntimeError "Already borrowed") when refused.
class ExclusiveUse {
 public:
  // Inline: every step of an item iterator takes it.
  explicit ExclusiveUse(UseCounter& counter) : counter_(counter) {
    if (!counter.can_write()) refuse();
    counter_.state_ = UseCounter::kExclusive;
  }
  ~ExclusiveUse() { counter_.state_ = 0; }
  ExclusiveUse(const ExclusiveUse&) = delete;
  ExclusiveUse& operator=(const ExclusiveUse&) = delete;

 private:
  [[noreturn]] static void refuse();

  UseCounter& counter_;
};

}  // namespace vostrel::py_bind
