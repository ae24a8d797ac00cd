// PageIndex: the document's pages in order (object number, inherited level,
// label), built once on first use, so that any page can be built by index
// without walking the tree again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/inherited_node.h"
#include "document/page_box.h"
#include "document/page_labels.h"
#include "error/result.h"

namespace vostrel {

class PDFDocument;

struct PageRef {
  uint32_t objid = 0;
  InheritedNode::Ptr inherited;  // null for pages found by the fallback
  std::optional<std::string> label;
};

class PageIndex {
 public:
  // Walks the tree (or, when it yields no page, all /Type /Page objects).
  // Never fails and builds no page.
  static PageIndex build(const PDFDocument& doc);

  size_t len() const { return pages_.size(); }
  const PageRef* get(size_t i) const { return i < pages_.size() ? &pages_[i] : nullptr; }
  const std::vector<PageRef>& pages() const { return pages_; }

  // One media box per entry; one page without a usable box fails the list.
  Result<std::vector<PageBox>> mediaboxes(const PDFDocument& doc) const;

  static std::optional<PageLabels> labels_iter(const PDFDocument& doc);
  static std::optional<std::string> next_label(std::optional<PageLabels>& labels);

 private:
  std::vector<PageRef> pages_;
};

}  // namespace vostrel
