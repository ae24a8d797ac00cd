// A core page or table stream whose early end is reported. The core stream
// ends quietly when its workers stop before every selected page
// was handed out (an unforeseen failure); the caller then gets an error for
// the first missing page instead of an end that looks complete.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "error/pdf_error.h"

namespace vostrel::py_bind::stream {

// Stream offers next() -> optional<Result<...>> and order() (the selected
// page indices).
template <class Stream>
class CheckedStream {
 public:
  using Item = typename decltype(std::declval<Stream&>().next())::value_type;

  explicit CheckedStream(Stream stream) : stream_(std::move(stream)) {}

  // As the stream's next(); after an error or the end, nothing more.
  std::optional<Item> next() {
    if (over_) return std::nullopt;
    std::optional<Item> item = stream_.next();
    if (!item) {
      over_ = true;
      const auto& order = stream_.order();
      if (handed_out_ < order.size())
        return Item(PdfError::decode_error("workers stopped before the result of page index " +
                                           std::to_string(order[handed_out_])));
      return std::nullopt;
    }
    ++handed_out_;
    if (!item->ok()) over_ = true;
    return item;
  }

 private:
  Stream stream_;
  size_t handed_out_ = 0;
  bool over_ = false;
};

}  // namespace vostrel::py_bind::stream
