// PageIterator: the pages of a document in document order, built lazily one
// by one with their inherited attributes and labels. Error items (a page
// without a media box) do not end the iteration.
#pragma once

#include <optional>
#include <string>

#include "document/page_labels.h"
#include "document/page_walker.h"
#include "document/pdf_page.h"

namespace vostrel {

class PageIterator {
 public:
  explicit PageIterator(const PDFDocument& doc);

  std::optional<Result<PDFPage>> next();
  std::optional<std::string> get_next_label();

 private:
  const PDFDocument* doc_;
  PageWalker walker_;
  std::optional<PageLabels> labels_;
};

}  // namespace vostrel
