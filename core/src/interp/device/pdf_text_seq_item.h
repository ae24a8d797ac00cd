// PDFTextSeqItem: one element of a shown-text sequence: a TJ position
// adjustment (thousandths of a text-space unit) or undecoded string bytes.
#pragma once

#include <algorithm>
#include <utility>
#include <variant>

#include "model/shared_bytes.h"

namespace vostrel {

class PDFTextSeqItem {
 public:
  static PDFTextSeqItem number(double n) { return PDFTextSeqItem(n); }
  static PDFTextSeqItem bytes(Bytes b) { return PDFTextSeqItem(std::move(b)); }
  // Bytes owned elsewhere (the operand stack); valid while the owner keeps them.
  static PDFTextSeqItem view(ByteView b) { return PDFTextSeqItem(b); }

  bool is_number() const { return v_.index() == 0; }
  bool is_bytes() const { return v_.index() != 0; }
  // Only meaningful for the matching kind; the other gives 0 / an empty view.
  double as_number() const { return is_number() ? std::get<0>(v_) : 0.0; }
  ByteView as_bytes() const {
    if (const Bytes* b = std::get_if<1>(&v_)) return ByteView(*b);
    if (const ByteView* b = std::get_if<2>(&v_)) return *b;
    return ByteView();
  }

  // Owned and viewed bytes compare by content.
  bool operator==(const PDFTextSeqItem& o) const {
    if (is_number() || o.is_number()) return is_number() && o.is_number() && as_number() == o.as_number();
    const ByteView a = as_bytes();
    const ByteView b = o.as_bytes();
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  explicit PDFTextSeqItem(double n) : v_(std::in_place_index<0>, n) {}
  explicit PDFTextSeqItem(Bytes b) : v_(std::in_place_index<1>, std::move(b)) {}
  explicit PDFTextSeqItem(ByteView b) : v_(std::in_place_index<2>, b) {}

  std::variant<double, Bytes, ByteView> v_;
};

}  // namespace vostrel
