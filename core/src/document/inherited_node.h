// InheritedNode: one level of the page tree's inheritable attributes
// (Resources, MediaBox, CropBox, Rotate), shared by every level and page
// below it. Values are copies as stored: references are not followed.
#pragma once

#include <memory>
#include <optional>

#include "model/pdf_object.h"

namespace vostrel {

class InheritedNode {
 public:
  using Ptr = std::shared_ptr<const InheritedNode>;

  static Ptr from_dict(Ptr parent, const PDFDict& dict);

  // The nearest value on the chain: this level's, else an ancestor's.
  const PDFObject* resolve_resources() const;
  const PDFObject* resolve_mediabox() const;
  const PDFObject* resolve_cropbox() const;
  const PDFObject* resolve_rotate() const;

  // Fills the inheritable entries that `dest` lacks (an entry of any type,
  // null included, counts as present).
  void apply_to(PDFDict& dest) const;

  const Ptr& parent() const { return parent_; }
  const std::optional<PDFObject>& resources() const { return resources_; }
  const std::optional<PDFObject>& mediabox() const { return mediabox_; }
  const std::optional<PDFObject>& cropbox() const { return cropbox_; }
  const std::optional<PDFObject>& rotate() const { return rotate_; }

  InheritedNode() = default;
  // Releases a long parent chain without one nested destructor per level.
  ~InheritedNode();
  InheritedNode(const InheritedNode&) = delete;
  InheritedNode& operator=(const InheritedNode&) = delete;

 private:
  using Field = std::optional<PDFObject> InheritedNode::*;
  const PDFObject* resolve(Field field) const;

  Ptr parent_;
  std::optional<PDFObject> resources_;
  std::optional<PDFObject> mediabox_;
  std::optional<PDFObject> cropbox_;
  std::optional<PDFObject> rotate_;
};

}  // namespace vostrel
