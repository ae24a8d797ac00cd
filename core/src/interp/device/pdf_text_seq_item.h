// PDFTextSeqItem: one element of a shown-text sequence: a TJ position
// adjustment (thousandths of a text-space unit) or undecoded string bytes.
#pragma once

#include <utility>
#include <variant>

#include "model/shared_bytes.h"

namespace vostrel {

class PDFTextSeqItem {
 public:
  static PDFTextSeqItem number(double n) { return PDFTextSeqItem(n); }
  static PDFTextSeqItem bytes(Bytes b) { return PDFTextSeqItem(std::move(b)); }

  bool is_number() const { return v_.index() == 0; }
  bool is_bytes() const { return v_.index() == 1; }
  // Only meaningful for the matching kind; the other gives 0 / an empty view.
  double as_number() const { return is_number() ? std::get<0>(v_) : 0.0; }
  ByteView as_bytes() const {
    return is_bytes() ? ByteView(std::get<1>(v_)) : ByteView();
  }

  bool operator==(const PDFTextSeqItem&) const = default;

 private:
  explicit PDFTextSeqItem(double n) : v_(std::in_place_index<0>, n) {}
  explicit PDFTextSeqItem(Bytes b) : v_(std::in_place_index<1>, std::move(b)) {}

  std::variant<double, Bytes> v_;
};

}  // namespace vostrel
