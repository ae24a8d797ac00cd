// PageStream: the laid-out pages of a document's selected pages, one at a
// time in page order, each an LTPage or the error of that page. Dropping the
// stream stops its workers. See OrderedStream for how it runs.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "api/ordered_stream.h"
#include "error/result.h"
#include "layout/types/lt_item.h"

namespace vostrel {

class PageStream {
 public:
  explicit PageStream(stream::OrderedStream<LTPage> inner) : inner_(std::move(inner)) {}

  // The next page in page order, or its error (after which the stream is
  // over); none when the stream is over.
  std::optional<Result<LTPage>> next() {
    auto item = inner_.next();
    if (!item) return std::nullopt;
    return std::move(item->second);
  }

  // The selected page indices, in the order pages come out.
  const std::vector<size_t>& order() const { return inner_.order(); }

  // Stops the workers and returns once every thread of the stream has ended.
  void stop_and_wait() { inner_.stop_and_wait(); }

 private:
  stream::OrderedStream<LTPage> inner_;
};

}  // namespace vostrel
