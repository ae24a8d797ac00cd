/*
 * Opens PDF files for Python and answers questions about them: pages, labels, boxes, trailers, the
 * catalog and single objects. Opening checks the options, hands the bytes or the path to the core
 * and wraps the resulting shared document. The getters then find the instance, convert any
 * argument, take a SharedUse, renew the decode budget, ask the core and convert its answer. Pages
 * and references made here lead back to the Python document, which in turn caches converted
 * objects, so the class tells the cycle collector what it holds.
 */
#include "document/py_pdf_document.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/pdf_to_py.h"
#include "document/open_document.h"
#include "document/page_iterator.h"
#include "document/page_labels.h"
#include "document/pdf_page.h"
#include "document/py_pdf_page.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/gc_members.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"
#include "lib/path_arg.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// The cycle collector follows the cached objects (a reference in one leads
// back to the document). Holders of the cache lock never run Python code,
// so the collector never finds it taken.
struct DocumentRefs {
  template <class F>
  static void visit(PyPDFDocument& d, F&& f) {
    auto cache = d.resolved_cache.lock();
    for (const auto& [objid, value] : *cache) f(value.ptr());
    d.attrs_objects.visit(f);
  }
  static void clear(PyPDFDocument& d) {
    d.attrs_objects.clear();
    // Declared before `cache` because locals are destroyed in reverse order. Releasing the objects
    // can run finalisers, and one that called getobj while the lock was held would need that same
    // lock.
    std::unordered_map<uint32_t, py::object> dropped;
    auto cache = d.resolved_cache.lock();
    dropped.swap(*cache);
    // The lock goes before `dropped` releases the objects.
  }
};

constexpr const char* kClassDoc =
    "PDFDocument(data, password=\"\", caching=True)\n--\n\n"
    "PDF Document - main entry point for PDF parsing.\n\n"
    "Creates a document from PDF bytes and provides access to pages.";

struct OpenOptions {
  std::string password;
  bool caching = true;
};

// An omitted argument leaves the default of its field, so caching stays on unless the caller
// passes a value. A value that is passed must convert, or the error reaches the caller before any
// document is opened.
OpenOptions open_options(const py::object& password, const py::object& caching) {
  OpenOptions o;
  if (!is_absent(password)) o.password = to_str(password, "password");
  if (!is_absent(caching)) o.caching = to_strict_bool(caching, "caching");
  return o;
}

std::unique_ptr<PyPDFDocument> construct(py::object data, py::object password, py::object caching) {
  // The options are checked before the data is looked at.
  OpenOptions o = open_options(password, caching);
  PdfInput input = document::pdf_input_from_py(data);
  return std::make_unique<PyPDFDocument>(document::open_document(std::move(input), o.password, o.caching));
}

py::object from_path(py::handle /*cls*/, py::object path, py::object password, py::object caching) {
  // The path is converted first, so a bad path is reported ahead of a bad option. The class
  // argument is not used: a call through a subclass still returns a plain PDFDocument.
  std::string p = path_from_py(path, "path");
  OpenOptions o = open_options(password, caching);
  // A directory opens; it is mapping it that fails.
  PDFDocument::Ptr doc = document::open_document_from_path(p, o.password, o.caching,
                                                           document::NotRegularFile::FailsMap);
  return py::cast(std::make_unique<PyPDFDocument>(std::move(doc)));
}

// Every member starts with the document's whole decode budget: the budget
// bounds one call, not the life of a long-held document.

// Conversion flags of the document's getters; references made here point
// back to this document object.
convert::ToPyOptions options_for(const PyPDFDocument& d, py::handle self, bool resolve_refs) {
  // The core document is lent as a plain pointer, so the options must not outlive the call that
  // holds `d`. Of the getters here only info passes resolve_refs as true; xrefs, catalog and
  // getobj keep references as references.
  convert::ToPyOptions o;
  o.doc = d.inner.get();
  o.name_as_psliteral = true;
  o.resolve_refs = resolve_refs;
  o.py_doc = self;
  return o;
}

