// The process-wide intern tables of literals and keywords: one shared Python
// object per distinct name (bytes, case-sensitive), created on first use and
// kept until the process ends; the tables are never cleared.
//
// Each table is a map behind its own poisonable mutex. The lookup and the
// store happen under the lock, but a missing object is created with the lock
// released (creating it may run finalizers that intern on this thread) and
// stored only if the name is still absent, so one name keeps one object. If
// the mutex is ever broken, calls still return a correct object, unshared.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace vostrel::py_bind::convert {

// New references to the shared _vostrel.PSLiteral / _vostrel.PSKeyword.
pybind11::object intern_psliteral(std::string name);
pybind11::object intern_pskeyword(std::string name);

// Whether `obj` is the shared object of its name (a name not interned yet
// is not). Never creates an entry.
bool is_interned_psliteral(const std::string& name, const pybind11::handle& obj);
bool is_interned_pskeyword(const std::string& name, const pybind11::handle& obj);

// The name bytes of a LIT/KWD/constructor argument: bytes and bytearray as
// they are; another sequence (not str) of integers 0..255 as those bytes;
// else the UTF-8 of a str. Anything else raises the str conversion TypeError.
std::string ps_name_to_bytes(const pybind11::handle& obj);

}  // namespace vostrel::py_bind::convert
