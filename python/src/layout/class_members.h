// Members shared by the layout classes: the value behind `self` (refusing
// objects whose value was never made), read-only properties, the box members
// and the members of containers.
#pragma once

#include <pybind11/pybind11.h>

#include <type_traits>
#include <utility>

#include "layout/item_objects.h"
#include "layout/py_values.h"
#include "lib/instance_value.h"

namespace vostrel::py_bind::layout {

// The exception being handled, set as the Python error the way the binding
// library's own calls set it (its translators, in its order); null result.
inline PyObject* set_error_from_current_exception() {
  try {
    throw;
  } catch (pybind11::error_already_set& e) {
    e.restore();
#ifdef __GLIBCXX__
  } catch (abi::__forced_unwind&) {
    throw;
#endif
  } catch (...) {
    namespace d = pybind11::detail;
    if (!d::apply_exception_translators(d::get_local_internals().registered_exception_translators) &&
        !d::apply_exception_translators(d::get_internals().registered_exception_translators)) {
      PyErr_SetString(PyExc_SystemError, "Exception escaped from default exception translator!");
    }
  }
  return nullptr;
}

// The value of T behind `self` given to `get`, under shared use: the body of
// every reader here.
template <class T, class Get>
pybind11::object read_value(pybind11::handle self) {
  static_assert(std::is_empty_v<Get> && std::is_default_constructible_v<Get>);
  T& value = initialized_value<T>(self);
  SharedUse use(value.use);
  return pybind11::object(Get{}(value));
}

// The binding library's function for a reader, which a call with other
// arguments than one goes to (for its checks and messages). Made by `make`
// on the first such call, under the interpreter lock: nearly every reader
// is only ever called right, and making them all at import was a tenth of
// its instructions.
template <class T, class Get>
struct GeneralReader {
  static inline PyObject* function = nullptr;
  static inline pybind11::cpp_function (*make)() = nullptr;
  // For a method: its name, class and docstring.
  static inline const char* name = nullptr;
  static inline PyObject* cls = nullptr;
  static inline const char* doc = nullptr;
};

// A reader as a plain C function, which properties and method calls reach
// directly: a walk over a page reads these millions of times, and the
// binding library's generic dispatcher costs more than the read itself.
template <class T, class Get>
PyObject* call_reader(PyObject* /*capsule*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  if (nargs != 1 || (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0)) {
    using General = GeneralReader<T, Get>;
    if (General::function == nullptr) {
      try {
        General::function = General::make().release().ptr();
      } catch (...) {
        return set_error_from_current_exception();
      }
    }
    return PyObject_Vectorcall(General::function, args, static_cast<size_t>(nargs), kwnames);
  }
  try {
    return read_value<T, Get>(args[0]).release().ptr();
  } catch (...) {
    return set_error_from_current_exception();
  }
}

// A function object of `call_reader<T, Get>`, made once and kept for the
// life of the process, as the class is. It looks like the one the binding
// library makes with `make`: same name, bound to an unnamed capsule, in
// `module` (none when null).
template <class T, class Get>
pybind11::object reader_function(const char* name, const char* doc, const char* module,
                                 pybind11::cpp_function (*make)()) {
  GeneralReader<T, Get>::make = make;
  auto* def = new PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call_reader<T, Get>)),
                              METH_FASTCALL | METH_KEYWORDS, doc};
  pybind11::object self = pybind11::reinterpret_steal<pybind11::object>(PyCapsule_New(def, nullptr, nullptr));
  if (!self) throw pybind11::error_already_set();
  pybind11::object mod = module ? pybind11::object(pybind11::str(module)) : pybind11::object();
  PyObject* f = PyCFunction_NewEx(def, self.ptr(), mod.ptr());
  if (f == nullptr) throw pybind11::error_already_set();
  return pybind11::reinterpret_steal<pybind11::object>(f);
}

// A read-only property whose getter gets the value of T under shared use.
// `doc` null: the property has no docstring. `Get` is a lambda without
// captures.
template <class T, class Get>
void def_getter(pybind11::handle cls, const char* name, Get, const char* doc = nullptr) {
  // Unnamed, as the binding library names a property's getter.
  pybind11::object fget = reader_function<T, Get>("", nullptr, nullptr, [] {
    return pybind11::cpp_function([](pybind11::handle self) { return read_value<T, Get>(self); });
  });
  // The built-in type itself: an import per property was nearly half its cost.
  pybind11::handle property(reinterpret_cast<PyObject*>(&PyProperty_Type));
  pybind11::object doc_value = doc ? pybind11::object(pybind11::str(doc)) : pybind11::object(pybind11::none());
  pybind11::object prop = property(fget, pybind11::none(), pybind11::none(), doc_value);
  if (!doc) prop.attr("__doc__") = pybind11::none();
  pybind11::setattr(cls, name, prop);
}

// A method without arguments under shared use. `name` and `doc` are static
// texts; `Call` is a lambda without captures.
template <class T, class Call>
void def_reader(pybind11::class_<T>& cls, const char* name, Call, const char* doc = nullptr) {
  using General = GeneralReader<T, Call>;
  General::name = name;
  General::cls = cls.ptr();
  General::doc = doc ? doc : "";
  pybind11::object function = reader_function<T, Call>(name, doc ? doc : "", "_vostrel", [] {
    return pybind11::cpp_function([](pybind11::handle self) { return read_value<T, Call>(self); },
                                  pybind11::name(General::name), pybind11::is_method(General::cls),
                                  General::doc);
  });
  pybind11::object method = pybind11::reinterpret_steal<pybind11::object>(PyInstanceMethod_New(function.ptr()));
  if (!method) throw pybind11::error_already_set();
  pybind11::setattr(cls, name, method);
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
