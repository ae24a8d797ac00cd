/*
 * Binds a fax decoder that Python feeds with coded data, or with ready rows of pixels through
 * output_line, and whose output close returns. The two feeding methods mark the object as in
 * exclusive use before they convert their arguments, so Python code run by a conversion is refused
 * if it calls back into the same decoder.
 */
#include "codec/py_ccitt_fax_decoder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codec/bytes_from_py.h"
#include "codec/py_ccitt_g4_parser.h"
#include "lib/arg_convert.h"
#include "lib/byte_buffer.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::codec {

namespace {

using Pixel = CCITTG4Parser::Pixel;

// Arguments are checked in the order width, bytealign, reversed, so the first bad one is reported;
// an absent flag counts as False.
std::unique_ptr<PyCCITTFaxDecoder> construct(py::object width, py::object bytealign,
                                             py::object reversed) {
  const size_t w = to_usize(width, "width");
  const bool align = is_absent(bytealign) ? false : to_strict_bool(bytealign, "bytealign");
  const bool rev = is_absent(reversed) ? false : to_strict_bool(reversed, "reversed");
  return allocating([&] {
    return std::unique_ptr<PyCCITTFaxDecoder>(new PyCCITTFaxDecoder{CCITTFaxDecoder(w, align, rev), {}});
  });
}

// Each element as 0 or 1; a sequence of ints is read only when `bits` offers
// no byte buffer.
std::optional<std::vector<Pixel>> bits_as_sequence(const py::handle& bits) {
  PyObject* o = bits.ptr();
  // A str passes PySequence_Check as well, so it has to be ruled out separately.
  if (PyUnicode_Check(o) || !PySequence_Check(o)) return std::nullopt;
  const Py_ssize_t n = PySequence_Size(o);
  if (n < 0) return std::nullopt;
  std::vector<Pixel> out;
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // The length was read once, before the loop. If the object shrinks or its __getitem__ raises,
    // the item is null and the whole read fails, with the error left pending for bits_from_py to
    // clear.
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(o, i));
    if (!item) return std::nullopt;
    const std::optional<int64_t> v = as_i64(item);
    if (!v) return std::nullopt;
    out.push_back(*v != 0 ? 1 : 0);
  }
  return out;
}

// A buffer is tried first and read as one pixel per byte, not eight packed into one. Any non-zero
// value counts as 1: the bytes 0 and 255 give 0, 1, and the list [0, 5, -1] gives 0, 1, 1.
std::vector<Pixel> bits_from_py(const py::handle& bits) {
  if (std::optional<Bytes> bytes = copy_unsigned_bytes(bits)) {
    std::vector<Pixel> out(bytes->size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = (*bytes)[i] != 0 ? 1 : 0;
    return out;
  }
  if (std::optional<std::vector<Pixel>> seq = bits_as_sequence(bits)) return std::move(*seq);
  PyErr_Clear();
  throw py::type_error("bits must be bytes-like or a sequence of ints");
}

}  // namespace

void register_ccitt_fax_decoder(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PyCCITTFaxDecoder> cls(m, "CCITTFaxDecoder",
                                    "CCITTFaxDecoder(width, bytealign=False, reversed=False)\n--\n\n");
  cls.def(py::init(&construct), py::arg("width"), py::arg("bytealign") = absent(),
          py::arg("reversed") = absent(), "__init__(self, width, bytealign=False, reversed=False)\n--\n\n");
  cls.def(
      "feedbytes",
      [](py::handle self, py::object data) {
        PyCCITTFaxDecoder& d = initialized_value<PyCCITTFaxDecoder>(self);
        ExclusiveUse use(d.use);
        const Bytes bytes = bytes_from_py(data, "CCITTFaxDecoder.feedbytes");
        d.decoder.feedbytes(bytes);
      },
      py::arg("data"), "feedbytes($self, data)\n--\n\n");
  cls.def(
      "output_line",
      [](py::handle self, py::object y, py::object bits) {
        PyCCITTFaxDecoder& d = initialized_value<PyCCITTFaxDecoder>(self);
        ExclusiveUse use(d.use);
        const size_t row = to_usize(y, "y");
        const std::vector<Pixel> line = bits_from_py(bits);
        d.decoder.output_line(row, line);
      },
      py::arg("y"), py::arg("bits"), "output_line($self, y, bits)\n--\n\n");
  cls.def(
      "close",
      [](py::handle self) {
        PyCCITTFaxDecoder& d = initialized_value<PyCCITTFaxDecoder>(self);
        // Takes a shared use, where the two feeding methods take an exclusive one.
        SharedUse use(d.use);
        return bytes_to_py(d.decoder.close());
      },
      "close($self)\n--\n\n");
  cls.attr("__doc__") = py::none();  // the text signature only
  add_name(m, "CCITTFaxDecoder", cls);
}

}  // namespace vostrel::py_bind::codec
