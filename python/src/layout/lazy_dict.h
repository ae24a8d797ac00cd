// Instance dictionaries filled when first needed. A walk over a page makes an
// object per character (and per painted path on a drawing) and most of them
// are only read through their properties, so a character's dictionary
// (seventeen entries) is filled when `__dict__` is read, an attribute is set
// or deleted, or an entry that no property serves is read; until then the
// object has none. Objects made from Python fill nothing: their value never
// has a pending dictionary.
#pragma once

#include <pybind11/pybind11.h>

#include <initializer_list>

namespace vostrel::py_bind::layout {

// Fills the instance dictionary of `obj`, an object of T's class, when its
// value still has one pending; false with a Python error set.
template <class T>
bool fill_pending_dict(PyObject* obj);

// Makes T's class fill a pending dictionary before any code can see it.
// `dict_only` names the entries that no member of the class serves.
template <class T>
void enable_lazy_dict(pybind11::handle cls, std::initializer_list<const char*> dict_only);

}  // namespace vostrel::py_bind::layout
