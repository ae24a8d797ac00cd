/*
 * Reads a width array into a map from CID to width. Numbers collect in a pending list until either
 * a third one completes a range or an array supplies widths for consecutive CIDs. So 1 [500 600]
 * 10 12 700 gives 500 to CID 1, 600 to CID 2 and 700 to CIDs 10 to 12.
 */
#include "font/widths.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vostrel {

std::optional<double> pdf_object_to_f64(const PDFObject& obj) {
  if (const int64_t* i = obj.int_if()) return static_cast<double>(*i);
  if (const double* d = obj.real_if()) return *d;
  return std::nullopt;
}

uint32_t cid_of_number(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  // Converting a double outside the target's range is undefined in C++, so large values are caught
  // before the cast.
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

std::unordered_map<uint32_t, double> get_widths(const PDFArray& seq, const ObjectResolver* resolver) {
  std::unordered_map<uint32_t, double> widths;
  std::vector<double> pending;
  size_t budget = kMaxWidthRangeEntries;
  for (const PDFObject& item : seq) {
    const PDFObject* el = &item;
    // Owns the resolved object while el points into it.
    PDFObjectPtr keep;
    if (item.is_ref()) {
      if (resolver && *resolver) keep = (*resolver)(*item.ref_if());
      el = keep.get();
      if (!el) continue;  // unresolved: counts as null
    }
    if (auto num = pdf_object_to_f64(*el)) {
      pending.push_back(*num);
      if (pending.size() == 3) {
        // CIDs stop at 0xFFFF: a range reaching past it adds only that far.
        const uint64_t first = cid_of_number(pending[0]);
        const uint64_t last = std::min<uint64_t>(cid_of_number(pending[1]), kMaxCid);
        const double w = pending[2];
        // The budget is shared by all ranges of the array; a reversed range adds nothing.
        for (uint64_t cid = first; cid <= last && budget > 0; ++cid, --budget)
          widths.insert_or_assign(static_cast<uint32_t>(cid), w);
        pending.clear();
      }
    } else if (const PDFArray* arr = el->array_if()) {
      if (pending.empty()) continue;
      const uint32_t start = cid_of_number(pending.back());
      for (size_t i = 0; i < arr->size(); ++i) {
        PDFObjectPtr keep_w;
        const PDFObject* w = &(*arr)[i];
        if (w->is_ref() && resolver && *resolver) {
          keep_w = (*resolver)(*w->ref_if());
          w = keep_w.get();
        }
        if (!w) continue;
        // A non-numeric item is skipped but still uses up its CID, so later widths stay aligned.
        if (auto v = pdf_object_to_f64(*w)) widths.insert_or_assign(static_cast<uint32_t>(start + i), *v);
      }
      pending.clear();
    }
  }
  return widths;
}

}  // namespace vostrel
