// A page described by the caller as plain Python data, read into the table
// finder's characters and edges: a dict with the keys "char", "line", "rect"
// and "curve", each a sequence of dicts in top-based coordinates. Objects
// that cannot be read are skipped without a report.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "arena/page_arena.h"
#include "layout/table/char_obj.h"
#include "layout/table/edge_obj.h"

namespace vostrel::py_bind::table {

struct PageObjects {
  std::vector<CharObj> chars;
  // Lines, then rectangle sides, then curve segments.
  std::vector<EdgeObj> edges;
};

// ValueError "page objects must be a dict" for anything but a dict, and
// "<key> objects must be a list/tuple" for a value that is not a sequence;
// errors of the dict lookups and item fetches propagate. Character texts are
// interned in `arena`; a character without "doctop" gets initial_doctop + top.
PageObjects read_page_objects(const pybind11::handle& objects, double initial_doctop, PageArena& arena);

}  // namespace vostrel::py_bind::table
