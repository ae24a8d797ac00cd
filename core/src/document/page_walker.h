// PageWalker: the page-tree walk shared by the page iterator and the page
// index. Depth first with an explicit stack (deep trees cannot exhaust the
// call stack), each object number visited once; when the tree yields no page
// object at all it falls back to every object whose /Type is /Page. A page
// found that way still inherits through its own /Parent chain: a file cut
// before its trailer keeps its page tree nodes but has no catalog to reach
// them, and its pages usually take their /MediaBox from the root node.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/inherited_node.h"
#include "model/pdf_object.h"

namespace vostrel {

class PDFDocument;

struct PageNode {
  uint32_t objid = 0;
  // Null for pages found by the fallback whose /Parent is not a dictionary.
  InheritedNode::Ptr level;
  PDFObjectPtr object;  // the page dictionary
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
  // The level made by the /Parent chain above a page dictionary, outermost
  // first; null when the page has no dictionary parent.
  InheritedNode::Ptr level_from_parents(const PDFDict& page);

  // Parent chains longer than this are cut (cycles end earlier).
  static constexpr size_t kMaxParentDepth = 256;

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
  // Levels already made for a parent object number, shared by its pages.
  std::unordered_map<uint32_t, InheritedNode::Ptr> parent_levels_;
  bool pages_yielded_ = false;
};

}  // namespace vostrel
