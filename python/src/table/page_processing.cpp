#include "table/page_processing.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "api/extract_options.h"
#include "api/high_level.h"
#include "document/core_document.h"
#include "document/py_pdf_page.h"
#include "layout/item_objects.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/module_function.h"
#include "params/py_laparams.h"

namespace py = pybind11;

namespace vostrel::py_bind::table {

namespace {

// A conversion's TypeError with the argument prefix; other errors unchanged.
template <class Convert>
auto prefixed(const char* name, Convert&& convert) {
  try {
    return convert();
  } catch (py::type_error& e) {
    e.set_error();
    raise_arg_error(name);
  }
}

std::optional<LAParams> core_laparams_arg(const py::handle& laparams) {
  if (is_absent(laparams)) return std::nullopt;
  std::optional<PyLAParams> p = laparams_from_arg(laparams, "laparams");
  if (!p) return std::nullopt;
  return to_core_laparams(*p);
}

// The page as laid out from Python: the object's boxes, rotation and label,
// a copy of its resources and its decoded contents, no dictionary and no
// annotations, and user unit 1.0 whatever the page says.
PDFPage page_for_layout(const document::CorePage& source) {
  const PDFPage& p = *source.page;
  PDFPage page;
  page.pageid = p.pageid;
  page.mediabox = p.mediabox;
  page.cropbox = p.cropbox;
  page.bleedbox = p.bleedbox;
  page.trimbox = p.trimbox;
  page.artbox = p.artbox;
  page.rotate = p.rotate;
  page.label = p.label;
  page.resources = p.resources;
  page.contents = p.get_contents(*source.doc);
  page.user_unit = 1.0;
  return page;
}

int32_t saturated_pageno(uint32_t pageid) {
  return pageid > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(pageid);
}

py::object process_page(py::handle doc, py::handle page, py::handle laparams) {
  PDFDocument::Ptr core_doc = prefixed("doc", [&] { return document::core_document_of(doc); });
  document::CorePage source = prefixed("page", [&] { return document::core_page_of(page); });
  std::optional<LAParams> la = core_laparams_arg(laparams);
  // Decoding the contents reads through the page's document: with the lock.
  PDFPage core_page = page_for_layout(source);
  Result<LTPage> r = PdfError::not_initialized();
  {
    py::gil_scoped_release release;
    r = high_level::layout_single_page(core_page, *core_doc, std::move(la),
                                       saturated_pageno(core_page.pageid));
  }
  // The interpreter absorbs every fault of the content, so a page comes; an
  // error here is a stop from outside the content (cancellation, limits).
  if (!r.ok()) raise_value_error("Failed to process page: ", r.error());
  return layout::page_to_object(layout::ltpage_to_py(std::move(r).value()));
}

py::object process_pages(py::handle doc, py::handle laparams) {
  PDFDocument::Ptr core_doc = prefixed("doc", [&] { return document::core_document_of(doc); });
  ExtractOptions options;
  options.laparams = core_laparams_arg(laparams);
  Result<std::vector<LTPage>> r = PdfError::not_initialized();
  {
    py::gil_scoped_release release;
    r = high_level::extract_pages_from_open_document(std::move(core_doc), std::move(options));
  }
  if (!r.ok()) raise_value_error("Failed to process pages: ", r.error());
  return layout::pages_to_py(std::move(r).value());
}

}  // namespace

void register_page_processing(py::module_& m) {
  def_function(
      m, "process_page", &process_page, "process_page(doc, page, laparams=None)",
      "Process a PDF page and return its layout.\n\nArgs:\n    doc: PDFDocument instance\n"
      "    page: PDFPage to process\n    laparams: Layout analysis parameters\n\nReturns:\n"
      "    LTPage with layout analysis results",
      py::arg("doc"), py::arg("page"), py::arg("laparams") = absent());
  def_function(
      m, "process_pages", &process_pages, "process_pages(doc, laparams=None)",
      "Process all PDF pages and return their layouts.\n\nArgs:\n    doc: PDFDocument instance\n"
      "    laparams: Layout analysis parameters\nReturns:\n    List of LTPage objects",
      py::arg("doc"), py::arg("laparams") = absent());
}

}  // namespace vostrel::py_bind::table
