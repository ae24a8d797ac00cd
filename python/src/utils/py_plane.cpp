#include "utils/py_plane.h"

#include <string>
#include <utility>
#include <vector>

#include "lib/arg_convert.h"
#include "lib/gc_members.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::utils {

namespace {

// A tuple of four numbers, or nothing (no error pending).
std::optional<Box4> box_tuple(PyObject* value) {
  if (!PyTuple_Check(value) || PyTuple_GET_SIZE(value) != 4) return std::nullopt;
  Box4 box{};
  for (Py_ssize_t i = 0; i < 4; ++i) {
    const std::optional<double> v = as_f64(PyTuple_GET_ITEM(value, i));
    if (!v) return std::nullopt;
    box[static_cast<size_t>(i)] = *v;
  }
  return box;
}

// The box of `obj`: its `bbox` when that is a tuple of four numbers (any
// error reading it is passed over), else its x0, y0, x1, y1 attributes, whose
// errors are raised as they come.
PyPlaneItem item_from_py(const py::handle& obj) {
  PyPlaneItem item;
  item.obj = py::reinterpret_borrow<py::object>(obj);
  item.ptr = reinterpret_cast<uintptr_t>(obj.ptr());
  PyObject* bbox = PyObject_GetAttrString(obj.ptr(), "bbox");
  std::optional<Box4> box;
  if (bbox != nullptr) {
    box = box_tuple(bbox);
    Py_DECREF(bbox);
  } else {
    PyErr_Clear();
  }
  if (box) {
    item.bbox = *box;
    return item;
  }
  static constexpr const char* kCorners[] = {"x0", "y0", "x1", "y1"};
  for (size_t i = 0; i < 4; ++i) {
    py::object value = py::reinterpret_steal<py::object>(PyObject_GetAttrString(obj.ptr(), kCorners[i]));
    if (!value) throw py::error_already_set();
    item.bbox[i] = PyFloat_AsDouble(value.ptr());
    if (item.bbox[i] == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  }
  return item;
}

// A list, a tuple or a collections.abc.Sequence (str and bytes included).
bool is_sequence(const py::handle& objs) {
  if (PyList_Check(objs.ptr()) || PyTuple_Check(objs.ptr())) return true;
  static PyObject* sequence_abc = [] {
    return py::object(py::module_::import("collections.abc").attr("Sequence")).release().ptr();
  }();
  const int r = PyObject_IsInstance(objs.ptr(), sequence_abc);
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

py::list find_objects(const PyPlane& plane, const Box4& area) {
  const std::vector<const PyPlaneItem*> hits = plane.inner.find(area);
  py::list out(hits.size());
  for (size_t i = 0; i < hits.size(); ++i) out[i] = hits[i]->obj;
  return out;
}

PyPlane construct(py::object bbox, py::object gridsize) {
  const Box4 box = to_double_tuple<4>(bbox, "bbox");
  const int32_t grid = is_absent(gridsize) ? 50 : to_int<int32_t>(gridsize, "gridsize");
  return PyPlane{Plane<PyPlaneItem>(box, grid), box, {}};
}

void add(py::handle self, py::object obj) {
  PyPlane& plane = initialized_value<PyPlane>(self);
  ExclusiveUse use(plane.use);
  plane.inner.add(item_from_py(obj));
}

void extend(py::handle self, py::object objs) {
  PyPlane& plane = initialized_value<PyPlane>(self);
  ExclusiveUse use(plane.use);
  if (!is_sequence(objs)) {
    throw py::type_error(std::string("'") + Py_TYPE(objs.ptr())->tp_name +
                         "' object cannot be converted to 'Sequence'");
  }
  const Py_ssize_t n = PySequence_Size(objs.ptr());
  if (n < 0) throw py::error_already_set();
  // Every element converts before any is added.
  std::vector<PyPlaneItem> items;
  items.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object obj = py::reinterpret_steal<py::object>(PySequence_GetItem(objs.ptr(), i));
    if (!obj) throw py::error_already_set();
    items.push_back(item_from_py(obj));
  }
  plane.inner.extend(std::move(items));
}

bool remove(py::handle self, py::object obj) {
  PyPlane& plane = initialized_value<PyPlane>(self);
  ExclusiveUse use(plane.use);
  PyPlaneItem probe;
  probe.ptr = reinterpret_cast<uintptr_t>(obj.ptr());
  return plane.inner.remove(probe);
}

py::list find(py::handle self, py::object bbox) {
  PyPlane& plane = initialized_value<PyPlane>(self);
  SharedUse use(plane.use);
  return find_objects(plane, to_double_tuple<4>(bbox, "bbox"));
}

size_t length(py::handle self) {
  PyPlane& plane = initialized_value<PyPlane>(self);
  SharedUse use(plane.use);
  return plane.inner.find(plane.bbox).size();
}

PyPlaneIter iterate(py::handle self) {
  PyPlane& plane = initialized_value<PyPlane>(self);
  SharedUse use(plane.use);
  return PyPlaneIter{find_objects(plane, plane.bbox), 0, {}};
}

py::object next_item(py::handle self) {
  PyPlaneIter& it = initialized_value<PyPlaneIter>(self);
  ExclusiveUse use(it.use);
  const auto n = static_cast<size_t>(PyList_GET_SIZE(it.items.ptr()));
  if (it.index >= n) throw py::stop_iteration();
  return py::reinterpret_borrow<py::object>(PyList_GET_ITEM(it.items.ptr(), it.index++));
}

// The collector sees every object the plane holds, removed ones included,
// and breaks a cycle by emptying the plane.
struct PlaneRefs {
  template <class F>
  static void visit(PyPlane& plane, F&& f) {
    for (size_t id = 0; id < plane.inner.item_count(); ++id) f(plane.inner.item(id).obj.ptr());
  }
  static void clear(PyPlane& plane) {
    if (!plane.use.can_write()) return;
    // Emptied first, released after: releasing may run code that looks at
    // the plane.
    Plane<PyPlaneItem> old = std::move(plane.inner);
    plane.inner = Plane<PyPlaneItem>();
  }
};

void register_iterator(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PyPlaneIter> cls(m, "PyPlaneIter", gc_members<PyPlaneIter, &PyPlaneIter::items>());
  cls.def("__iter__", [](py::handle self) {
    initialized_value<PyPlaneIter>(self);
    return py::reinterpret_borrow<py::object>(self);
  });
  cls.def("__next__", &next_item);
  // Reached only through iter() on a plane. No module attribute holds the
  // type, so it is kept here for the life of the process.
  cls.inc_ref();
  py::delattr(m, "PyPlaneIter");
}

}  // namespace

void register_plane(py::module_& m) {
  register_iterator(m);
  py::options options;
  options.disable_function_signatures();
  py::class_<PyPlane> cls(m, "Plane", "Plane(bbox, gridsize=50)\n--\n\n", gc_type_setup<PyPlane, PlaneRefs>());
  cls.def(py::init(&construct), py::arg("bbox"), py::arg("gridsize") = absent(),
          "__init__(self, bbox, gridsize=50)\n--\n\n");
  cls.def("add", &add, py::arg("obj"), "add($self, obj)\n--\n\n");
  cls.def("extend", &extend, py::arg("objs"), "extend($self, objs)\n--\n\n");
  cls.def("remove", &remove, py::arg("obj"), "remove($self, obj)\n--\n\n");
  cls.def("find", &find, py::arg("bbox"), "find($self, bbox)\n--\n\n");
  cls.def("__len__", &length);
  cls.def("__iter__", &iterate);
  cls.attr("__doc__") = py::none();  // the text signature only
  add_name(m, "Plane", cls);
}

}  // namespace vostrel::py_bind::utils
