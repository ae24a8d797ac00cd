// _vostrel.NumberTree: walks a PDF number tree given as Python objects
// (dicts with str keys, lists, and reference-like objects that have `objid`
// and `resolve()`, such as the companion references the document getters
// make). Nothing is cached: every use walks the tree again.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyNumberTree {
  pybind11::object obj;  // the root, as given
  UseCounter use;
};

namespace document {

// Calls resolve() on reference-like objects up to this many times in a row;
// a chain still going after that resolves to None.
constexpr size_t kMaxResolveSteps = 256;
// Entries collected by one walk: nodes may share one Nums array, and a
// small document must not fill memory through such sharing.
constexpr size_t kMaxNumberTreeEntries = size_t{1} << 20;

// Whether `obj` has both `objid` and `resolve`; an error of the lookup
// other than AttributeError is raised.
bool is_pdf_obj_ref(pybind11::handle obj);
// `obj` after following resolve() while it is reference-like; None when a
// resolve() raises (the error is discarded) or the chain does not end.
pybind11::object resolve_pdf_obj(pybind11::handle obj);
// The (key, value) entries of the tree under `root`, depth first: a node's
// own Nums pairs, then those of its kids in order. Nodes reached by a
// reference already entered (by objid), and plain dicts already entered (by
// identity), are skipped, so cyclic trees end.
std::vector<std::pair<int64_t, pybind11::object>> number_tree_entries(pybind11::handle root);

// The class NumberTree.
void register_number_tree(pybind11::module_& m);

}  // namespace document

}  // namespace vostrel::py_bind
