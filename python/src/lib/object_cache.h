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

#include "lib/instance_value.h"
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
pybind11::custom_type_setup gc_cached_objects() {
  return pybind11::custom_type_setup([](PyHeapTypeObject* heap_type) {
    PyTypeObject* type = &heap_type->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_dealloc = [](PyObject* self) {
      PyObject_GC_UnTrack(self);
      pybind11::detail::pybind11_object_dealloc(self);
    };
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
      Py_VISIT(Py_TYPE(self));
      if (T* value = constructed_value<T>(self)) {
        for (PyObject* member : {(value->*Caches).peek()...}) Py_VISIT(member);
      }
      return 0;
    };
    type->tp_clear = [](PyObject* self) -> int {
      if (T* value = constructed_value<T>(self)) ((value->*Caches).clear(), ...);
      return 0;
    };
  });
}

}  // namespace vostrel::py_bind
