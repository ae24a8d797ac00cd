/*
 * Each call to next() resumes a depth-first walk held in a stack of frames, which the constructor
 * seeds with a one-element array naming the catalog's /Pages object. A Pages node pushes a frame
 * for its kids with its own inherited level; a Page node is returned with the level of the frame
 * that listed it. When the stack runs dry before giving a page, or could not be seeded, the walk
 * moves for good to scanning the object numbers, where levels are rebuilt from /Parent chains.
 */
#include "document/page_walker.h"

#include <utility>

#include "document/pdf_document.h"

namespace vostrel {
namespace {

// The node type: /Type, or /type only when /Type is absent; must be a name.
const std::string* node_type(const PDFDict& d) {
  const PDFObject* t = dict_get(d, "Type");
  if (t == nullptr) t = dict_get(d, "type");
  return t ? t->name_if() : nullptr;
}

}  // namespace

PageWalker::PageWalker(const PDFDocument& doc) : doc_(&doc) {
  const PDFObject* pages = dict_get(doc.catalog(), "Pages");
  // Only a reference can seed the stack, because the walk follows object numbers; a missing or
  // direct /Pages goes straight to the fallback.
  const PDFObjRef* root = pages ? pages->ref_if() : nullptr;
  if (root != nullptr) {
    // The catalog's own inheritable entries are the outermost defaults.
    auto root_kids = std::make_shared<const PDFObject>(PDFObject::make_array({PDFObject::make_ref(*root)}));
    // Taken before the holder is moved into the frame; moving the shared pointer leaves the array
    // where it is.
    const PDFArray* kids = root_kids->array_if();
    stack_.push_back(Frame{std::move(root_kids), kids, 0, InheritedNode::from_dict(nullptr, doc.catalog())});
  } else {
    fallback_mode_ = true;
  }
}

std::optional<PageNode> PageWalker::next() {
  if (!fallback_mode_) {
    if (auto node = next_in_tree()) return node;
    // A tree that gave at least one page ends the walk here, so the fallback cannot return the
    // same pages again.
    if (pages_yielded_) return std::nullopt;
    fallback_mode_ = true;
  }
  return next_in_fallback();
}

std::optional<PageNode> PageWalker::next_in_tree() {
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    if (top.next >= top.kids->size()) {
      stack_.pop_back();
      continue;
    }
    // The index advances before the kid is examined, so each continue below skips a bad kid
    // instead of meeting it again.
    const PDFObject& kid = (*top.kids)[top.next++];
    uint32_t objid;
    if (const PDFObjRef* r = kid.ref_if())
      objid = r->objid;
    else if (const int64_t* n = kid.int_if())
      objid = static_cast<uint32_t>(*n);  // a bare integer names an object number
    else
      continue;
    InheritedNode::Ptr level = top.level;  // `top` is invalid once a frame is pushed
    // Marked before the fetch: an object that fails is not tried again, and a node listed among
    // its own descendants cannot loop.
    if (!visited_.insert(objid).second) continue;
    auto fetched = doc_->getobj_shared(objid);
    if (!fetched.ok()) continue;
    PDFObjectPtr obj = std::move(fetched).value();
    const PDFDict* dict = obj->dict_if();
    if (dict == nullptr) continue;
    const std::string* type = node_type(*dict);
    if (type == nullptr) continue;
    if (*type == "Pages") {
      InheritedNode::Ptr child_level = InheritedNode::from_dict(std::move(level), *dict);
      const PDFObject* kids_entry = dict_get(*dict, "Kids");
      if (kids_entry == nullptr) continue;
      // A direct /Kids array lives inside the node's dictionary, so the node itself must be held;
      // for a referenced one the resolved array object takes its place.
      PDFObjectPtr holder = obj;
      const PDFArray* kids = kids_entry->array_if();
      if (kids_entry->is_ref()) {
        auto r = doc_->resolve_internal_shared(*kids_entry);
        if (!r.ok()) continue;
        holder = std::move(r).value();
        kids = holder->array_if();
      }
      if (kids == nullptr || kids->empty()) continue;
      stack_.push_back(Frame{std::move(holder), kids, 0, std::move(child_level)});
      continue;
    }
    if (*type == "Page") {
      pages_yielded_ = true;
      // The level covers the ancestors only; the page's own entries are not folded into it.
      return PageNode{objid, std::move(level), std::move(obj)};
    }
  }
  return std::nullopt;
}

std::optional<PageNode> PageWalker::next_in_fallback() {
  if (!fallback_loaded_) {
    fallback_objids_ = doc_->get_objids();
    fallback_loaded_ = true;
  }
  while (fallback_idx_ < fallback_objids_.size()) {
    const uint32_t objid = fallback_objids_[fallback_idx_++];
    auto fetched = doc_->getobj_shared(objid);
    if (!fetched.ok()) continue;
    const PDFDict* dict = (*fetched)->dict_if();
    if (dict == nullptr) continue;
    const PDFObject* t = dict_get(*dict, "Type");
    const std::string* name = t ? t->name_if() : nullptr;
    if (name == nullptr || *name != "Page") continue;
    // Must run before `fetched` is moved out below, since `dict` points into it.
    InheritedNode::Ptr level = level_from_parents(*dict);
    return PageNode{objid, std::move(level), std::move(fetched).value()};
  }
  return std::nullopt;
}

InheritedNode::Ptr PageWalker::level_from_parents(const PDFDict& page) {
  // Collect the chain upwards until a known level, a non-dictionary, a
  // repeated object or the depth limit; then build it downwards.
  std::vector<std::pair<uint32_t, PDFObjectPtr>> chain;
  std::unordered_set<uint32_t> seen;
  InheritedNode::Ptr level;
  const PDFDict* node = &page;
  while (chain.size() < kMaxParentDepth) {
    const PDFObject* parent = dict_get(*node, "Parent");
    const PDFObjRef* ref = parent ? parent->ref_if() : nullptr;
    if (ref == nullptr || !seen.insert(ref->objid).second) break;
    if (auto known = parent_levels_.find(ref->objid); known != parent_levels_.end()) {
      level = known->second;
      break;
    }
    auto fetched = doc_->getobj_shared(ref->objid);
    if (!fetched.ok() || (*fetched)->dict_if() == nullptr) break;
    chain.emplace_back(ref->objid, std::move(fetched).value());
    // Points into the object the chain entry holds, so it stays valid when the vector grows.
    node = chain.back().second->dict_if();
  }
  // The chain is stored innermost first. For a page under 5 under 2 it is [5, 2]: the level of 2
  // is built first, then 5 on top of it. Both are recorded, so a sibling page stops at 5 on its
  // first step.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    level = InheritedNode::from_dict(std::move(level), *it->second->dict_if());
    parent_levels_.emplace(it->first, level);
  }
  return level;
}

}  // namespace vostrel