py::tuple box_to_py(const PageBox& b) { return py::make_tuple(b[0], b[1], b[2], b[3]); }

// Walks the page tree anew and builds new page objects on each call. The list is all or nothing:
// one page that fails raises, and the pages already built are dropped.
py::list get_pages(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  py::list pages;
  PageIterator walk = PDFPage::create_pages(*d.inner);
  size_t count = 0;
  // An empty optional ends the walk, while a Result holding an error is a page that could not be
  // read. `count` is the number of pages finished so far and so the zero-based index of the
  // failing one: after two good pages the message names page 2.
  while (std::optional<Result<PDFPage>> item = walk.next()) {
    if (!item->ok())
      raise_value_error(("Failed to get page " + std::to_string(count) + ": ").c_str(), item->error());
    auto page = std::make_shared<const PDFPage>(std::move(*item).value());
    // Each page receives both the core document and this Python object, so it stays usable after
    // the caller lets go of the document.
    pages.append(PyPDFPage::from_core(std::move(page), d.inner, self));
    ++count;
  }
  return pages;
}

py::int_ page_count(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  return py::int_(d.inner->page_count());
}

py::list page_mediaboxes(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  Result<std::vector<PageBox>> boxes = d.inner->page_mediaboxes();
  if (!boxes.ok()) raise_value_error("Failed to get mediaboxes: ", boxes.error());
  py::list out;
  for (const PageBox& b : boxes.value()) out.append(box_to_py(b));
  return out;
}

py::list get_page_labels(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  Result<PageLabels> labels = d.inner->get_page_labels();
  if (!labels.ok()) raise_value_error("Failed to get page labels: ", labels.error());
  py::list out;
  while (std::optional<std::string> label = labels.value().next()) out.append(py::str(*label));
  return out;
}

py::object get_page(py::handle self, py::object index) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  const size_t i = to_usize(index, "index");
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  // The core page may come from a cache, but from_core wraps it in a new Python object, so two
  // calls with the same index return distinct pages, each with its own converted attributes.
  auto page = d.inner->get_page_cached(i);
  if (!page.ok())
    raise_value_error(("Failed to get page " + std::to_string(i) + ": ").c_str(), page.error());
  return PyPDFPage::from_core(std::move(page).value(), d.inner, self);
}

py::list info(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  const convert::ToPyOptions o = options_for(d, self, true);
  py::list out;
  for (const PDFDict& dict : d.inner->info()) out.append(convert::pdf_dict_values_to_py(dict, o));
  return out;
}

py::list xrefs(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  const convert::ToPyOptions o = options_for(d, self, false);
  py::list out;
  for (const XRef& x : d.inner->xrefs()) out.append(convert::pdf_dict_values_to_py(x.trailer, o));
  return out;
}

py::list xref_objids(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  py::list out;
  for (const std::vector<uint32_t>& section : d.inner->get_xref_objids()) {
    // The list is created at full length with empty slots, and the loop must fill each of them
    // before the list is handed out.
    py::list ids(section.size());
    for (size_t i = 0; i < section.size(); ++i) ids[i] = py::int_(section[i]);
    out.append(std::move(ids));
  }
  return out;
}

py::list xref_fallbacks(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  py::list out;
  // Entry i describes the same section as entry i of xrefs, since both walk the same core list.
  for (const XRef& x : d.inner->xrefs()) out.append(py::bool_(x.is_fallback));
  return out;
}

py::dict catalog(py::handle self) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  // Converted again on each access, so a change the caller makes to the returned dict does not
  // show up in the next one.
  return convert::pdf_dict_values_to_py(d.inner->catalog(), options_for(d, self, false));
}

