/*
 * Binds the Group 4 parser so that Python can feed it data or run single coding steps, then look
 * at the line they built. The parser keeps its line, position and colour between calls, so the
 * outcome of a step depends on the steps and assignments before it. Methods mark the object as in
 * use before converting their arguments, while property setters convert first and mark it
 * afterwards.
 */
#include "codec/py_ccitt_g4_parser.h"

#include <cstdint>
#include <string>

#include "codec/bytes_from_py.h"
#include "lib/arg_convert.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::codec {

namespace {

using Pixel = CCITTG4Parser::Pixel;

PyCCITTG4Parser construct(py::object width, py::object bytealign) {
  const size_t w = to_usize(width, "width");
  const bool align = is_absent(bytealign) ? false : to_strict_bool(bytealign, "bytealign");
  return allocating([&] { return PyCCITTG4Parser{CCITTG4Parser(w, align), {}}; });
}

// The coding steps look for changes on the reference line; with none there
// is nothing to look at.
void require_reference_line(const CCITTG4Parser& parser, const char* step) {
  if (parser.refline().empty())
    throw py::value_error(std::string(step) + " needs a non-empty reference line");
}

// Fills a separate line, so an element that does not convert to Pixel raises before the parser is
// touched and its old line stays.
CCITTG4Parser::Line line_from_py(const py::handle& value) {
  CCITTG4Parser::Line line;
  for (const py::object& item : to_sequence_items(value, "value")) line.push_back(to_int<Pixel>(item, "value"));
  return line;
}

void register_methods(py::class_<PyCCITTG4Parser>& cls) {
  cls.def(
      "feedbytes",
      [](py::handle self, py::object data) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        // One exclusive use spans both the feeding and the dropping of completed lines, so no
        // other call gets in between.
        ExclusiveUse use(p.use);
        const Bytes bytes = bytes_from_py(data, "CCITTG4Parser.feedbytes");
        p.parser.feedbytes(bytes);
        // Nothing can read the completed lines of this class: drop them
        // rather than let them pile up.
        p.parser.take_completed_lines();
      },
      py::arg("data"), "feedbytes($self, data)\n--\n\n");
  cls.def(
      "_do_vertical",
      [](py::handle self, py::object dx) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        ExclusiveUse use(p.use);
        const int32_t d = to_int<int32_t>(dx, "dx");
        require_reference_line(p.parser, "_do_vertical");
        p.parser.do_vertical(d);
      },
      py::arg("dx"), "_do_vertical($self, dx)\n--\n\n");
  cls.def(
      "_do_horizontal",
      [](py::handle self, py::object n1, py::object n2) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        ExclusiveUse use(p.use);
        // Both lengths are converted before the step runs, so a bad n2 leaves the line as it was.
        const size_t a = to_usize(n1, "n1");
        const size_t b = to_usize(n2, "n2");
        p.parser.do_horizontal(a, b);
      },
      py::arg("n1"), py::arg("n2"), "_do_horizontal($self, n1, n2)\n--\n\n");
  cls.def(
      "_do_pass",
      [](py::handle self) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        ExclusiveUse use(p.use);
        require_reference_line(p.parser, "_do_pass");
        p.parser.do_pass();
      },
      "_do_pass($self)\n--\n\n");
  cls.def(
      "_reset_line",
      [](py::handle self) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        ExclusiveUse use(p.use);
        p.parser.reset_line();
      },
      "_reset_line($self)\n--\n\n");
  cls.def(
      "_get_bits",
      [](py::handle self) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        SharedUse use(p.use);
        const int64_t pos = p.parser.curpos();
        // The sign is tested first because the cast would turn -1 into a huge unsigned number. The
        // end itself is allowed: with 8 pixels in the line, 0 to 8 pass, while -1 and 9 raise
        // ValueError.
        if (pos < 0 || static_cast<uint64_t>(pos) > p.parser.curline().size())
          throw py::value_error("_get_bits needs 0 <= _curpos <= len(_curline)");
        return p.parser.get_bits();
      },
      "_get_bits($self)\n--\n\n");
}

void register_properties(py::class_<PyCCITTG4Parser>& cls) {
  def_rw_property(
      cls, "_color", py::cpp_function([](py::handle self) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        SharedUse use(p.use);
        return static_cast<int>(p.parser.color());
      }),
      py::cpp_function([](py::handle self, py::object value) {
        // A value that does not convert to Pixel raises here, before the object is marked as in
        // use, and the old colour stays.
        const Pixel c = to_int<Pixel>(value, "value");
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        ExclusiveUse use(p.use);
        p.parser.set_color(c);
      }));
  def_rw_property(
      cls, "_curpos", py::cpp_function([](py::handle self) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        SharedUse use(p.use);
        return p.parser.curpos();
      }),
      py::cpp_function([](py::handle self, py::object value) {
        // The position is not compared with the line here; _get_bits does that when called, so
        // _curpos and _curline can be assigned in either order.
        const int64_t pos = to_i64(value, "value");
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        ExclusiveUse use(p.use);
        p.parser.set_curpos(pos);
      }));
  def_rw_property(
      cls, "_curline", py::cpp_function([](py::handle self) {
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        SharedUse use(p.use);
        // The pixels are copied into a new list, so changing that list in Python does not change
        // the parser; it has to be assigned back to _curline.
        const CCITTG4Parser::Line& line = p.parser.curline();
        py::list out(line.size());
        for (size_t i = 0; i < line.size(); ++i) out[i] = py::int_(static_cast<int>(line[i]));
        return out;
      }),
      py::cpp_function([](py::handle self, py::object value) {
        CCITTG4Parser::Line line = line_from_py(value);
        PyCCITTG4Parser& p = initialized_value<PyCCITTG4Parser>(self);
        ExclusiveUse use(p.use);
        p.parser.set_curline(std::move(line));
      }));
}

}  // namespace

void register_ccitt_g4_parser(py::module_& m) {
  // Stays in force until this function returns, so it also covers the methods added by the two
  // helpers. pybind11 then puts no signature of its own before the docstrings, whose first line up
  // to the "--" marker is what Python reads as the text signature.
  py::options options;
  options.disable_function_signatures();
  py::class_<PyCCITTG4Parser> cls(m, "CCITTG4Parser", "CCITTG4Parser(width, bytealign=False)\n--\n\n");
  cls.def(py::init(&construct), py::arg("width"), py::arg("bytealign") = absent(),
          "__init__(self, width, bytealign=False)\n--\n\n");
  register_methods(cls);
  register_properties(cls);
  cls.attr("__doc__") = py::none();  // the text signature only
  add_name(m, "CCITTG4Parser", cls);
}

}  // namespace vostrel::py_bind::codec
