#include "lib/module_function.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "lib/argument_errors.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// A built-in function is called with its module as `self`, so each one needs
// a C entry point of its own to know which function it is: a fixed pool of
// entry points, each forwarding to the callable of its slot.
constexpr size_t kMaxModuleFunctions = 256;

struct Slot {
  std::string name;
  std::string doc;  // "signature\n--\n\ndoc": the interpreter splits it
  PyMethodDef def{};
  PyObject* impl = nullptr;  // kept for the life of the process
};

std::array<Slot, kMaxModuleFunctions> slots;
size_t slots_used = 0;

template <size_t I>
PyObject* forward(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return PyObject_Vectorcall(slots[I].impl, args, static_cast<size_t>(nargs), kwnames);
}

using Entry = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

template <size_t... I>
constexpr std::array<Entry, sizeof...(I)> make_entries(std::index_sequence<I...>) {
  return {&forward<I>...};
}

constexpr std::array<Entry, kMaxModuleFunctions> entries =
    make_entries(std::make_index_sequence<kMaxModuleFunctions>());

// The slot of `name`: the one it had before (a failed import registers
// again), or a new one.
Slot& slot_for(const char* name) {
  for (size_t i = 0; i < slots_used; ++i)
    if (slots[i].name == name) return slots[i];
  if (slots_used == kMaxModuleFunctions) throw std::logic_error("too many module functions");
  Slot& s = slots[slots_used];
  s.def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entries[slots_used]));
  ++slots_used;
  return s;
}

}  // namespace

py::object make_module_function(py::module_& m, const char* name, py::object impl, const char* signature,
                                const char* doc) {
  const size_t n = std::strlen(name);
  if (std::strncmp(signature, name, n) != 0 || signature[n] != '(')
    throw std::logic_error(std::string("the signature of ") + name + " must start with \"" + name + "(\"");
  Slot& s = slot_for(name);
  s.name = name;
  s.doc = std::string(signature) + "\n--\n\n" + doc;
  s.def.ml_name = s.name.c_str();
  s.def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
  s.def.ml_doc = s.doc.c_str();
  guard_function(impl, name, signature, 0);
  Py_XSETREF(s.impl, impl.release().ptr());
  py::object module_name = m.attr("__name__");
  PyObject* fn = PyCFunction_NewEx(&s.def, m.ptr(), module_name.ptr());
  if (fn == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(fn);
}

}  // namespace vostrel::py_bind
