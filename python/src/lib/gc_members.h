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

namespace gc_detail {

// Marks the type as collected and installs the hooks; the value's own
// traverse and clear run only once its __init__ has run.
template <class T, int (*Traverse)(T&, visitproc, void*), void (*Clear)(T&)>
void install(PyHeapTypeObject* heap_type) {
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
    if (T* value = constructed_value<T>(self)) return Traverse(*value, visit, arg);
    return 0;
  };
  type->tp_clear = [](PyObject* self) -> int {
    if (T* value = constructed_value<T>(self)) Clear(*value);
    return 0;
  };
}

template <class T, pybind11::object T::*... Members>
int traverse_members(T& value, visitproc visit, void* arg) {
  for (PyObject* member : {(value.*Members).ptr()...}) Py_VISIT(member);
  return 0;
}

template <class T, pybind11::object T::*... Members>
void clear_members(T& value) {
  ((value.*Members = pybind11::none()), ...);
}

template <class T>
int traverse_value(T& value, visitproc visit, void* arg) {
  return value.traverse(visit, arg);
}

template <class T>
void clear_value(T& value) {
  value.clear();
}

}  // namespace gc_detail

template <class T, pybind11::object T::*... Members>
pybind11::custom_type_setup gc_members() {
  return pybind11::custom_type_setup(
      &gc_detail::install<T, &gc_detail::traverse_members<T, Members...>,
                          &gc_detail::clear_members<T, Members...>>);
}

// For values that hold their references in containers: T has
//   int traverse(visitproc visit, void* arg);  // Py_VISIT over what it holds
//   void clear();                              // drops what it holds
template <class T>
pybind11::custom_type_setup gc_hooks() {
  return pybind11::custom_type_setup(
      &gc_detail::install<T, &gc_detail::traverse_value<T>, &gc_detail::clear_value<T>>);
}

}  // namespace vostrel::py_bind
