#include "document/page_walker.h"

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
  const PDFObjRef* root = pages ? pages->ref_if() : nullptr;
  if (root != nullptr) {
    // The catalog's own inheritable entries are the outermost defaults.
    stack_.emplace_back(root->objid, InheritedNode::from_dict(nullptr, doc.catalog()));
  } else {
    fallback_mode_ = true;
  }
}

std::optional<PageNode> PageWalker::next() {
  if (!fallback_mode_) {
    if (auto node = next_in_tree()) return node;
    if (pages_yielded_) return std::nullopt;
    fallback_mode_ = true;
  }
  return next_in_fallback();
}

std::optional<PageNode> PageWalker::next_in_tree() {
  while (!stack_.empty()) {
    auto [objid, level] = std::move(stack_.back());
    stack_.pop_back();
    if (!visited_.insert(objid).second) continue;
    auto fetched = doc_->getobj_shared(objid);
    if (!fetched.ok()) continue;
    PDFObjectPtr obj = std::move(fetched).value();
    const PDFDict* dict = obj->dict_if();
    if (dict == nullptr) continue;
    const std::string* type = node_type(*dict);
    if (type == nullptr) continue;
    if (*type == "Pages") {
      InheritedNode::Ptr child_level = InheritedNode::from_dict(level, *dict);
      const PDFObject* kids_entry = dict_get(*dict, "Kids");
      if (kids_entry == nullptr) continue;
      PDFObjectPtr kids_holder;
      const PDFArray* kids = kids_entry->array_if();
      if (kids_entry->is_ref()) {
        auto r = doc_->resolve_internal_shared(*kids_entry);
        if (!r.ok()) continue;
        kids_holder = std::move(r).value();
        kids = kids_holder->array_if();
      }
      if (kids == nullptr) continue;
      // Last kid pushed first, so the first kid is on top.
      for (size_t i = kids->size(); i-- > 0;) {
        const PDFObject& kid = (*kids)[i];
        if (const PDFObjRef* r = kid.ref_if())
          stack_.emplace_back(r->objid, child_level);
        else if (const int64_t* n = kid.int_if())
          stack_.emplace_back(static_cast<uint32_t>(*n), child_level);
      }
      continue;
    }
    if (*type == "Page") {
      pages_yielded_ = true;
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
    return PageNode{objid, nullptr, std::move(fetched).value()};
  }
  return std::nullopt;
}

}  // namespace vostrel
