// LTPage and the item iterator that pages and containers hand out.
#include <optional>
#include <string>
#include <utility>

#include "layout/class_members.h"
#include "layout/layout_classes.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

// The next item's object; none at the end.
std::optional<py::object> next_object(py::handle self) {
  PyLTPageIter& it = initialized_value<PyLTPageIter>(self);
  const LTChar* c = nullptr;
  std::optional<PyLTItem> item;
  {
    ExclusiveUse use(it.use);
    if (it.index >= it.items.size()) return std::nullopt;
    const size_t i = it.index++;
    c = it.items.core_char_at(i);
    if (c == nullptr) item.emplace(it.items.at(i));
  }
  // No Python code has run since: the character's value takes its page from
  // the list as it stands, before making the object can run any.
  if (c != nullptr) return char_to_object(PyLTChar::from_core(*c, it.items.owner()));
  return item_to_object(std::move(*item));
}

py::object next_item(py::handle self) {
  std::optional<py::object> obj = next_object(self);
  if (!obj) throw py::stop_iteration();
  return std::move(*obj);
}

// The type's own next slot, which loops call: the same as __next__ without
// the binding library's dispatcher and without an exception at the end.
PyObject* iter_next(PyObject* self) {
  try {
    std::optional<py::object> obj = next_object(self);
    return obj ? obj->release().ptr() : nullptr;
  } catch (...) {
    return set_error_from_current_exception();
  }
}

void register_iterator(py::module_& m) {
  py::class_<PyLTPageIter> cls(m, "PyLTPageIter", "Iterator over LTPage items", py::is_final());
  cls.def("__iter__", [](py::handle self) {
    initialized_value<PyLTPageIter>(self);
    return py::reinterpret_borrow<py::object>(self);
  });
  cls.def("__next__", &next_item);
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  type->tp_iternext = &iter_next;
  PyType_Modified(type);
  // Reachable only as the result of iter(); the type is kept for the life of
  // the process like every other class of the module.
  py::delattr(m, "PyLTPageIter");
  cls.inc_ref();
}

}  // namespace

void register_page_class(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  register_iterator(m);
  py::class_<PyLTPage> cls(m, "LTPage", "Layout page - result of processing a PDF page.", py::is_final(),
                           py::dynamic_attr());
  def_box_members<PyLTPage>(cls, "Get bounding box as (x0, y0, x1, y1)");
  def_getter<PyLTPage>(cls, "pageid", [](const PyLTPage& p) -> py::object { return py::int_(p.pageid); },
                       "Page identifier (1-based page number)");
  def_getter<PyLTPage>(cls, "rotate", [](const PyLTPage& p) -> py::object { return py::float_(p.rotate); },
                       "Page rotation in degrees");
  cls.def("__len__", [](py::handle self) {
    PyLTPage& page = initialized_value<PyLTPage>(self);
    SharedUse use(page.use);
    return page.len();
  });
  cls.def("__iter__", [](py::handle self) {
    PyLTPage& page = initialized_value<PyLTPage>(self);
    ItemList items;
    {
      SharedUse use(page.use);
      items = page.materialize_items();
    }
    return make_iterator(std::move(items));
  });
  def_reader(cls, "__repr__", [](const PyLTPage& p) -> py::object {
    return py::str("LTPage(pageid=" + std::to_string(p.pageid) + ", bbox=" + tuple_text(p.bbox.data(), 4) + ")");
  });
  add_name(m, "LTPage", cls);
}

}  // namespace vostrel::py_bind::layout
