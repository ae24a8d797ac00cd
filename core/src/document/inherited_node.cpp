/*
 * Builds one level of a parent chain from a dictionary and answers lookups by walking the chain
 * upwards. A level stores just the entries found in its own dictionary, so the nearest value wins
 * and nothing is copied down until apply_to fills a destination.
 */
#include "document/inherited_node.h"

namespace vostrel {

InheritedNode::Ptr InheritedNode::from_dict(Ptr parent, const PDFDict& dict) {
  auto node = std::make_shared<InheritedNode>();
  node->parent_ = std::move(parent);
  auto copy = [&](std::string_view key, std::optional<PDFObject>& field) {
    if (const PDFObject* v = dict_get(dict, key)) field = *v;
  };
  copy("Resources", node->resources_);
  copy("MediaBox", node->mediabox_);
  copy("CropBox", node->cropbox_);
  copy("Rotate", node->rotate_);
  return node;
}

InheritedNode::~InheritedNode() {
  Ptr p = std::move(parent_);
  // While we hold the last handle, detach the next level before dropping
  // this one, so each destructor sees no parent.
  while (p && p.use_count() == 1) {
    // from_dict creates nodes as non-const objects, so casting away the const of the handle is
    // allowed for them. A use count of 1 means no other handle shares the level being changed.
    Ptr next = std::move(const_cast<InheritedNode&>(*p).parent_);
    p = std::move(next);
  }
}

// The result points into the node that holds the value, so it must not outlive that node.
const PDFObject* InheritedNode::resolve(Field field) const {
  for (const InheritedNode* n = this; n != nullptr; n = n->parent_.get())
    if ((n->*field).has_value()) return &*(n->*field);
  return nullptr;
}

const PDFObject* InheritedNode::resolve_resources() const { return resolve(&InheritedNode::resources_); }
const PDFObject* InheritedNode::resolve_mediabox() const { return resolve(&InheritedNode::mediabox_); }
const PDFObject* InheritedNode::resolve_cropbox() const { return resolve(&InheritedNode::cropbox_); }
const PDFObject* InheritedNode::resolve_rotate() const { return resolve(&InheritedNode::rotate_); }

void InheritedNode::apply_to(PDFDict& dest) const {
  struct Key {
    const char* name;
    Field field;
  };
  static constexpr Key kKeys[] = {{"Resources", &InheritedNode::resources_},
                                  {"MediaBox", &InheritedNode::mediabox_},
                                  {"CropBox", &InheritedNode::cropbox_},
                                  {"Rotate", &InheritedNode::rotate_}};
  for (const Key& k : kKeys) {
    if (dest.find(std::string_view(k.name)) != dest.end()) continue;
    // An attribute that no level sets stays absent from `dest`.
    if (const PDFObject* v = resolve(k.field)) dest.emplace(k.name, *v);
  }
}

}  // namespace vostrel
