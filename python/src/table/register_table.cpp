// The table group: the one-call extraction functions and repair_pdf.
#include <optional>
#include <string>

#include "api/extract_options.h"
#include "api/high_level.h"
#include "document/open_document.h"
#include "document/pdf_document.h"
#include "document/repair.h"
#include "document/pdf_input.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/groups.h"
#include "lib/module_function.h"
#include "lib/path_arg.h"
#include "layout/extract_pages.h"
#include "table/call_options.h"
#include "table/page_processing.h"
#include "table/table_functions.h"

namespace py = pybind11;

namespace vostrel::py_bind::table {

namespace {

// Must be called with the interpreter lock held, because both outcomes touch Python: a failed
// result is raised as an exception and a good one is turned into a str.
py::str text_result(Result<std::string> r) {
  if (!r.ok()) raise_value_error("Failed to extract text: ", r.error());
  const std::string& s = r.value();
  // The explicit length keeps text that contains NUL characters whole, and the steal takes over
  // the new reference the decoder returns instead of adding a second one.
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict"));
}

// The options are converted before data is looked at, so when both are bad the caller sees the
// option's error. Opening needs the converted password and caching flag.
py::str extract_text(py::object data, py::object password, py::object page_numbers,
                     py::object maxpages, py::object caching, py::object laparams) {
  CallOptions o = convert_options(password, page_numbers, maxpages, caching, laparams);
  ExtractOptions options = core_options(o);
  PdfInput input = document::pdf_input_from_py(data);
  PDFDocument::Ptr doc = document::open_document(std::move(input), o.password, o.caching);
  // Holds an error to start with so that it can be declared outside the block that assigns it and
  // still be read after the lock is back.
  Result<std::string> r = PdfError::not_initialized();
  {
    // The extraction works on C++ values alone, so other Python threads may run meanwhile. Code
    // added to this block must not touch Python objects.
    py::gil_scoped_release release;
    r = high_level::extract_text_with_document(*doc, std::move(options));
    // Gives up this reference before the lock is taken again, so that any teardown it sets off
    // does not hold up Python threads.
    doc.reset();
  }
  return text_result(std::move(r));
}

py::str extract_text_from_path(py::object path, py::object password, py::object page_numbers,
                               py::object maxpages, py::object caching, py::object laparams) {
  // Here the path is converted ahead of the options, the reverse of extract_text, so a bad path is
  // reported first.
  std::string p = path_from_py(path, "path");
  CallOptions o = convert_options(password, page_numbers, maxpages, caching, laparams);
  PDFDocument::Ptr doc = document::open_document_from_path(p, o.password, o.caching);
  ExtractOptions options = core_options(o);
  Result<std::string> r = PdfError::not_initialized();
  {
    py::gil_scoped_release release;
    r = high_level::extract_text_with_document(*doc, std::move(options));
    doc.reset();
  }
  return text_result(std::move(r));
}

py::bytes repair_pdf(py::object data) {
  // The structured binding has to name both parts, but the repair needs just the bytes. They stay
  // in this frame while the lock is released below.
  auto [bytes, path] = document::read_bytes_and_path(data);
  (void)path;
  Result<Bytes> r = PdfError::not_initialized();
  {
    py::gil_scoped_release release;
    r = repair::repair_bytes(bytes);
  }
  if (!r.ok()) raise_value_error("repair failed: ", r.error());
  const Bytes& out = r.value();
  // The bytes constructor copies, so the returned object does not depend on r.
  return py::bytes(reinterpret_cast<const char*>(out.data()), out.size());
}

}  // namespace

// Optional arguments default to the absent() marker, which leaves the real defaults to the option
// conversion. The signature strings repeat those defaults as text, so a changed default has to be
// changed there too.
void register_group(py::module_& m) {
  def_function(m, "extract_text", &extract_text,
               "extract_text(data, password=\"\", page_numbers=None, maxpages=0, caching=True, "
               "laparams=None)",
               "Extract text from PDF bytes.", py::arg("data"), py::arg("password") = absent(),
               py::arg("page_numbers") = absent(), py::arg("maxpages") = absent(),
               py::arg("caching") = absent(), py::arg("laparams") = absent());
  def_function(m, "extract_text_from_path", &extract_text_from_path,
               "extract_text_from_path(path, password=\"\", page_numbers=None, maxpages=0, "
               "caching=True, laparams=None)",
               "Extract text from a PDF file path using memory-mapped I/O.", py::arg("path"),
               py::arg("password") = absent(), py::arg("page_numbers") = absent(),
               py::arg("maxpages") = absent(), py::arg("caching") = absent(),
               py::arg("laparams") = absent());
  layout::register_page_functions(m);
  register_page_processing(m);
  register_table_functions(m);
  def_function(m, "repair_pdf", &repair_pdf, "repair_pdf(data)",
               "Repair a PDF and return the repaired bytes.", py::arg("data"));
}

}  // namespace vostrel::py_bind::table
