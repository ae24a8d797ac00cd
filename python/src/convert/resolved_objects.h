// ResolvedObjects: the objects of one document converted with references
// resolved, kept by object number and shared by every conversion handed the
// store (the attrs of the document's pages). Each page's dictionary leads
// through /Parent and /Kids to the whole page tree; with the store the tree
// is converted once for the document instead of once per page.
//
// An object is kept in two views: as an element of a /Kids array (a kid,
// whose /Parent is left out: it is the node that lists it) and as reached
// any other way. Two tables per view: `rootless` holds objects whose
// conversion began with nothing else being converted, so nothing in them was
// cut short for an enclosing object; `any` holds every finished conversion.
// A top-level reference takes only a rootless object, a nested one either.
// Stored objects are finished before they are stored and point only at
// objects stored before them, so no Python cycle forms. The lock is held
// only for a lookup or an insertion, never while Python code runs.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <unordered_map>

#include "lib/poisonable_mutex.h"

namespace vostrel::py_bind::convert {

class ResolvedObjects {
 public:
  // The stored view of `objid` (from the rootless table when `rootless`);
  // an empty handle when there is none.
  pybind11::object find(uint32_t objid, bool kid, bool rootless);
  // Stores `value` as that view unless one is already there, and returns
  // the stored one: a conversion that ran twice (another thread got there
  // first) still hands out one object.
  pybind11::object store(uint32_t objid, bool kid, bool rootless, pybind11::object value);

  // For the cycle collector.
  template <class F>
  void visit(F&& f) {
    auto tables = tables_.lock();
    for (const auto& [objid, value] : tables->rootless) f(value.ptr());
    for (const auto& [objid, value] : tables->any) f(value.ptr());
  }
  void clear();

 private:
  struct Tables {
    // By object number and view (kid_key).
    std::unordered_map<uint64_t, pybind11::object> rootless;
    std::unordered_map<uint64_t, pybind11::object> any;
  };
  static uint64_t kid_key(uint32_t objid, bool kid) { return uint64_t{objid} << 1 | (kid ? 1 : 0); }
  PoisonableMutex<Tables> tables_;
};

}  // namespace vostrel::py_bind::convert
