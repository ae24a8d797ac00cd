/*
 * Backs four Python functions that return a document's layout pages, from bytes or from a path,
 * with or without writing images to a directory. Each one converts its Python arguments to C++
 * values while it holds the interpreter lock, then opens the document into an `Opened`. That value
 * moves into `pages_of`, which does the extraction without the lock and takes it back to raise an
 * error or build the list. The order of the conversions decides which error a caller sees when
 * several arguments are bad.
 */
#include "layout/extract_pages.h"

#include <string>
#include <utility>
#include <vector>

#include "api/high_level.h"
#include "document/open_document.h"
#include "document/pdf_input.h"
#include "layout/item_objects.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/module_function.h"
#include "lib/path_arg.h"
#include "table/call_options.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

using table::CallOptions;

// Runs `extract` over the document with the interpreter lock released, closes
// the document, and converts the pages (none of their items).
template <class Extract>
py::list pages_of(PDFDocument::Ptr doc, Extract&& extract) {
  // Declared outside the block so that the result outlives the lock's release. The error is only a
  // starting value, replaced by what `extract` returns.
  Result<std::vector<LTPage>> r = PdfError::not_initialized();
  {
    // From here to the closing brace no Python object may be touched, and that includes the body
    // of `extract`. The destructor takes the lock back, also when an exception leaves the block.
    py::gil_scoped_release release;
    r = extract(*doc);
    // Drops this reference while other Python threads can still run; left to the parameter's own
    // destruction, it would go with the lock held. The pages in `r` are used afterwards, so they
    // must not need `doc`.
    doc.reset();
  }
  // Raising and building the list both need the lock, hence their place after the block.
  if (!r.ok()) raise_value_error("Failed to extract pages: ", r.error());
  return pages_to_py(std::move(r).value());
}

// The document, then the options record, as each input's road orders them.
struct Opened {
  PDFDocument::Ptr doc;
  ExtractOptions options;
};

// The options record is built before `data` is looked at, so an error from `core_options` comes
// ahead of one about the data.
Opened open_data(const py::object& data, const CallOptions& o) {
  ExtractOptions options = table::core_options(o);
  PDFDocument::Ptr doc = document::open_document(document::pdf_input_from_py(data), o.password, o.caching);
  return {std::move(doc), std::move(options)};
}

// The reverse of `open_data`: a file that can't be opened is reported before `core_options` runs.
// Braced initializers are evaluated left to right, so if `core_options` throws, the document
// already moved into the result is released.
Opened open_path(const std::string& path, const CallOptions& o) {
  PDFDocument::Ptr doc = document::open_document_from_path(path, o.password, o.caching);
  return {std::move(doc), table::core_options(o)};
}

py::list pages_from(Opened opened) {
  // The lambda refers to `opened`, which lives until `pages_of` returns; only its `doc` has been
  // moved out by then. As the lambda moves the options away, it may run only once.
  return pages_of(std::move(opened.doc), [&](const PDFDocument& doc) {
    return high_level::extract_pages_with_document(doc, std::move(opened.options));
  });
}

py::list pages_with_images_from(Opened opened, const std::string& output_dir) {
  return pages_of(std::move(opened.doc), [&](const PDFDocument& doc) {
    // Runs without the lock, which is why the directory arrives as a `std::string` and not as a
    // Python object. The reference stays valid because the caller's local outlives this call.
    return high_level::extract_pages_with_images_with_document(doc, std::move(opened.options), output_dir);
  });
}

py::list extract_pages(py::object data, py::object password, py::object page_numbers, py::object maxpages,
                       py::object caching, py::object laparams) {
  CallOptions o = table::convert_options(password, page_numbers, maxpages, caching, laparams);
  return pages_from(open_data(data, o));
}

py::list extract_pages_from_path(py::object path, py::object password, py::object page_numbers,
                                 py::object maxpages, py::object caching, py::object laparams) {
  // The path is converted first, so a bad path wins over a bad option, and the file isn't opened
  // until both have passed.
  std::string p = path_from_py(path, "path");
  CallOptions o = table::convert_options(password, page_numbers, maxpages, caching, laparams);
  return pages_from(open_path(p, o));
}

py::list extract_pages_with_images(py::object data, py::object output_dir, py::object password,
                                   py::object page_numbers, py::object maxpages, py::object caching,
                                   py::object laparams) {
  // Checked before the options and the data, although `data` is the first parameter.
  std::string dir = path_from_py(output_dir, "output_dir");
  CallOptions o = table::convert_options(password, page_numbers, maxpages, caching, laparams);
  return pages_with_images_from(open_data(data, o), dir);
}

py::list extract_pages_with_images_from_path(py::object path, py::object output_dir, py::object password,
                                             py::object page_numbers, py::object maxpages, py::object caching,
                                             py::object laparams) {
  std::string p = path_from_py(path, "path");
  std::string dir = path_from_py(output_dir, "output_dir");
  CallOptions o = table::convert_options(password, page_numbers, maxpages, caching, laparams);
  return pages_with_images_from(open_path(p, o), dir);
}

}  // namespace

// The `py::arg` entries name the C++ parameters by position, so their order must match the
// function's. `absent()` marks an argument the caller left out, as distinct from an explicit None.
// The defaults a reader sees are plain text in the signature string, which has to be kept in step
// by hand.
void register_page_functions(py::module_& m) {
  def_function(m, "extract_pages", &extract_pages,
               "extract_pages(data, password=\"\", page_numbers=None, maxpages=0, caching=True, laparams=None)",
               "Extract pages (layout) from PDF bytes.", py::arg("data"), py::arg("password") = absent(),
               py::arg("page_numbers") = absent(), py::arg("maxpages") = absent(), py::arg("caching") = absent(),
               py::arg("laparams") = absent());
  def_function(m, "extract_pages_from_path", &extract_pages_from_path,
               "extract_pages_from_path(path, password=\"\", page_numbers=None, maxpages=0, caching=True, "
               "laparams=None)",
               "Extract pages (layout) from a PDF file path using memory-mapped I/O.", py::arg("path"),
               py::arg("password") = absent(), py::arg("page_numbers") = absent(), py::arg("maxpages") = absent(),
               py::arg("caching") = absent(), py::arg("laparams") = absent());
  // `output_dir` has no default, so it is required and comes before the optional arguments.
  def_function(m, "extract_pages_with_images", &extract_pages_with_images,
               "extract_pages_with_images(data, output_dir, password=\"\", page_numbers=None, maxpages=0, "
               "caching=True, laparams=None)",
               "Extract pages (layout) from PDF bytes while exporting images.", py::arg("data"),
               py::arg("output_dir"), py::arg("password") = absent(), py::arg("page_numbers") = absent(),
               py::arg("maxpages") = absent(), py::arg("caching") = absent(), py::arg("laparams") = absent());
  def_function(m, "extract_pages_with_images_from_path", &extract_pages_with_images_from_path,
               "extract_pages_with_images_from_path(path, output_dir, password=\"\", page_numbers=None, "
               "maxpages=0, caching=True, laparams=None)",
               "Extract pages (layout) from a PDF file path while exporting images.", py::arg("path"),
               py::arg("output_dir"), py::arg("password") = absent(), py::arg("page_numbers") = absent(),
               py::arg("maxpages") = absent(), py::arg("caching") = absent(), py::arg("laparams") = absent());
}

}  // namespace vostrel::py_bind::layout
