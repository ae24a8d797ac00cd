// _vostrel.PDFPage: one page of an opened document, made by the document's
// get_pages and get_page (Python cannot construct it). The scalar facts are
// copied when the page object is made; the page dictionary, annotations and
// resources are converted on first access and then kept.
//
// The page keeps its core page and core document alive, so that code which
// runs the core on a page later reads them through core_page_of.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/lazy_py_value.h"
#include "document/page_box.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyPDFPage {
  uint32_t pageid = 0;
  std::optional<PageBox> mediabox;
  std::optional<PageBox> cropbox;
  std::optional<PageBox> bleedbox;
  std::optional<PageBox> trimbox;
  std::optional<PageBox> artbox;
  int64_t rotate = 0;
  std::optional<std::string> label;
  std::shared_ptr<const PDFPage> core;
  PDFDocument::Ptr doc;
  LazyPyValue annots_list;
  LazyPyValue attrs_dict;
  LazyPyValue resources_dict;
  // The _vostrel.PDFDocument that made the page (None once the collector
  // has cleared it).
  pybind11::object py_doc;
  UseCounter use;

  // A new page object over `page` of `doc`, made by `py_doc`.
  static pybind11::object from_core(std::shared_ptr<const PDFPage> page, PDFDocument::Ptr doc,
                                     pybind11::handle py_doc);
};

namespace document {

// The class PDFPage.
void register_pdf_page(pybind11::module_& m);

struct CorePage {
  std::shared_ptr<const PDFPage> page;
  PDFDocument::Ptr doc;
};

// New handles to the core page and document behind a _vostrel.PDFPage (taken
// for shared use: RuntimeError when in exclusive use); any other object
// raises TypeError "'<type>' object cannot be converted to 'PDFPage'".
CorePage core_page_of(const pybind11::handle& obj);

}  // namespace document

}  // namespace vostrel::py_bind
