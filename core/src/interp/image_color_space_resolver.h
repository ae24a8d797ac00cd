// ImageColorSpaceResolver: an image's /ColorSpace value (a name, a resource
// name, a reference or an array) resolved into an ImageColorSpace for image
// export. References and nested spaces are followed a bounded number of
// steps, so reference cycles end; anything unknown gives an unknown space.
#pragma once

#include <cstddef>

#include "model/image_color_space.h"
#include "model/pdf_object.h"

namespace vostrel {

class PDFDocument;

// References followed and spaces nested, together, before a colour space
// counts as unknown.
constexpr size_t kMaxColorSpaceSteps = 16;
// The most components a space may have (DeviceN's limit).
constexpr uint32_t kMaxColorComponents = 32;

class ImageColorSpaceResolver {
 public:
  // `resources` is the resource dictionary in force (its /ColorSpace entry
  // names spaces); `doc` may be null, and references then stay unknown.
  ImageColorSpaceResolver(const PDFDocument* doc, const PDFDict& resources) : doc_(doc), resources_(resources) {}

  ImageColorSpace resolve(const PDFObject* cs) const;

 private:
  ImageColorSpace resolve_at(const PDFObject* cs, size_t& steps) const;
  ImageColorSpace resolve_array(const PDFArray& a, size_t& steps) const;
  ImageColorSpace resolve_indexed(const PDFArray& a, size_t& steps) const;
  // The object a reference leads to, counting a step; null when unknown.
  PDFObjectPtr follow(const PDFObject* obj, size_t& steps) const;

  const PDFDocument* doc_;
  const PDFDict& resources_;
};

}  // namespace vostrel
