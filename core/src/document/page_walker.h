// PageWalker: the page-tree walk shared by the page iterator and the page
// index. Depth first with an explicit stack (deep trees cannot exhaust the
// call stack), each object number visited once; when the tree yields no page
// object at all it falls back to every object whose /Type is /Page.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "document/inherited_node.h"
#include "model/pdf_object.h"

namespace vostrel {

class PDFDocument;

struct PageNode {
  uint32_t objid = 0;
  InheritedNode::Ptr level;  // null for pages found by the fallback
  PDFObjectPtr object;       // the page dictionary
};

class PageWalker {
 public:
  explicit PageWalker(const PDFDocument& doc);

  // The next page object, or none when the walk is over (and on every later call).
  std::optional<PageNode> next();
  bool in_fallback_mode() const { return fallback_mode_; }

 private:
  std::optional<PageNode> next_in_tree();
  std::optional<PageNode> next_in_fallback();

  // One frame per /Kids array being walked: memory stays proportional to the
  // tree depth even when many nodes share one large /Kids array.
  struct Frame {
    PDFObjectPtr holder;  // keeps `kids` alive
    const PDFArray* kids = nullptr;
    size_t next = 0;      // next kid, in document order
    InheritedNode::Ptr level;
  };

  const PDFDocument* doc_;
  std::vector<Frame> stack_;
  std::unordered_set<uint32_t> visited_;
  bool fallback_mode_ = false;
  bool fallback_loaded_ = false;
  std::vector<uint32_t> fallback_objids_;
  size_t fallback_idx_ = 0;
  bool pages_yielded_ = false;
};

}  // namespace vostrel
