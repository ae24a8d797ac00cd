/*
 * Looks up one decode parameter and folds each way of not finding an integer into the same empty
 * result.
 */
#include "image/filter_spec.h"

namespace vostrel {

std::optional<int64_t> FilterSpec::int_param(std::string_view key) const {
  if (!params) return std::nullopt;
  const PDFObject* v = dict_get(*params, key);
  if (v == nullptr) return std::nullopt;
  if (const int64_t* i = v->int_if()) return *i;
  return std::nullopt;
}

}  // namespace vostrel
