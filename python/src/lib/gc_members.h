// Cycle-collector support for classes whose C++ value holds Python
// references that can lead back to the object (a stream holding its
// document, which caches the stream; a dict holding the stream that keeps
// the dict). Without it such cycles are never freed.
//
//   py::class_<PyPDFStream> cls(m, "PDFStream", doc,
//                               gc_members<PyPDFStream, &PyPDFStream::attrs, &PyPDFStream::doc>());
//
// The listed members (pybind11::object) are visited by the collector, and set
// to None when it breaks a cycle. gc_type_setup takes any list of references
// (lib/object_cache.h lists its caches that way).
#pragma once

#include <pybind11/pybind11.h>

#include "lib/instance_value.h"

namespace vostrel::py_bind {

// `Refs` lists the references of a T: static void visit(T&, F) calls
// F(PyObject*) for each (null allowed), static void clear(T&) drops them.
template <class T, class Refs>
pybind11::custom_type_setup gc_type_setup() {
  return pybind11::custom_type_setup([](PyHeapTypeObject* heap_type) {
    PyTypeObject* type = &heap_type->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    // Untracked before the value is destroyed, so that a collection run by
    // the destruction never visits a half-destroyed value.
    type->tp_dealloc = [](PyObject* self) {
      PyObject_GC_UnTrack(self);
      pybind11::detail::pybind11_object_dealloc(self);
    };
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
      Py_VISIT(Py_TYPE(self));
      int result = 0;
      if (T* value = constructed_value<T>(self)) {
        Refs::visit(*value, [&](PyObject* member) {
          if (result == 0 && member != nullptr) result = visit(member, arg);
        });
      }
      return result;
    };
    type->tp_clear = [](PyObject* self) -> int {
      if (T* value = constructed_value<T>(self)) Refs::clear(*value);
      return 0;
    };
  });
}

template <class T, pybind11::object T::*... Members>
struct ObjectMembers {
  template <class F>
  static void visit(T& value, F&& f) {
    (f((value.*Members).ptr()), ...);
  }
  static void clear(T& value) { ((value.*Members = pybind11::none()), ...); }
};

template <class T, pybind11::object T::*... Members>
pybind11::custom_type_setup gc_members() {
  return gc_type_setup<T, ObjectMembers<T, Members...>>();
}

}  // namespace vostrel::py_bind