// Looks in the cache, fetches and converts on a miss with no lock held, then takes the lock again
// to store the result. Later calls return that same Python object, so a caller's change to a
// returned dict is visible to them.
py::object getobj(py::handle self, py::object objid_arg) {
  PyPDFDocument& d = initialized_value<PyPDFDocument>(self);
  const uint32_t objid = to_u32(objid_arg, "objid");
  SharedUse use(d.use);
  d.inner->renew_decode_budget();
  {
    auto cache = d.resolved_cache.lock();
    // A broken cache is passed over here and at the store below, so each call then converts the
    // object afresh instead of failing.
    if (!cache.broken()) {
      auto hit = cache->find(objid);
      // The reference is copied into the return value before the lock goes, so a clear() by the
      // collector cannot free the object in between.
      if (hit != cache->end()) return hit->second;
    }
  }
  Result<PDFObjectPtr> obj = d.inner->getobj_shared(objid);
  if (!obj.ok()) raise_value_error("Failed to resolve object: ", obj.error());
  py::object converted = convert::pdf_object_to_py(*obj.value(), options_for(d, self, false));
  // Declared outside the locked block because dropping the last reference can run a finaliser, and
  // Python code must not run while the cache is locked.
  py::object replaced;  // released after the lock
  {
    auto cache = d.resolved_cache.lock();
    if (!cache.broken()) {
      // The slot is new and empty unless another call stored the same objid while this one was
      // converting. In that case the newer object takes the slot and the older one moves to
      // `replaced`.
      py::object& slot = (*cache)[objid];
      replaced = std::move(slot);
      slot = converted;
    }
  }
  return converted;
}

}  // namespace

namespace document {

void register_pdf_document(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PyPDFDocument> cls(m, "PDFDocument", kClassDoc, gc_type_setup<PyPDFDocument, DocumentRefs>());
  // The absent() defaults let open_options tell an omitted argument from one that was passed; the
  // docstring shows the values that apply when they are omitted.
  cls.def(py::init(&construct), py::arg("data"), py::arg("password") = absent(),
          py::arg("caching") = absent(), "__init__(self, data, password=\"\", caching=True)\n--\n\n");
  def_classmethod(
      cls, "from_path",
      py::cpp_function(&from_path, py::name("from_path"), py::arg("cls"), py::arg("path"),
                       py::arg("password") = absent(), py::arg("caching") = absent(),
                       "from_path(cls, path, password=\"\", caching=True)\n--\n\n"
                       "Create a new PDFDocument from a file path using memory-mapped I/O.\n\n"
                       "Args:\n"
                       "    path: Path to PDF file\n"
                       "    password: Optional password for encrypted PDFs (default: empty)\n\n"
                       "Returns:\n"
                       "    PDFDocument instance\n\n"
                       "Raises:\n"
                       "    ValueError: If the PDF cannot be parsed"));
  cls.def("get_pages", &get_pages,
          "get_pages(self)\n--\n\n"
             "Get an iterator over pages in the document.\n\nReturns:\n    List of PDFPage objects");
  cls.def("page_count", &page_count,
             "page_count(self)\n--\n\nGet the total number of pages in the document.");
  cls.def("page_mediaboxes", &page_mediaboxes,
             "page_mediaboxes(self)\n--\n\nGet mediaboxes for all pages in the document.");
  cls.def("get_page_labels", &get_page_labels,
             "get_page_labels(self)\n--\n\nGet page labels for the document (as a list).");
  cls.def("get_page", &get_page, py::arg("index"), "get_page(self, index)\n--\n\nGet a single page by index.");
  cls.def_property_readonly("info", &info,
                            "Get document info dictionaries.\n\nReturns:\n"
                            "    List of dictionaries containing document metadata (Producer, Creator, etc.)");
  cls.def_property_readonly("xrefs", &xrefs, "Get xref trailers as raw PDF objects (references preserved).");
  cls.def_property_readonly("xref_objids", &xref_objids, "Get object IDs for each xref table.");
  cls.def_property_readonly("xref_fallbacks", &xref_fallbacks, "Get fallback flags for each xref table.");
  cls.def_property_readonly("catalog", &catalog, "Get document catalog dictionary.");
  cls.def("getobj", &getobj, py::arg("objid"), "getobj(self, objid)\n--\n\nResolve an indirect object by ID.");
  add_name(m, "PDFDocument", cls);
}

}  // namespace document

}  // namespace vostrel::py_bind
