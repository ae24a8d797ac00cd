// Core PDF values and parser tokens to Python values. Every call builds new
// Python containers; nothing is shared with the core object. All functions
// need the interpreter lock and never release it.
//
// Names become str (or companion literals), strings bytes, streams
// _vostrel.PDFStream, references companion PDFObjRef objects or, when
// resolving, the referenced object itself. Deeper than kMaxConversionDepth
// containers and references a value becomes None: a crafted document could
// chain references without end.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "model/pdf_object.h"
#include "parser/ps_token.h"

namespace vostrel {
class PDFDocument;
}

namespace vostrel::py_bind::convert {

constexpr size_t kMaxConversionDepth = 256;

class ResolvedObjects;

// The (objid, genno) pairs reached while resolving one top-level value; only
// ever added to. A reference met a second time, anywhere in the same value,
// converts to None: that cuts cycles and keeps the work linear.
// With a ResolvedObjects store it holds the objects being converted instead
// (removed when done): only a reference back to one of them is None.
class VisitedRefs {
 public:
  // False when the pair was already there.
  bool insert(PDFObjRef ref) {
    return seen_.insert(uint64_t{ref.objid} << 32 | ref.genno).second;
  }
  void erase(PDFObjRef ref) { seen_.erase(uint64_t{ref.objid} << 32 | ref.genno); }
  bool empty() const { return seen_.empty(); }

 private:
  std::unordered_set<uint64_t> seen_;
};

struct ToPyOptions {
  // Follows references when resolve_refs is set; may be null (then every
  // resolved reference is None).
  const PDFDocument* doc = nullptr;
  // Names as companion literals (quorvale.psparser.PSLiteral) instead of str.
  bool name_as_psliteral = false;
  // References followed through `doc` instead of companion PDFObjRef objects.
  bool resolve_refs = false;
  // The document that companion PDFObjRef objects receive; null gives None.
  pybind11::handle py_doc;
  // Resolved references taken from and added to this store (objects
  // converted with these same options) instead of converted anew.
  ResolvedObjects* shared = nullptr;
};

// The conversion with flags; `visited` is shared by the whole recursion and
// by every value of one top-level conversion.
pybind11::object pdf_object_to_py_internal(const PDFObject& obj, const ToPyOptions& options,
                                           VisitedRefs& visited);
// A dict keyed by str, each value converted as above with the same set.
pybind11::dict pdf_dict_to_py_internal(const PDFDict& dict, const ToPyOptions& options,
                                       VisitedRefs& visited);
// One top-level value with a fresh visited set.
pybind11::object pdf_object_to_py(const PDFObject& obj, const ToPyOptions& options);
// A dict keyed by str whose values are each converted as one top-level
// value (a fresh visited set per value).
pybind11::dict pdf_dict_values_to_py(const PDFDict& dict, const ToPyOptions& options);

// Objects parsed without a document: names are the shared _vostrel.PSLiteral
// objects (dict keys too), streams None, references PDFObjRef(None, objid, genno).
pybind11::object pdf_object_to_py_simple(const PDFObject& obj);

// Parser tokens: literals and keywords are the shared _vostrel.PSLiteral and
// _vostrel.PSKeyword objects; dict keys are str.
pybind11::object pstoken_to_py(PSToken token);

}  // namespace vostrel::py_bind::convert
