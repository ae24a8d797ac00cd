/*
 * Defines the Python class LAParams around the PyLAParams record and carries its values on to the
 * core. Python code fills the record through the constructor or the property setters, which check
 * types but not ranges. A function with a `laparams` argument copies the record out with
 * laparams_from_arg, and to_core_laparams then builds the core record, where a refused value
 * becomes a ValueError. A range error therefore shows up at that conversion and not when the field
 * is set.
 */
#include "params/py_laparams.h"

#include <string>

#include "lib/arg_convert.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"
#include "lib/number_format.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// The interpreter reads the text before the "--" marker as the class's text signature, so it must
// start with the class name and keep the marker and blank line.
constexpr const char* kDoc =
    "LAParams(line_overlap=0.5, char_margin=2.0, line_margin=0.5, word_margin=0.1, "
    "boxes_flow=..., detect_vertical=False, all_texts=False)\n--\n\n"
    "Layout analysis parameters.\n\n"
    "Controls how characters are grouped into lines, words, and text boxes.";

// None is a value of its own for this field and is stored as nullopt, so it is tested before the
// number conversion.
std::optional<double> boxes_flow_from(const py::handle& h, const char* name) {
  if (h.is_none()) return std::nullopt;
  return to_double(h, name);
}

std::string repr(const PyLAParams& p) {
  // A default record gives "LAParams(line_overlap=0.5, char_margin=2, line_margin=0.5,
  // word_margin=0.1, boxes_flow=Some(0.5), detect_vertical=false, all_texts=false)": the plain
  // form drops the fraction of 2.0, while the tuple form inside Some(...) would keep 1.0 as it is.
  std::string s = "LAParams(line_overlap=" + format_plain(p.line_overlap) +
                  ", char_margin=" + format_plain(p.char_margin) +
                  ", line_margin=" + format_plain(p.line_margin) +
                  ", word_margin=" + format_plain(p.word_margin) + ", boxes_flow=";
  s += p.boxes_flow ? "Some(" + format_tuple(*p.boxes_flow) + ")" : std::string("None");
  s += std::string(", detect_vertical=") + (p.detect_vertical ? "true" : "false");
  s += std::string(", all_texts=") + (p.all_texts ? "true" : "false") + ")";
  return s;
}

// The field is a template argument, so the lambdas capture nothing and each property gets its own
// pair of accessors.
template <double PyLAParams::*Field>
void def_double(py::class_<PyLAParams>& cls, const char* name) {
  def_rw_property(
      cls, name, py::cpp_function([](py::handle self) { return initialized_value<PyLAParams>(self).*Field; }),
      py::cpp_function([](py::handle self, py::object v) {
        PyLAParams& p = initialized_value<PyLAParams>(self);
        // A failed conversion throws before the assignment, so the field keeps its old value.
        p.*Field = to_double(v, "value");
      }));
}

template <bool PyLAParams::*Field>
void def_bool(py::class_<PyLAParams>& cls, const char* name) {
  def_rw_property(
      cls, name, py::cpp_function([](py::handle self) { return initialized_value<PyLAParams>(self).*Field; }),
      py::cpp_function([](py::handle self, py::object v) {
        PyLAParams& p = initialized_value<PyLAParams>(self);
        p.*Field = to_strict_bool(v, "value");
      }));
}

}  // namespace

