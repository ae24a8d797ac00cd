/*
 * Turns parsed PDF objects and PostScript tokens into Python values by recursion, in three
 * separate walks. pdf_object_to_py follows its options: references are resolved or wrapped by
 * make_objref, and if a shared store is set, resolved objects are looked up and kept there.
 * pdf_object_to_py_simple takes no options and resolves no references, and pstoken_to_py consumes
 * tokens. A set of references handed down through the first walk stops cycles, and one depth
 * counter per thread limits nesting in all three; both cut off with None.
 */
#include "convert/pdf_to_py.h"

#include <string>
#include <utility>

#include "convert/companion.h"
#include "convert/intern_tables.h"
#include "convert/py_text.h"
#include "convert/resolved_objects.h"
#include "document/pdf_document.h"
#include "document/py_pdf_stream.h"

namespace py = pybind11;

namespace vostrel::py_bind::convert {

namespace {

// Nesting of the conversion running on this thread; streams convert their
// attributes through this file again, so one counter covers the whole value.
thread_local size_t t_depth = 0;

// Counts one level for the lifetime of a call, also when an exception unwinds it. The count goes
// up before too_deep is asked, so level kMaxConversionDepth is still converted and the next one
// becomes None.
class DepthGuard {
 public:
  DepthGuard() { ++t_depth; }
  ~DepthGuard() { --t_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool too_deep() const { return t_depth > kMaxConversionDepth; }
};

py::bytes bytes_to_py(const Bytes& b) {
  return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
}

// The pointers are dereferenced without a null test because each getter is called only for the
// type the switch has just matched.
py::object scalar_to_py(const PDFObject& obj) {
  switch (obj.type()) {
    case PDFObject::Type::Bool:
      return py::bool_(*obj.bool_if());
    case PDFObject::Type::Int:
      return py::int_(*obj.int_if());
    case PDFObject::Type::Real:
      return py::float_(*obj.real_if());
    case PDFObject::Type::String:
      return bytes_to_py(*obj.string_if());
    default:
      return py::none();
  }
}

py::object resolve_shared_ref_to_py(PDFObjRef ref, const ToPyOptions& options, VisitedRefs& in_progress,
                                    bool kid);

// A dictionary through the store. Each element of /Kids is converted as a
// kid, whose /Parent is None: it is the node being converted. So a page tree
// holds no cycle, and each node is converted at most twice (as a kid and as
// reached otherwise), whichever page asks first.
py::dict shared_dict_to_py(const PDFDict& dict, const ToPyOptions& options, VisitedRefs& in_progress,
                           bool kid) {
  py::dict out;
  for (const auto& [key, value] : dict) {
    py::object converted;
    if (kid && key == "Parent") {
      converted = py::none();
    } else if (const PDFArray* items = value.array_if(); items != nullptr && key == "Kids") {
      py::list list(items->size());
      for (size_t i = 0; i < items->size(); ++i) {
        // An element that is no reference is converted as an ordinary value, so the /Parent of a
        // dictionary written directly in /Kids is not replaced by None here.
        const PDFObjRef* item_ref = (*items)[i].ref_if();
        list[i] = item_ref != nullptr ? resolve_shared_ref_to_py(*item_ref, options, in_progress, true)
                                      : pdf_object_to_py_internal((*items)[i], options, in_progress);
      }
      converted = std::move(list);
    } else {
      converted = pdf_object_to_py_internal(value, options, in_progress);
    }
    out[utf8_lossy_str(key)] = std::move(converted);
  }
  return out;
}

// Through the store: each object is converted once (per view) and then
// shared; only a reference back to an object still being converted is None.
py::object resolve_shared_ref_to_py(PDFObjRef ref, const ToPyOptions& options, VisitedRefs& in_progress,
                                    bool kid) {
  DepthGuard depth;
  if (depth.too_deep()) return py::none();
  // Has to be read before the insert below, after which the set is no longer empty. It is true
  // only if no other object is being converted above this one, and goes to both find and store.
  const bool rootless = in_progress.empty();
  if (py::object hit = options.shared->find(ref.objid, kid, rootless)) return hit;
  // By number alone, as the object is fetched; a kid is another view.
  const PDFObjRef key{ref.objid, kid ? 1u : 0u};
  if (!in_progress.insert(key) || options.doc == nullptr) return py::none();
  auto target = options.doc->getobj_shared(ref.objid);
  if (!target.ok()) {
    in_progress.erase(key);
    return py::none();
  }
  // A dictionary is converted directly because pdf_object_to_py_internal has no parameter to carry
  // `kid`.
  const PDFObject& obj = *target.value();
  py::object value = obj.dict_if() != nullptr ? shared_dict_to_py(*obj.dict_if(), options, in_progress, kid)
                                              : pdf_object_to_py_internal(obj, options, in_progress);
  // Removed so that the set holds just the chain being converted; a later sibling reference to the
  // same object is then not mistaken for a cycle.
  in_progress.erase(key);
  return options.shared->store(ref.objid, kid, rootless, std::move(value));
}

py::object resolve_ref_to_py(PDFObjRef ref, const ToPyOptions& options, VisitedRefs& visited) {
  if (options.shared != nullptr) return resolve_shared_ref_to_py(ref, options, visited, false);
  // Without a store, a reference stays in `visited` for the rest of the conversion, so a repeat
  // becomes None even where there is no cycle: an array holding 5 0 R twice gives [value, None].
  if (!visited.insert(ref) || options.doc == nullptr) return py::none();
  auto target = options.doc->getobj_shared(ref.objid);
  if (!target.ok()) return py::none();
  return pdf_object_to_py_internal(*target.value(), options, visited);
}

}  // namespace

py::object pdf_object_to_py_internal(const PDFObject& obj, const ToPyOptions& options,
                                     VisitedRefs& visited) {
  DepthGuard depth;
  if (depth.too_deep()) return py::none();
  switch (obj.type()) {
    case PDFObject::Type::Name:
      if (options.name_as_psliteral) return name_to_psliteral(*obj.name_if());
      return utf8_lossy_str(*obj.name_if());
    case PDFObject::Type::Array: {
      const PDFArray& items = *obj.array_if();
      py::list out(items.size());
      for (size_t i = 0; i < items.size(); ++i)
        out[i] = pdf_object_to_py_internal(items[i], options, visited);
      return out;
    }
    case PDFObject::Type::Dict:
      return pdf_dict_to_py_internal(*obj.dict_if(), options, visited);
    case PDFObject::Type::Stream:
      return py::cast(PyPDFStream::from_core(*obj.stream_if(), options, visited));
    case PDFObject::Type::Ref:
      if (options.resolve_refs) return resolve_ref_to_py(*obj.ref_if(), options, visited);
      return make_objref(options.py_doc, obj.ref_if()->objid);
    default:
      return scalar_to_py(obj);
  }
}

py::dict pdf_dict_to_py_internal(const PDFDict& dict, const ToPyOptions& options,
                                 VisitedRefs& visited) {
  // With a store, even a dictionary that was not reached through a reference goes this way, so its
  // /Kids are converted as kids.
  if (options.shared != nullptr) return shared_dict_to_py(dict, options, visited, false);
  py::dict out;
  for (const auto& [key, value] : dict)
    out[utf8_lossy_str(key)] = pdf_object_to_py_internal(value, options, visited);
  return out;
}

py::object pdf_object_to_py(const PDFObject& obj, const ToPyOptions& options) {
  VisitedRefs visited;
  return pdf_object_to_py_internal(obj, options, visited);
}

// Each value starts with its own empty set of visited references. When references are resolved
// without a store, two keys that refer to the same object therefore both get its value, where
// pdf_object_to_py on the whole dictionary would give None for the second.
py::dict pdf_dict_values_to_py(const PDFDict& dict, const ToPyOptions& options) {
  py::dict out;
  for (const auto& [key, value] : dict) out[utf8_lossy_str(key)] = pdf_object_to_py(value, options);
  return out;
}

// Needs no set of visited references because it follows none: a reference becomes an object
// holding its two numbers. Dictionary keys are interned literals here, not str.
py::object pdf_object_to_py_simple(const PDFObject& obj) {
  DepthGuard depth;
  if (depth.too_deep()) return py::none();
  switch (obj.type()) {
    case PDFObject::Type::Name:
      return intern_psliteral(*obj.name_if());
    case PDFObject::Type::Array: {
      const PDFArray& items = *obj.array_if();
      py::list out(items.size());
      for (size_t i = 0; i < items.size(); ++i) out[i] = pdf_object_to_py_simple(items[i]);
      return out;
    }
    case PDFObject::Type::Dict: {
      py::dict out;
      for (const auto& [key, value] : *obj.dict_if())
        out[intern_psliteral(key)] = pdf_object_to_py_simple(value);
      return out;
    }
    case PDFObject::Type::Stream:
      return py::none();
    case PDFObject::Type::Ref:
      return make_objref(obj.ref_if()->objid, obj.ref_if()->genno);
    default:
      return scalar_to_py(obj);
  }
}

// Takes the token by value because literals and nested items are moved out of it. Dictionary keys
// become str, unlike those of pdf_object_to_py_simple.
py::object pstoken_to_py(PSToken token) {
  DepthGuard depth;
  if (depth.too_deep()) return py::none();
  switch (token.type()) {
    case PSToken::Type::Int:
      return py::int_(*token.int_if());
    case PSToken::Type::Real:
      return py::float_(*token.real_if());
    case PSToken::Type::Bool:
      return py::bool_(*token.bool_if());
    case PSToken::Type::Literal:
      return intern_psliteral(std::move(token).take_literal());
    case PSToken::Type::Keyword:
      return intern_pskeyword(std::string(token.keyword_if()->as_bytes()));
    case PSToken::Type::String:
      return bytes_to_py(*token.string_if());
    case PSToken::Type::Array: {
      PSTokenArray& items = *token.array_if();
      py::list out(items.size());
      for (size_t i = 0; i < items.size(); ++i) out[i] = pstoken_to_py(std::move(items[i]));
      return out;
    }
    case PSToken::Type::Dict: {
      py::dict out;
      for (auto& [key, value] : *token.dict_if())
        out[utf8_lossy_str(key)] = pstoken_to_py(std::move(value));
      return out;
    }
  }
  return py::none();
}

}  // namespace vostrel::py_bind::convert
