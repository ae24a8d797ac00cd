/*
 * Presents one page of a document to Python. from_core copies the simple fields out of the core
 * page and stores the core page, the core document and the Python document beside them. The scalar
 * properties read those copies, while annotations, attributes and resources are converted on
 * demand and kept in lazy cells. Because the cells and the document reference can form cycles,
 * both are shown to the cycle collector; core_page_of passes the core page and document on to
 * other functions.
 */
#include "document/py_pdf_page.h"

#include <string>
#include <utility>

#include "convert/pdf_to_py.h"
#include "document/py_pdf_document.h"
#include "lib/gc_members.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"
#include "lib/number_format.h"

namespace py = pybind11;

namespace vostrel::py_bind {

py::object PyPDFPage::from_core(std::shared_ptr<const PDFPage> page, PDFDocument::Ptr doc,
                                py::handle py_doc) {
  auto p = std::make_unique<PyPDFPage>();
  p->pageid = page->pageid;
  p->mediabox = page->mediabox;
  p->cropbox = page->cropbox;
  p->bleedbox = page->bleedbox;
  p->trimbox = page->trimbox;
  p->artbox = page->artbox;
  p->rotate = page->rotate;
  p->label = page->label;
  // The fields above are read through `page`, which is empty after this move, so any further field
  // must be copied before it. The caller must pass a page that is not null.
  p->core = std::move(page);
  p->doc = std::move(doc);
  p->py_doc = py::reinterpret_borrow<py::object>(py_doc);
  return py::cast(std::move(p));
}

namespace {

// The cycle collector follows the document object and the converted values
// (a caller may store the page in its own attributes).
struct PageRefs {
  template <class F>
  static void visit(PyPDFPage& p, F&& f) {
    f(p.py_doc.ptr());
    // peek() rather than get(), which could start a conversion in the middle of a collection.
    for (LazyPyValue* cell : {&p.annots_list, &p.attrs_dict, &p.resources_dict}) f(cell->peek());
  }
  static void clear(PyPDFPage& p) {
    // The old reference is held until the function returns. Releasing the document can run other
    // code, which by then finds None in py_doc and the cells already cleared.
    py::object doc = std::move(p.py_doc);
    p.py_doc = py::none();
    for (LazyPyValue* cell : {&p.annots_list, &p.attrs_dict, &p.resources_dict}) cell->clear();
  }
};

constexpr const char* kClassDoc =
    "PDF Page - one page of a document: boxes, rotation, label, attributes and resources.";

py::object to_py(const std::optional<PageBox>& b) {
  if (!b) return py::none();
  return py::make_tuple((*b)[0], (*b)[1], (*b)[2], (*b)[3]);
}

py::object to_py(const std::optional<std::string>& s) {
  if (!s) return py::none();
  return py::str(*s);
}

py::object to_py(uint32_t v) { return py::int_(v); }
py::object to_py(int64_t v) { return py::int_(v); }

// The separator goes before each value but the first, giving "Some((a, b, c, d))" for a box and
// "None" without one.
std::string box_repr(const std::optional<PageBox>& b) {
  if (!b) return "None";
  std::string s = "Some((";
  for (size_t i = 0; i < b->size(); ++i) s += (i ? ", " : "") + format_tuple((*b)[i]);
  return s + "))";
}

convert::ToPyOptions conversion(const PyPDFPage& p, bool resolve_refs, bool with_py_doc) {
  convert::ToPyOptions o;
  o.doc = p.doc.get();
  o.resolve_refs = resolve_refs;
  // After PageRefs::clear the reference is None, and the option is then left unset instead of
  // passing None off as a document.
  if (with_py_doc && p.py_doc && !p.py_doc.is_none()) o.py_doc = p.py_doc;
  return o;
}

// attrs: names as str, references resolved. resources: references kept as
// companion references to the page's document.
py::object cached_dict(py::handle self, LazyPyValue PyPDFPage::*cell, const PDFDict PDFPage::*source,
                       bool resolve_refs) {
  PyPDFPage& p = initialized_value<PyPDFPage>(self);
  SharedUse use(p.use);
  return (p.*cell).get(
      [&] {
        // Held here: the collector may clear the page's own reference meanwhile.
        const py::object py_doc = p.py_doc;
        p.doc->renew_decode_budget();
        convert::ToPyOptions o = conversion(p, resolve_refs, true);
        // Resolved objects are shared by all pages of the document, so each
        // page converts only its own dictionary and what no page did before.
        if (resolve_refs && py_doc) {
          // The shared store is used only when the Python document wraps the very core document
          // this page came from, so values resolved in one document never serve another. Resources
          // keep their references and therefore skip this.
          if (PyPDFDocument* d = constructed_value<PyPDFDocument>(py_doc); d != nullptr && d->inner == p.doc)
            o.shared = &d->attrs_objects;
        }
        return py::object(convert::pdf_dict_values_to_py((*p.core).*source, o));
      },
      [] { return py::object(py::dict()); });
}

py::object annots(py::handle self) {
  PyPDFPage& p = initialized_value<PyPDFPage>(self);
  SharedUse use(p.use);
  return p.annots_list.get(
      [&]() -> py::object {
        // A page without annotations gives an empty list before the decode budget is touched.
        if (!p.core->annots) return py::list();
        p.doc->renew_decode_budget();
        const PDFObject* entry = &*p.core->annots;
        // Owns a fetched object for the rest of the function: `entry` and `items` are plain
        // pointers, into this object or into the core page.
        PDFObjectPtr fetched;
        if (const PDFObjRef* ref = entry->ref_if()) {
          // An entry that cannot be fetched stays the reference, which is no list.
          if (auto r = p.doc->getobj_shared(ref->objid); r.ok()) {
            fetched = std::move(r).value();
            entry = fetched.get();
          }
        }
        const PDFArray* items = entry->array_if();
        // Anything but an array, including a reference that could not be fetched, counts as no
        // annotations and raises nothing.
        if (items == nullptr) return py::list();
        const convert::ToPyOptions o = conversion(p, true, false);
        py::list out;
        for (const PDFObject& item : *items) {
          py::object converted = convert::pdf_object_to_py(item, o);
          // Items that convert to None are left out, so positions can shift: if the second of
          // three does, the third lands at index 1.
          if (!converted.is_none()) out.append(std::move(converted));
        }
        return out;
      },
      [] { return py::object(py::list()); });
}

// Registers one read-only property for a copied field. The field's type picks the to_py overload
// at compile time, so a field of a new type needs an overload of its own. The member pointer is
// captured by value because the getter outlives this call.
template <class Field>
void def_scalar(py::class_<PyPDFPage>& cls, const char* name, Field PyPDFPage::*field, const char* doc) {
  cls.def_property_readonly(
      name,
      [field](py::handle self) -> py::object {
        PyPDFPage& p = initialized_value<PyPDFPage>(self);
        SharedUse use(p.use);
        return to_py(p.*field);
      },
      doc);
}

}  // namespace

namespace document {

void register_pdf_page(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PyPDFPage> cls(m, "PDFPage", kClassDoc, gc_type_setup<PyPDFPage, PageRefs>());
  def_scalar(cls, "pageid", &PyPDFPage::pageid, "Page object ID");
  def_scalar(cls, "mediabox", &PyPDFPage::mediabox, "Media box (physical page size) as (x0, y0, x1, y1)");
  def_scalar(cls, "cropbox", &PyPDFPage::cropbox, "Crop box (if different from mediabox)");
  def_scalar(cls, "bleedbox", &PyPDFPage::bleedbox, "Bleed box (printing bleed area)");
  def_scalar(cls, "trimbox", &PyPDFPage::trimbox, "Trim box (finished page size)");
  def_scalar(cls, "artbox", &PyPDFPage::artbox, "Art box (meaningful content area)");
  def_scalar(cls, "rotate", &PyPDFPage::rotate, "Page rotation in degrees");
  def_scalar(cls, "label", &PyPDFPage::label, "Page label (logical page number)");
  cls.def_property_readonly("annots", &annots, "Get page annotations as list of dicts");
  cls.def_property_readonly(
      "attrs",
      [](py::handle self) { return cached_dict(self, &PyPDFPage::attrs_dict, &PDFPage::attrs, true); },
      "Get page attributes dict (resolved)");
  cls.def_property_readonly(
      "resources",
      [](py::handle self) {
        return cached_dict(self, &PyPDFPage::resources_dict, &PDFPage::resources, false);
      },
      "Get page resources dict (resolved)");
  cls.def("__repr__", [](py::handle self) {
    PyPDFPage& p = initialized_value<PyPDFPage>(self);
    SharedUse use(p.use);
    // Uses only the copied fields, so printing a page starts no conversion and cannot fail on a
    // damaged attribute.
    return "PDFPage(pageid=" + std::to_string(p.pageid) + ", mediabox=" + box_repr(p.mediabox) +
           ", rotate=" + std::to_string(p.rotate) + ")";
  });
  add_name(m, "PDFPage", cls);
}

CorePage core_page_of(const py::handle& obj) {
  // Null here means that the object is not a usable page, and the error names the type that was
  // passed.
  PyPDFPage* page = constructed_value<PyPDFPage>(obj);
  if (page == nullptr)
    throw py::type_error("'" + std::string(Py_TYPE(obj.ptr())->tp_name) +
                         "' object cannot be converted to 'PDFPage'");
  SharedUse use(page->use);
  // A function that takes a page thus starts with the whole decode budget, as the document's own
  // getters do.
  if (page->doc) page->doc->renew_decode_budget();
  return CorePage{page->core, page->doc};
}

}  // namespace document

}  // namespace vostrel::py_bind