void register_laparams(py::module_& m) {
  py::options options;
  // The docstrings here carry their own signature line, and a generated one in front would hide
  // it. The setting ends with `options` at the end of this function.
  options.disable_function_signatures();
  py::class_<PyLAParams> cls(m, "LAParams", kDoc);
  cls.def(py::init([](py::object line_overlap, py::object char_margin, py::object line_margin,
                      py::object word_margin, py::object boxes_flow, py::object detect_vertical,
                      py::object all_texts) {
            PyLAParams p;
            // An argument left out arrives as the absent() marker and keeps the default of
            // PyLAParams. The defaults in the docstrings are only text and must be kept equal to
            // those of the struct by hand.
            if (!is_absent(line_overlap)) p.line_overlap = to_double(line_overlap, "line_overlap");
            if (!is_absent(char_margin)) p.char_margin = to_double(char_margin, "char_margin");
            if (!is_absent(line_margin)) p.line_margin = to_double(line_margin, "line_margin");
            if (!is_absent(word_margin)) p.word_margin = to_double(word_margin, "word_margin");
            // Here the marker matters most: leaving boxes_flow out keeps 0.5, while passing None
            // stores nullopt.
            if (!is_absent(boxes_flow)) p.boxes_flow = boxes_flow_from(boxes_flow, "boxes_flow");
            if (!is_absent(detect_vertical))
              p.detect_vertical = to_strict_bool(detect_vertical, "detect_vertical");
            if (!is_absent(all_texts)) p.all_texts = to_strict_bool(all_texts, "all_texts");
            return p;
          }),
          py::arg("line_overlap") = absent(), py::arg("char_margin") = absent(),
          py::arg("line_margin") = absent(), py::arg("word_margin") = absent(),
          py::arg("boxes_flow") = absent(), py::arg("detect_vertical") = absent(),
          py::arg("all_texts") = absent(),
          "__init__(self, line_overlap=0.5, char_margin=2.0, line_margin=0.5, word_margin=0.1, "
          "boxes_flow=..., detect_vertical=False, all_texts=False)\n--\n\n");
  def_double<&PyLAParams::line_overlap>(cls, "line_overlap");
  def_double<&PyLAParams::char_margin>(cls, "char_margin");
  def_double<&PyLAParams::line_margin>(cls, "line_margin");
  def_double<&PyLAParams::word_margin>(cls, "word_margin");
  def_rw_property(cls, "boxes_flow", py::cpp_function([](py::handle self) -> py::object {
                    const PyLAParams& p = initialized_value<PyLAParams>(self);
                    return p.boxes_flow ? py::object(py::float_(*p.boxes_flow)) : py::none();
                  }),
                  py::cpp_function([](py::handle self, py::object v) {
                    PyLAParams& p = initialized_value<PyLAParams>(self);
                    p.boxes_flow = boxes_flow_from(v, "value");
                  }));
  def_bool<&PyLAParams::detect_vertical>(cls, "detect_vertical");
  def_bool<&PyLAParams::all_texts>(cls, "all_texts");
  cls.def("__repr__", [](py::handle self) { return repr(initialized_value<PyLAParams>(self)); });
  // A plain record: rebuilt from its fields (and a subclass's attributes).
  cls.def("__reduce__", [](py::handle self) {
    const PyLAParams& p = initialized_value<PyLAParams>(self);
    py::object boxes_flow = p.boxes_flow ? py::object(py::float_(*p.boxes_flow)) : py::none();
    // Unpickling passes these by position, so their order must stay that of the `__init__`
    // parameters above.
    py::tuple args = py::make_tuple(p.line_overlap, p.char_margin, p.line_margin, p.word_margin, boxes_flow,
                                    p.detect_vertical, p.all_texts);
    // The instance's actual type, so that an object of a Python subclass is rebuilt as that
    // subclass.
    py::object type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr())));
    // Only an instance with a `__dict__`, such as one of an ordinary Python subclass, has extra
    // attributes. They go in as a third item, which the default unpickling merges into the new
    // object's `__dict__`.
    py::object state = py::getattr(self, "__dict__", py::none());
    if (!state.is_none() && py::len(state) > 0) return py::make_tuple(type, args, state);
    return py::make_tuple(type, args);
  });
  add_name(m, "LAParams", cls);
}

std::optional<PyLAParams> laparams_from_arg(const py::handle& h, const char* name) {
  if (h.is_none()) return std::nullopt;
  // A half-made instance (__new__ without __init__) has no value to copy.
  if (const PyLAParams* p = constructed_value<PyLAParams>(h)) return *p;
  {
    // raise_arg_error works on the pending error, so the TypeError has to be set before it is
    // called.
    PyErr_SetString(PyExc_TypeError, ("'" + std::string(Py_TYPE(h.ptr())->tp_name) +
                                      "' object cannot be converted to 'LAParams'")
                                         .c_str());
    raise_arg_error(name);
  }
}

}  // namespace vostrel::py_bind

#include "layout/params/la_params.h"

namespace vostrel::py_bind {

LAParams to_core_laparams(const PyLAParams& p) {
  // The arguments go by position, and four doubles in a row would hide a swapped pair from the
  // compiler.
  auto r = LAParams::create(p.line_overlap, p.char_margin, p.line_margin, p.word_margin,
                            p.boxes_flow, p.detect_vertical, p.all_texts);
  // Any refusal by create is reported with the boxes_flow message.
  if (!r.ok()) throw py::value_error(kBoxesFlowRangeMessage);
  return std::move(r).value();
}

}  // namespace vostrel::py_bind
