#include "layout/lazy_dict.h"

#include "layout/py_lt_item.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

template <class T>
PyObject* get_dict(PyObject* obj, void* closure) {
  if (!fill_pending_dict<T>(obj)) return nullptr;
  return PyObject_GenericGetDict(obj, closure);
}

template <class T>
int set_dict(PyObject* obj, PyObject* value, void* closure) {
  if (!fill_pending_dict<T>(obj)) return -1;
  return PyObject_GenericSetDict(obj, value, closure);
}

template <class T>
int set_attr(PyObject* obj, PyObject* name, PyObject* value) {
  if (!fill_pending_dict<T>(obj)) return -1;
  return PyObject_GenericSetAttr(obj, name, value);
}

// A class member standing for one dictionary entry that no property serves.
// It defines no setter, so the instance dictionary stays ahead of it: it is
// reached only while the dictionary is pending (it fills it and reads the
// entry) or when the entry was deleted (AttributeError, as without it). Read
// on the class it raises too, so `hasattr(LTChar, "text")` stays false.
struct EntryMember {
  PyObject_HEAD
  PyObject* name;
  bool (*fill)(PyObject*);
};

PyObject* entry_get(PyObject* self, PyObject* obj, PyObject* type) {
  auto* member = reinterpret_cast<EntryMember*>(self);
  if (obj == nullptr || obj == Py_None) {
    // Read on the class: it has no such attribute, as without this member.
    PyErr_Format(PyExc_AttributeError, "type object '%.100s' has no attribute '%U'",
                 type != nullptr ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "?", member->name);
    return nullptr;
  }
  if (!member->fill(obj)) return nullptr;
  PyObject* dict = PyObject_GenericGetDict(obj, nullptr);
  if (dict == nullptr) return nullptr;
  PyObject* value = PyDict_GetItemWithError(dict, member->name);
  Py_XINCREF(value);
  Py_DECREF(dict);
  if (value == nullptr && !PyErr_Occurred()) {
    PyErr_Format(PyExc_AttributeError, "'%.100s' object has no attribute '%U'", Py_TYPE(obj)->tp_name,
                 member->name);
  }
  return value;
}

void entry_dealloc(PyObject* self) {
  Py_XDECREF(reinterpret_cast<EntryMember*>(self)->name);
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// The class of those members, made once for the life of the process.
PyTypeObject* entry_type() {
  static PyTypeObject* type = [] {
    static PyType_Slot slots[] = {{Py_tp_descr_get, reinterpret_cast<void*>(&entry_get)},
                                  {Py_tp_dealloc, reinterpret_cast<void*>(&entry_dealloc)},
                                  {0, nullptr}};
    static PyType_Spec spec = {"_vostrel._DictEntry", sizeof(EntryMember), 0, Py_TPFLAGS_DEFAULT, slots};
    PyObject* t = PyType_FromSpec(&spec);
    if (t == nullptr) throw py::error_already_set();
    return reinterpret_cast<PyTypeObject*>(t);
  }();
  return type;
}

}  // namespace

template <class T>
void enable_lazy_dict(py::handle cls, std::initializer_list<const char*> dict_only) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  static PyGetSetDef getset = {"__dict__", &get_dict<T>, &set_dict<T>, nullptr, nullptr};
  py::object dict_member = py::reinterpret_steal<py::object>(PyDescr_NewGetSet(type, &getset));
  if (!dict_member) throw py::error_already_set();
  if (PyDict_SetItemString(type->tp_dict, "__dict__", dict_member.ptr()) != 0) throw py::error_already_set();
  for (const char* name : dict_only) {
    PyTypeObject* etype = entry_type();
    auto* member = PyObject_New(EntryMember, etype);
    if (member == nullptr) throw py::error_already_set();
    member->name = nullptr;
    member->fill = &fill_pending_dict<T>;
    py::object owner = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(member));
    member->name = PyUnicode_InternFromString(name);
    if (member->name == nullptr) throw py::error_already_set();
    if (PyDict_SetItemString(type->tp_dict, name, owner.ptr()) != 0) throw py::error_already_set();
  }
  type->tp_setattro = &set_attr<T>;
  PyType_Modified(type);
}

template void enable_lazy_dict<PyLTChar>(py::handle, std::initializer_list<const char*>);
template void enable_lazy_dict<PyLTAnno>(py::handle, std::initializer_list<const char*>);
template void enable_lazy_dict<PyLTTextLineHorizontal>(py::handle, std::initializer_list<const char*>);
template void enable_lazy_dict<PyLTTextLineVertical>(py::handle, std::initializer_list<const char*>);
template void enable_lazy_dict<PyLTTextBoxHorizontal>(py::handle, std::initializer_list<const char*>);
template void enable_lazy_dict<PyLTTextBoxVertical>(py::handle, std::initializer_list<const char*>);
template void enable_lazy_dict<PyLTRect>(py::handle, std::initializer_list<const char*>);
template void enable_lazy_dict<PyLTLine>(py::handle, std::initializer_list<const char*>);
template void enable_lazy_dict<PyLTCurve>(py::handle, std::initializer_list<const char*>);

}  // namespace vostrel::py_bind::layout
