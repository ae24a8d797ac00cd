// TableStream: the tables of a document's selected pages, one page at a time
// in page order, each (page index, tables) or the error of that page.
// Dropping the stream stops its workers. See OrderedStream for how it runs.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "api/ordered_stream.h"
#include "error/result.h"
#include "layout/table/page_tables.h"

namespace vostrel {

class TableStream {
 public:
  explicit TableStream(stream::OrderedStream<PageTables> inner) : inner_(std::move(inner)) {}

  // The next page's (0-based index, tables) in page order, or its error
  // (after which the stream is over); none when the stream is over.
  std::optional<Result<std::pair<size_t, PageTables>>> next() {
    auto item = inner_.next();
    if (!item) return std::nullopt;
    if (!item->second.ok()) return Result<std::pair<size_t, PageTables>>(std::move(item->second).error());
    return Result<std::pair<size_t, PageTables>>(std::pair(item->first, std::move(item->second).value()));
  }

  // The selected page indices, in the order results come out.
  const std::vector<size_t>& order() const { return inner_.order(); }

 private:
  stream::OrderedStream<PageTables> inner_;
};

}  // namespace vostrel
