// Cycle-collector support for classes whose C++ value holds Python
// references that can lead back to the object (a stream holding its
// document, which caches the stream; a dict holding the stream that keeps
// the dict). Without it such cycles are never freed.
//
//   py::class_<PyPDFStream> cls(m, "PDFStream", doc,
//                               gc_members<PyPDFStream, &PyPDFStream::attrs, &PyPDFStream::doc>());
//
// The listed members (pybind11::object) are visited by the collector, and set
// to None when it breaks a cycle.
#pragma once

#include <pybind11/pybind11.h>

#include "lib/instance_value.h"

namespace vostrel::py_bind {

template <class T, pybind11::object T::*... Members>
pybind11::custom_type_setup gc_members() {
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
      if (T* value = constructed_value<T>(self)) {
        for (PyObject* member : {(value->*Members).ptr()...}) Py_VISIT(member);
      }
      return 0;
    };
    type->tp_clear = [](PyObject* self) -> int {
      if (T* value = constructed_value<T>(self)) ((value->*Members = pybind11::none()), ...);
      return 0;
    };
  });
}

}  // namespace vostrel::py_bind
