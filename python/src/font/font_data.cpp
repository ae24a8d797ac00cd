/*
 * Turns the core's font tables and parsers into plain Python values and registers them on the
 * extension module. A wrapper converts its Python arguments to core types, runs one core lookup,
 * and copies the answer into a new dict, list or str. Arguments that cannot be used raise a Python
 * error, except in a Differences list, where unreadable items are dropped. The two register
 * functions at the end are what the rest of the extension calls; the wrappers stay private to this
 * translation unit.
 */
#include "font/font_data.h"

#include <string>
#include <vector>

#include "convert/py_to_pdf.h"
#include "font/builtin_data.h"
#include "font/diff_entry.h"
#include "font/encoding_db.h"
#include "font/font_metrics.h"
#include "font/glyph_list.h"
#include "font/unicode_text.h"
#include "font/widths.h"
#include "lib/arg_convert.h"
#include "lib/module_function.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::font {

namespace {

// An empty type that gives py::class_ something to bind. No constructor is registered for it, so
// Python can call its classmethod but cannot create an instance.
struct PyEncodingDB {};

// A byte code 0..255 by the host's integer conversion, or nothing.
std::optional<uint8_t> byte_code(const py::handle& item) {
  // PyNumber_Index accepts an int or an object with __index__ and refuses floats, so 65 is a code
  // and 65.0 is not. The error it leaves has to be cleared, or it would surface in a later,
  // unrelated Python call.
  PyObject* index = PyNumber_Index(item.ptr());
  if (index == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  const long v = PyLong_AsLong(index);
  Py_DECREF(index);
  // -1 is both a possible value and the error marker, so the pending error decides. An int too
  // large for a long ends here, while a real -1 goes on to the range check.
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (v < 0 || v > 255) return std::nullopt;
  return static_cast<uint8_t>(v);
}

// A Differences array from Python: codes and literal-like names; a plain str
// is not a name. Anything that is not a sequence counts as none.
std::vector<DiffEntry> differences_from_py(const py::handle& diff) {
  std::vector<DiffEntry> out;
  if (diff.is_none() || !PySequence_Check(diff.ptr())) return out;
  const Py_ssize_t n = PySequence_Size(diff.ptr());
  if (n < 0) throw py::error_already_set();
  // The length is read once. If converting an item runs code that shortens the sequence,
  // PySequence_GetItem fails and its error is passed on.
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(diff.ptr(), i));
    if (!item) throw py::error_already_set();
    // Order is kept, because in a Differences array a name belongs to the code position set before
    // it. An int outside 0..255, such as 300, gives no code and does not reset the position.
    if (std::optional<uint8_t> code = byte_code(item)) {
      out.push_back(DiffEntry::make_code(*code));
    } else if (std::optional<std::string> name = convert::psliteral_name(item)) {
      out.push_back(DiffEntry::make_name(std::move(*name)));
    }
  }
  return out;
}

py::object get_encoding(const py::handle&, const py::handle& name_arg, const py::handle& diff) {
  const std::string name = to_str(name_arg, "name");
  const std::vector<DiffEntry> differences = differences_from_py(diff);
  const ByteCodeMap map = EncodingDB::get_encoding(name, differences);
  py::dict out;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop. Codes
  // without text are left out of the dict, not mapped to None.
  for (int code = 0; code < 256; ++code)
    if (const std::string* text = map.get(static_cast<uint8_t>(code))) out[py::int_(code)] = py::str(*text);
  return out;
}

py::str name2unicode_py(const py::handle& name_arg) {
  const std::string name = to_str(name_arg, "name");
  Result<std::string> text = name2unicode(name);
  // Whatever the reason the core gives for failing, Python sees a KeyError that quotes the name.
  if (!text.ok()) throw py::key_error("Could not convert unicode name \"" + name + "\" to character");
  return py::str(text.value());
}

