/*
 * Provides two Python font classes that give the text and the advance of a CID. Their constructors
 * convert the Python dicts into core data once, and later calls read that data, so changing a dict
 * afterwards does not change the font. Both wrappers have the same `inner` and `use` members,
 * which lets one template define the shared methods. PDFCIDFont also returns its code-to-CID map,
 * copied into a new object by dyn_cmap_to_py.
 */
#include "font/py_pdf_font.h"

#include <optional>
#include <string>
#include <utility>

#include "convert/py_text.h"
#include "convert/py_to_pdf.h"
#include "font/cmap_data_file.h"
#include "font/py_cmap.h"
#include "lib/arg_convert.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// An int in 0..2^32-1, or a str "+"? digits up to that; nothing otherwise.
std::optional<uint32_t> width_key_cid(const py::handle& key) {
  PyObject* k = key.ptr();
  // A Python bool is an int as well, so True reads as CID 1.
  if (PyLong_Check(k)) {
    const unsigned long long v = PyLong_AsUnsignedLongLong(k);
    // A negative int, or one of 2^64 or more, fails in the conversion and is cleared here. Values
    // from 2^32 up to that limit convert and are refused by the next check.
    if (PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    if (v > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(v);
  }
  if (PyUnicode_Check(k)) {
    Py_ssize_t n = 0;
    // The text belongs to the str object and is copied with its length, so a NUL inside it reaches
    // the parser instead of cutting the key short. A str with lone surrogates has no UTF-8 form
    // and is not a key.
    const char* text = PyUnicode_AsUTF8AndSize(k, &n);
    if (text == nullptr) {
      PyErr_Clear();
      return std::nullopt;
    }
    if (auto cid = font::parse_decimal_key(std::string(text, static_cast<size_t>(n)), UINT32_MAX))
      return static_cast<uint32_t>(*cid);
  }
  return std::nullopt;
}

// Items that do not read as a CID and a width (or None) are skipped.
WidthTable widths_from_py(const py::dict& widths) {
  // A snapshot: converting a value may run code that changes the dict.
  py::list items = py::reinterpret_steal<py::list>(PyDict_Items(widths.ptr()));
  if (!items) throw py::error_already_set();
  WidthTable table;
  // The list owns the item tuples, and they own their keys and values. The borrowed pointers below
  // therefore stay valid even if a conversion removes the entry from the dict.
  for (const py::handle item : items) {
    const std::optional<uint32_t> cid = width_key_cid(PyTuple_GET_ITEM(item.ptr(), 0));
    if (!cid) continue;
    PyObject* value = PyTuple_GET_ITEM(item.ptr(), 1);
    std::optional<double> width;
    // None is kept as an entry without a width, which is not the same as having no entry for the
    // CID.
    if (value != Py_None) {
      const double w = PyFloat_AsDouble(value);
      // -1.0 is also a possible width, so only a pending error marks a failed conversion. Clearing
      // it lets the remaining items be read.
      if (w == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        continue;
      }
      width = w;
    }
    // Different keys can name the same CID: with {1: 500, "1": 600} the later item wins and CID 1
    // gets 600.
    table.insert_or_assign(*cid, width);
  }
  return table;
}

// Empty text is still a str; None is returned only when there is no text at all.
py::object text_or_none(const std::optional<std::string>& text) {
  if (!text) return py::none();
  return convert::utf8_lossy_str(*text);
}

// to_unichr and char_width, the same on both classes.
template <class T>
void def_cid_methods(py::class_<T>& cls) {
  cls.def(
      "to_unichr",
      [](py::handle self, py::handle cid) {
        T& value = initialized_value<T>(self);
        const uint32_t c = to_u32(cid, "cid");
        SharedUse use(value.use);
        return text_or_none(value.inner.to_unichr(c));
      },
      py::arg("cid"), "to_unichr(self, cid)\n--\n\nThe text of a CID, or None.");
  cls.def(
      "char_width",
      [](py::handle self, py::handle cid) {
        T& value = initialized_value<T>(self);
        const uint32_t c = to_u32(cid, "cid");
        SharedUse use(value.use);
        return value.inner.char_width(c);
      },
      py::arg("cid"), "char_width(self, cid)\n--\n\nThe advance of a CID in text space (width / 1000).");
}

py::object font_cmap(py::handle self) {
  PyPDFCIDFont& value = initialized_value<PyPDFCIDFont>(self);
  SharedUse use(value.use);
  return font::dyn_cmap_to_py(value.inner.cmap());
}

void register_pdf_font(py::module_& m) {
  py::class_<PyPDFFont> cls(m, "PDFFont",
                            "PDFFont(descriptor, widths, default_width=0.0)\n--\n\n"
                            "A minimal font: widths by CID and a default width.");
  cls.def(py::init([](py::handle, py::handle widths, py::handle default_width) {
            // The default width is checked first, so when both arguments are wrong the error is
            // about default_width.
            const double dw = to_double(default_width, "default_width");
            if (!PyDict_Check(widths.ptr())) throw py::type_error("widths must be a dict");
            // Borrowing adds a reference of its own to the caller's dict, and widths_from_py
            // copies the entries out. The core font gets an empty descriptor, so the descriptor
            // argument has no effect on widths or text.
            return PyPDFFont{MockPdfFont(PDFDict(), widths_from_py(py::reinterpret_borrow<py::dict>(widths)), dw),
                             {}};
          }),
          py::arg("descriptor"), py::arg("widths"), py::arg("default_width") = 0.0,
          "__init__(self, descriptor, widths, default_width=0.0)\n--\n\n");
  def_cid_methods(cls);
  add_name(m, "PDFFont", cls);
}

void register_pdf_cid_font(py::module_& m) {
  py::class_<PyPDFCIDFont> cls(m, "PDFCIDFont",
                               "PDFCIDFont(rsrcmgr, spec, strict=False)\n--\n\n"
                               "A font built from a font dictionary given as a dict.");
  cls.def(py::init([](py::handle, py::handle spec, py::handle strict) {
            // Called only for its type check: a value that is not a bool raises, while True and
            // False build the same font.
            to_strict_bool(strict, "strict");
            return PyPDFCIDFont{font::cid_font_from_py_spec(spec), {}};
          }),
          py::arg("rsrcmgr"), py::arg("spec"), py::arg("strict") = false,
          "__init__(self, rsrcmgr, spec, strict=False)\n--\n\n");
  cls.def_property_readonly("cmap", &font_cmap, "The font's code-to-CID map, as a new object at every read.");
  cls.def(
      "get_cmap_from_spec",
      [](py::handle self, py::handle, py::handle strict) {
        to_strict_bool(strict, "strict");
        // Returns the map the font got at construction, whatever `spec` is passed.
        return font_cmap(self);
      },
      py::arg("spec"), py::arg("strict") = false,
      "get_cmap_from_spec(self, spec, strict=False)\n--\n\nThe font's code-to-CID map, as the cmap property.");
  def_cid_methods(cls);
  add_name(m, "PDFCIDFont", cls);
}

}  // namespace

namespace font {

PDFCIDFont cid_font_from_py_spec(const py::handle& spec) {
  if (!PyDict_Check(spec.ptr())) throw py::type_error("spec must be a dict");
  // The whole dict is converted before the font is built, so one bad key or value raises even if
  // the font would not use it.
  const PDFDict dict = convert::py_dict_to_pdf_dict(spec);
  return PDFCIDFont::create(dict, std::nullopt);
}

// The font is moved into the wrapper, so the caller's object is used up and the Python object is
// the owner.
py::object cid_font_to_py(PDFCIDFont font) { return py::cast(PyPDFCIDFont{std::move(font), {}}); }

void register_font_classes(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  register_pdf_font(m);
  register_pdf_cid_font(m);
}

}  // namespace font

}  // namespace vostrel::py_bind
