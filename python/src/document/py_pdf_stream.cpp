/*
 * Gives Python a stream object that pairs a core stream with a dict of its attributes and a
 * document reference. Such an object comes either from Python code, through construct, or from the
 * object conversion, through from_core. Methods that read its fields first fetch the C++ value,
 * then hold a SharedUse on its counter while they read. Raw bytes come straight from the core
 * stream, while get_data passes that stream to the document for decoding when there is one.
 */
#include "document/py_pdf_stream.h"

#include <string>

#include "convert/py_to_pdf.h"
#include "document/core_document.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/gc_members.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

constexpr const char* kClassDoc =
    "PDFStream(attrs, rawdata, doc=None)\n--\n\nPDF Stream - dictionary attributes + binary data.";

// bytes (copied) or the UTF-8 of a str; anything else is refused.
Bytes rawdata_from_py(const py::handle& h) {
  PyObject* o = h.ptr();
  if (PyBytes_Check(o)) {
    const auto* p = reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(o));
    return Bytes(p, p + PyBytes_GET_SIZE(o));
  }
  if (PyUnicode_Check(o)) {
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(o, &n);
    if (u != nullptr) return Bytes(u, u + n);
    PyErr_Clear();
  }
  throw py::type_error("rawdata must be bytes or str");
}

py::bytes raw_bytes(const PyPDFStream& s) {
  const SharedBytes& raw = s.stream.rawdata;
  return py::bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
}

PyPDFStream construct(py::object attrs, py::object rawdata, py::object doc) {
  // attrs is converted before rawdata is looked at, so when both are wrong the fault in attrs is
  // reported. The core map must be built from dict before the move below gives dict away.
  py::dict dict = to_dict(attrs, "attrs");
  PDFDict core_attrs = convert::py_dict_to_pdf_dict(dict);
  Bytes raw = rawdata_from_py(rawdata);
  return PyPDFStream{PDFStream(std::move(core_attrs), std::move(raw)), std::move(dict),
                     std::move(doc), {}};
}

py::bytes get_data(py::handle handle) {
  PyPDFStream& self = initialized_value<PyPDFStream>(handle);
  SharedUse use(self.use);
  // Without a document the bytes come back undecoded, even if the attributes name a filter.
  if (self.doc.is_none()) return raw_bytes(self);
  PDFDocument::Ptr doc = document::core_document_of(self.doc);
  Result<Bytes> decoded = doc->decode_stream(self.stream);
  if (!decoded.ok()) raise_value_error("decode failed: ", decoded.error());
  const Bytes& out = decoded.value();
  return py::bytes(reinterpret_cast<const char*>(out.data()), out.size());
}

}  // namespace

PyPDFStream PyPDFStream::from_core(const PDFStream& stream, const convert::ToPyOptions& options,
                                   convert::VisitedRefs& visited) {
  py::dict attrs = convert::pdf_dict_to_py_internal(stream.attrs, options, visited);
  // The borrow takes a reference of its own, so the stream keeps its document alive.
  py::object doc = options.py_doc ? py::reinterpret_borrow<py::object>(options.py_doc) : py::none();
  return PyPDFStream{stream, std::move(attrs), std::move(doc), {}};
}

namespace document {

void register_pdf_stream(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  // The attrs property hands out the dict itself, so s.attrs["me"] = s makes a cycle that
  // reference counts alone cannot free. Both Python references are therefore listed for the
  // collector.
  py::class_<PyPDFStream> cls(m, "PDFStream", kClassDoc,
                              gc_members<PyPDFStream, &PyPDFStream::attrs, &PyPDFStream::doc>());
  cls.def_property_readonly("attrs", [](py::handle handle) {
    PyPDFStream& self = initialized_value<PyPDFStream>(handle);
    SharedUse use(self.use);
    return self.attrs;
  });
  cls.def_property_readonly("rawdata", [](py::handle handle) {
    PyPDFStream& self = initialized_value<PyPDFStream>(handle);
    SharedUse use(self.use);
    return raw_bytes(self);
  });
  cls.def_property_readonly("decipher", [](py::handle handle) {
    initialized_value<PyPDFStream>(handle);
    return py::none();
  });
  cls.def("get_data", &get_data, "get_data(self)\n--\n\n");
  cls.def(
      "get_rawdata",
      [](py::handle handle) {
        PyPDFStream& self = initialized_value<PyPDFStream>(handle);
        SharedUse use(self.use);
        return raw_bytes(self);
      },
      "get_rawdata(self)\n--\n\n");
  cls.def(py::init(&construct), py::arg("attrs"), py::arg("rawdata"), py::arg("doc") = py::none(),
          "__init__(self, attrs, rawdata, doc=None)\n--\n\n");
  // Counts the stored bytes, before decoding: three raw bytes give "PDFStream(3 bytes)".
  cls.def("__repr__", [](py::handle handle) {
    PyPDFStream& self = initialized_value<PyPDFStream>(handle);
    SharedUse use(self.use);
    return "PDFStream(" + std::to_string(self.stream.rawdata.size()) + " bytes)";
  });
  add_name(m, "PDFStream", cls);
}

}  // namespace document

}  // namespace vostrel::py_bind
