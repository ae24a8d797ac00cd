/*
 * Binds the core image exporter to Python as a class with a constructor and one method. The
 * constructor turns a path argument into a core writer. An export converts its arguments in
 * parameter order, marks the stream as in shared use, then locks the writer's mutex and passes
 * everything to the core. Failures the core reports as results become Python errors only after the
 * mutex is released.
 */
#include "image/py_image_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/py_pdf_stream.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"
#include "lib/path_arg.h"

namespace py = pybind11;

namespace vostrel::py_bind::image {

namespace {

// A failure to create the core writer comes back as a result, so it is raised here and no
// PyImageWriter is made.
std::unique_ptr<PyImageWriter> construct(py::object output_dir) {
  const std::string path = path_from_py(output_dir, "output_dir");
  Result<std::shared_ptr<ImageWriter>> writer = ImageWriter::create(path);
  if (!writer.ok()) raise_value_error("Failed to create ImageWriter: ", writer.error());
  return std::make_unique<PyImageWriter>(std::move(writer).value());
}

// A signed 32-bit integer; here an OverflowError names the parameter too.
int32_t i32_arg(const py::handle& h, const char* name) {
  try {
    return to_int<int32_t>(h, name);
  } catch (py::error_already_set& e) {
    // Other errors pass unchanged. An overflow, such as 2147483648 given for bits (one past the
    // largest value), is raised again with "argument 'bits': " before its text.
    if (!e.matches(PyExc_OverflowError)) throw;
    const std::string message = py::str(e.value());
    PyErr_SetString(PyExc_OverflowError, ("argument '" + std::string(name) + "': " + message).c_str());
    throw py::error_already_set();
  }
}

// None, or a tuple of two 32-bit integers: width, height.
ImageWriter::SrcSize srcsize_arg(const py::handle& h) {
  if (h.is_none()) return {};
  // The handles own nothing, so h has to stay alive until both numbers are read. An error in
  // either number is reported under the one name srcsize.
  const std::vector<py::handle> items = to_tuple_items(h, "srcsize", 2);
  const int32_t width = i32_arg(items[0], "srcsize");
  const int32_t height = i32_arg(items[1], "srcsize");
  return {width, height};
}

// None, or any sequence of str but a str itself.
std::vector<std::string> colorspace_arg(const py::handle& h) {
  std::vector<std::string> names;
  // None and an empty sequence both give an empty list, so the core cannot tell them apart.
  if (h.is_none()) return names;
  for (const py::object& item : to_sequence_items(h, "colorspace")) names.push_back(to_str(item, "colorspace"));
  return names;
}

// The reference points into the Python object, which the caller must keep alive. The dereference
// at the end relies on raise_arg_error leaving by an exception.
PyPDFStream& stream_arg(const py::handle& h) {
  PyPDFStream* stream = constructed_value<PyPDFStream>(h);
  if (stream == nullptr) {
    PyErr_SetString(PyExc_TypeError,
                    (std::string("'") + Py_TYPE(h.ptr())->tp_name + "' object is not a PDFStream").c_str());
    raise_arg_error("stream");
  }
  return *stream;
}

py::str export_image(py::handle self, py::object name, py::object stream, py::object srcsize,
                     py::object bits, py::object colorspace) {
  PyImageWriter& writer = initialized_value<PyImageWriter>(self);
  const std::string image_name = to_str(name, "name");
  PyPDFStream& py_stream = stream_arg(stream);
  const ImageWriter::SrcSize size = srcsize_arg(srcsize);
  // Only an omitted argument becomes 8; None counts as given and goes to the integer conversion.
  const int32_t bits_per_component = is_absent(bits) ? 8 : i32_arg(bits, "bits");
  const std::vector<std::string> names = colorspace_arg(colorspace);
  // Taken once every argument is converted and held until the return, so it covers the core's
  // whole read of the stream.
  SharedUse stream_use(py_stream.use);

  // Declared outside the lock scope so that the result outlives the guard: raising its error while
  // the mutex is held would end the export in an exception and leave the mutex broken.
  std::optional<Result<std::string>> written;
  {
    auto guard = writer.inner.lock();
    if (guard.broken()) {
      PyErr_SetString(PyExc_RuntimeError, "ImageWriter mutex poisoned");
      throw py::error_already_set();
    }
    written = (*guard)->export_image(image_name, py_stream.stream, size, bits_per_component, names);
  }
  if (!written->ok()) raise_value_error("Failed to export image: ", written->error());
  return py::str(written->value());
}

}  // namespace

void register_py_image_writer(py::module_& m) {
  // Restores the previous docstring settings when it goes out of scope. Meanwhile the handwritten
  // signature lines stand alone, without the binding library's own.
  py::options options;
  options.disable_function_signatures();
  py::class_<PyImageWriter> cls(m, "ImageWriter", "ImageWriter(output_dir)\n--\n\n");
  cls.def(py::init(&construct), py::arg("output_dir"), "__init__(self, output_dir)\n--\n\n");
  cls.def("export_image", &export_image, py::arg("name"), py::arg("stream"), py::arg("srcsize") = py::none(),
          py::arg("bits") = absent(), py::arg("colorspace") = py::none(),
          "export_image($self, name, stream, srcsize=None, bits=8, colorspace=None)\n--\n\n");
  cls.attr("__doc__") = py::none();  // the text signature only
  add_name(m, "ImageWriter", cls);
}

}  // namespace vostrel::py_bind::image
