// A Python object that a member builds on first use and hands out again on
// every later read (the same object, so changes a caller makes to it stay).
//
//   struct PyCMap {
//     CachedObject attrs_cache;
//   };
//   return self.attrs_cache.get_or_build([&] { return build_attrs(self); });
//
// The builder runs outside the mutex: building Python objects can start the
// cycle collector, whose finalizers may run any Python code, read the same
// member on this thread again or let another thread run. When two builds
// race, the first one stored wins and the other is dropped, so every reader
// gets the same object. A builder that raises leaves the cache empty.
//
// Classes holding caches join the cycle collector with gc_cached_objects
// (a caller may store the object itself in the dict it got back).
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "lib/gc_members.h"
#include "lib/poisonable_mutex.h"

namespace vostrel::py_bind {

class CachedObject {
 public:
  CachedObject() = default;
  CachedObject(const CachedObject&) = delete;
  CachedObject& operator=(const CachedObject&) = delete;

  template <class Build>
  pybind11::object get_or_build(Build&& build) {
    {
      auto cell = cell_.lock();
      if (!cell.broken() && *cell) return *cell;
    }
    pybind11::object built = build();
    auto cell = cell_.lock();
    if (cell.broken()) return built;
    if (!*cell) *cell = built;
    return *cell;
  }

  // For tp_traverse: the held object, or null. The mutex is never held while
  // Python code can run, so the collector never finds it taken.
  PyObject* peek() {
    auto cell = cell_.lock();
    return cell->ptr();
  }

  // For tp_clear: empties the cache; the object is released after unlocking.
  void clear() {
    pybind11::object dropped;
    {
      auto cell = cell_.lock();
      dropped = std::move(*cell);
    }
  }

 private:
  PoisonableMutex<pybind11::object> cell_;
};

template <class T, CachedObject T::*... Caches>
struct CachedMembers {
  template <class F>
  static void visit(T& value, F&& f) {
    (f((value.*Caches).peek()), ...);
  }
  static void clear(T& value) { ((value.*Caches).clear(), ...); }
};

template <class T, CachedObject T::*... Caches>
pybind11::custom_type_setup gc_cached_objects() {
  return gc_type_setup<T, CachedMembers<T, Caches...>>();
}

}  // namespace vostrel::py_bind
