// Members shared by the layout classes: the value behind `self` (refusing
// objects whose value was never made), read-only properties, the box members
// and the members of containers.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "layout/item_objects.h"
#include "layout/py_values.h"
#include "lib/instance_value.h"

namespace vostrel::py_bind::layout {

// A read-only property whose getter gets the value of T under shared use.
// `doc` null: the property has no docstring.
template <class T, class Get>
void def_getter(pybind11::handle cls, const char* name, Get get, const char* doc = nullptr) {
  pybind11::cpp_function fget([get](pybind11::handle self) -> pybind11::object {
    T& value = initialized_value<T>(self);
    SharedUse use(value.use);
    return get(value);
  });
  pybind11::object property = pybind11::module_::import("builtins").attr("property");
  pybind11::object doc_value = doc ? pybind11::object(pybind11::str(doc)) : pybind11::object(pybind11::none());
  pybind11::object prop = property(fget, pybind11::none(), pybind11::none(), doc_value);
  if (!doc) prop.attr("__doc__") = pybind11::none();
  pybind11::setattr(cls, name, prop);
}

// A method without arguments under shared use.
template <class T, class Call>
void def_reader(pybind11::class_<T>& cls, const char* name, Call call, const char* doc = nullptr) {
  cls.def(
      name,
      [call](pybind11::handle self) -> pybind11::object {
        T& value = initialized_value<T>(self);
        SharedUse use(value.use);
        return call(value);
      },
      doc ? doc : "");
}

// bbox (with `bbox_doc`, or none), x0, y0, x1, y1, width and height.
template <class T>
void def_box_members(pybind11::handle cls, const char* bbox_doc) {
  def_getter<T>(cls, "bbox", [](const T& v) -> pybind11::object { return floats_to_py(v.bbox); }, bbox_doc);
  def_getter<T>(cls, "x0", [](const T& v) -> pybind11::object { return pybind11::float_(v.bbox[0]); });
  def_getter<T>(cls, "y0", [](const T& v) -> pybind11::object { return pybind11::float_(v.bbox[1]); });
  def_getter<T>(cls, "x1", [](const T& v) -> pybind11::object { return pybind11::float_(v.bbox[2]); });
  def_getter<T>(cls, "y1", [](const T& v) -> pybind11::object { return pybind11::float_(v.bbox[3]); });
  def_getter<T>(cls, "width",
                [](const T& v) -> pybind11::object { return pybind11::float_(v.bbox[2] - v.bbox[0]); });
  def_getter<T>(cls, "height",
                [](const T& v) -> pybind11::object { return pybind11::float_(v.bbox[3] - v.bbox[1]); });
}

// len() of the items and iter() over a snapshot of them.
template <class T>
void def_container_members(pybind11::class_<T>& cls) {
  cls.def("__len__", [](pybind11::handle self) {
    T& value = initialized_value<T>(self);
    SharedUse use(value.use);
    return value.items.size();
  });
  cls.def("__iter__", [](pybind11::handle self) {
    T& value = initialized_value<T>(self);
    SharedUse use(value.use);
    return make_iterator(value.items);
  });
}

}  // namespace vostrel::py_bind::layout