py::dict glyphname2unicode_py() {
  py::dict out;
  for (const auto& [name, ch] : glyphname2unicode()) out[py::str(name)] = py::str(font_text::utf8_of(ch));
  return out;
}

// A negative table value means that the encoding has no code for the glyph. Code 0 is a real code
// and stays an int.
py::object code_or_none(int16_t code) {
  if (code < 0) return py::none();
  return py::int_(code);
}

py::list latin_encoding_py() {
  py::list out;
  for (size_t i = 0; i < builtin::kLatinRowCount; ++i) {
    const builtin::LatinRow& row = builtin::kLatinRows[i];
    out.append(py::make_tuple(py::str(row.name), code_or_none(row.std_code), code_or_none(row.mac_code),
                              code_or_none(row.win_code), code_or_none(row.pdf_code)));
  }
  return out;
}

py::dict font_metrics_py() {
  py::dict out;
  for (const auto& [name, metrics] : FONT_METRICS()) {
    py::dict descriptor;
    descriptor["FontName"] = py::str(name);
    descriptor["Ascent"] = py::float_(metrics.ascent);
    descriptor["Descent"] = py::float_(metrics.descent);
    py::dict widths;
    // A font without a widths table still gets an empty dict, so the value is a pair for every
    // font.
    if (metrics.widths != nullptr)
      for (const auto& [ch, width] : *metrics.widths) widths[py::str(font_text::utf8_of(ch))] = py::int_(width);
    out[py::str(name)] = py::make_tuple(descriptor, widths);
  }
  return out;
}

py::dict get_widths_py(const py::handle& seq) {
  if (!PySequence_Check(seq.ptr())) throw py::type_error("get_widths expects a sequence");
  const Py_ssize_t n = PySequence_Size(seq.ptr());
  if (n < 0) throw py::error_already_set();
  // The whole sequence is converted before parsing, because a W entry spans several items. By the
  // PDF format, [1 [500 600] 10 12 250] gives 500 to CID 1, 600 to CID 2 and 250 to CIDs 10
  // through 12.
  PDFArray items;
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(seq.ptr(), i));
    if (!item) throw py::error_already_set();
    items.push_back(convert::py_to_pdf_object_resolving_refs(item));
  }
  py::dict out;
  for (const auto& [cid, width] : get_widths(items)) out[py::int_(cid)] = py::float_(width);
  return out;
}

}  // namespace

void register_encoding_db(py::module_& m) {
  py::options options;
  // The docstrings carry their own signature line, which must come first for Python to recognise
  // it. The setting lasts until `options` goes out of scope.
  options.disable_function_signatures();
  py::class_<PyEncodingDB> cls(m, "EncodingDB", "Byte encodings of simple fonts.");
  def_classmethod(cls, "get_encoding",
                  py::cpp_function(&get_encoding, py::name("get_encoding"), py::arg("cls"), py::pos_only(),
                                   py::arg("name"), py::arg("diff") = py::none(),
                                   "get_encoding(cls, name, diff=None)\n--\n\nByte code to text for a base "
                                   "encoding name and an optional Differences list."));
  add_name(m, "EncodingDB", cls);
}

void register_font_functions(py::module_& m) {
  def_function(m, "name2unicode", &name2unicode_py, "name2unicode(name)", "The text of a glyph name.",
               py::arg("name"));
  def_function(m, "glyphname2unicode", &glyphname2unicode_py, "glyphname2unicode()",
               "The glyph list as a new dict of glyph name to character.");
  def_function(m, "latin_encoding", &latin_encoding_py, "latin_encoding()",
               "The Latin character set: (name, std, mac, win, pdf) rows, None where an encoding lacks the glyph.");
  def_function(m, "font_metrics", &font_metrics_py, "font_metrics()",
               "The standard-font metrics: font name to (descriptor, widths).");
  def_function(m, "get_widths", &get_widths_py, "get_widths(seq)", "The widths of a W array, by CID.",
               py::arg("seq"));
}

}  // namespace vostrel::py_bind::font
