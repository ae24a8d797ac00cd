// PyWriter: the byte sink through which the converters and the tag extractor
// write into any Python object with a `write` method. Each chunk becomes one
// `write(bytes)` call (none for an empty chunk); nothing is encoded. An
// exception of the object becomes an I/O error that the writers drop, so a
// failing file never fails a conversion.
//
// One exception to "one call per chunk": an exact io.BytesIO whose `write` is
// its own. After one write of several chunks joined it holds what one write
// per chunk leaves, and no Python code can watch the calls, so the chunks of
// one method call are joined (end_call writes them) instead of costing a
// bytes object and a method call each.
//
// KeyboardInterrupt and SystemExit are not dropped: the first one is kept,
// the object sees no further call until it is raised, and the method that
// wrote raises it when it is done (raise_pending_interrupt).
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

#include "model/shared_bytes.h"

namespace vostrel::py_bind {

// The outcome of one write or flush: success, or an I/O error (always of the
// kind "other") whose text names the Python exception, as in
// "ValueError: I/O operation on closed file.".
class [[nodiscard]] WriteResult {
 public:
  static WriteResult success() { return WriteResult(); }
  static WriteResult io_error(std::string text) {
    WriteResult r;
    r.error_ = std::move(text);
    return r;
  }
  bool ok() const { return !error_; }
  const std::string& error_text() const { return *error_; }

 private:
  std::optional<std::string> error_;
};

class PyWriter {
 public:
  explicit PyWriter(pybind11::object outfp) : outfp(std::move(outfp)) {}

  // One call of outfp.write(bytes) holding a copy of the chunk; its result
  // is not read. Takes the interpreter lock when the thread lacks it.
  WriteResult write_all(ByteView chunk) {
    if (joined_.empty() || joined_.size() + chunk.size() >= kJoinLimit) return write_first(chunk);
    joined_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return WriteResult::success();
  }
  // outfp.flush() when the object has that attribute; success without it.
  WriteResult flush();

  // Raises (error_already_set) the KeyboardInterrupt or SystemExit that a
  // call of the object raised since the last time, and forgets it.
  void raise_pending_interrupt();

  // Ends a Python-level method that wrote: writes the joined chunks, then
  // raises a pending interrupt.
  void end_call() {
    (void)write_joined();
    raise_pending_interrupt();
  }

  // The object written to, as given; no check of its type or methods.
  pybind11::object outfp;
  // The interrupt being held back, or None.
  pybind11::object interrupt = pybind11::none();

 private:
  // Takes the pending exception out of the interpreter: an interrupt is
  // kept, anything else only described. Gives the error's text.
  std::string take_exception();
  // write_all for a chunk that starts a join or passes its limit.
  WriteResult write_first(ByteView chunk);
  // One write call of a chunk, under the interpreter lock.
  WriteResult call_write(ByteView chunk);
  // Whether chunks may be joined now (checked when a method's first chunk
  // comes, so a `write` set on the instance later is honoured).
  bool can_join() const;
  // Writes and empties `joined_`; its error, which the writers drop anyway.
  WriteResult write_joined();
  WriteResult write_view_of_joined();

  // Chunks of the current method call, for an object that can_join. Written
  // out past kJoinLimit: a small join buffer stays in memory already touched
  // and the BytesIO grows its own buffer, where one join of a whole page took
  // fresh pages twice (the join's growth, then the BytesIO's copy of it).
  std::string joined_;
  static constexpr size_t kJoinLimit = size_t{1} << 16;
};

// Collector support (lib/gc_members.h) for a value T whose writer() is the
// PyWriter it holds: the file object may refer back to the value's object.
template <class T>
struct WriterRefs {
  template <class F>
  static void visit(T& value, F&& f) {
    f(value.writer().outfp.ptr());
    f(value.writer().interrupt.ptr());
  }
  static void clear(T& value) {
    value.writer().outfp = pybind11::none();
    value.writer().interrupt = pybind11::none();
  }
};

}  // namespace vostrel::py_bind
