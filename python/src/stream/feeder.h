// The loop of a stream's feeder thread: results of a blocking source are
// moved into an asynchronous channel until the source ends, an error has been
// sent, the cancel flag is found set after a result arrived, or the receiving
// end is gone. The sending end is closed however the loop ends. Never touches
// Python.
#pragma once

#include <cxxabi.h>

#include <atomic>
#include <exception>
#include <string>
#include <utility>

#include "error/pdf_error.h"
#include "stream/async_channel.h"

namespace vostrel::py_bind::stream {

// Source offers next() -> optional<T>, T a Result. A failure of the loop
// itself is sent as a DecodeError result, so the consumer sees an error,
// not a quiet end.
template <class Source, class T>
void feed(Source& source, const std::atomic<bool>& cancel, AsyncChannel<T>& tx) {
  struct CloseSender {
    AsyncChannel<T>& tx;
    ~CloseSender() { tx.close_sender(); }
  } close{tx};
  std::string failure;
  try {
    while (std::optional<T> item = source.next()) {
      if (cancel.load(std::memory_order_relaxed)) return;
      const bool is_error = !item->ok();
      if (!tx.send(std::move(*item)) || is_error) return;
    }
    return;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  try {
    tx.send(T(PdfError::decode_error("page feeder stopped: " + failure)));
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    // Nothing more can be reported; the channel still closes.
  }
}

}  // namespace vostrel::py_bind::stream
