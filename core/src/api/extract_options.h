// ExtractOptions: what every extraction entry point is asked to do. Copied
// freely; the drivers take it by value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "layout/params/la_params.h"

namespace vostrel {

struct ExtractOptions {
  // Used only where a driver opens the document itself.
  std::string password;
  // 0-based page indices to keep: a filter, not an order. Absent keeps all.
  std::optional<std::vector<size_t>> page_numbers;
  // Cap on the number of selected pages; 0 for none.
  size_t maxpages = 0;
  // Passed to every resource manager, and to the object cache size when a
  // driver opens a document.
  bool caching = true;
  std::optional<LAParams> laparams;

  static ExtractOptions make_default() { return ExtractOptions{}; }

  // The layout parameters the drivers run with: the caller's, or the defaults,
  // so layout analysis always runs on the extraction roads. Not checked again.
  LAParams filled_laparams() const { return laparams ? *laparams : LAParams{}; }

  // A copy with absent layout parameters replaced by the defaults.
  ExtractOptions with_filled_laparams() const {
    ExtractOptions o = *this;
    o.laparams = filled_laparams();
    return o;
  }
};

// Object-cache size with which a driver opens a document.
constexpr size_t cache_capacity(bool caching) { return caching ? 1024 : 0; }

}  // namespace vostrel
