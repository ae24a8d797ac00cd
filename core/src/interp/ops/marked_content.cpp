// Marked-content property lists converted to PDFStackValue maps.
#include <unordered_set>

#include "document/pdf_document.h"
#include "interp/pdf_page_interpreter_base.h"

namespace vostrel {

namespace {

// A keyword, or a container nested too deep, gives nothing, and the container around it leaves it
// out. An array of 1, a keyword and 2 thus becomes an array of two values, so positions can shift.
std::optional<PDFStackValue> token_value(const PSToken& t, size_t depth) {
  switch (t.type()) {
    case PSToken::Type::Int: return PDFStackValue::make_int(*t.int_if());
    case PSToken::Type::Real: return PDFStackValue::make_real(*t.real_if());
    case PSToken::Type::Bool: return PDFStackValue::make_bool(*t.bool_if());
    case PSToken::Type::Literal: return PDFStackValue::make_name(*t.literal_if());
    case PSToken::Type::String: return PDFStackValue::make_string(*t.string_if());
    case PSToken::Type::Keyword: return std::nullopt;
    case PSToken::Type::Array: {
      // Only containers test the depth: a scalar found at the limit is still converted.
      if (depth >= kMaxPropertyDepth) return std::nullopt;
      PDFStackValue::Array out;
      for (const PSToken& e : *t.array_if())
        if (auto v = token_value(e, depth + 1)) out.push_back(std::move(*v));
      return PDFStackValue::make_array(std::move(out));
    }
    case PSToken::Type::Dict: {
      if (depth >= kMaxPropertyDepth) return std::nullopt;
      PDFStackValue::Dict out;
      for (const auto& [k, v] : *t.dict_if())
        if (auto c = token_value(v, depth + 1)) out.insert_or_assign(k, std::move(*c));
      return PDFStackValue::make_dict(std::move(out));
    }
  }
  return std::nullopt;
}

// Converts a PDF object, following references through the document. A
// reference already being converted (a cycle) converts to nothing; depth and
// the number of values built are bounded, so shared references cannot expand
// a small file into an exponential amount of work.
class ObjectConverter {
 public:
  explicit ObjectConverter(const PDFDocument* doc) : doc_(doc) {}

  std::optional<PDFStackValue> run(const PDFObject& o, size_t depth) {
    // Every visit counts, including nulls and references. Once the limit is reached the remaining
    // elements drop out, but values already built stay, so a large object comes back cut short
    // instead of failing.
    if (nodes_ >= kMaxPropertyNodes) return std::nullopt;
    ++nodes_;
    switch (o.type()) {
      case PDFObject::Type::Null: return std::nullopt;
      case PDFObject::Type::Bool: return PDFStackValue::make_bool(*o.bool_if());
      case PDFObject::Type::Int: return PDFStackValue::make_int(*o.int_if());
      case PDFObject::Type::Real: return PDFStackValue::make_real(*o.real_if());
      case PDFObject::Type::Name: return PDFStackValue::make_name(*o.name_if());
      case PDFObject::Type::String: return PDFStackValue::make_string(*o.string_if());
      case PDFObject::Type::Stream: return std::nullopt;
      case PDFObject::Type::Array: {
        if (depth >= kMaxPropertyDepth) return std::nullopt;
        PDFStackValue::Array out;
        for (const PDFObject& e : *o.array_if())
          if (auto v = run(e, depth + 1)) out.push_back(std::move(*v));
        return PDFStackValue::make_array(std::move(out));
      }
      case PDFObject::Type::Dict: {
        if (depth >= kMaxPropertyDepth) return std::nullopt;
        PDFStackValue::Dict out;
        for (const auto& [k, v] : *o.dict_if())
          if (auto c = run(v, depth + 1)) out.insert_or_assign(k, std::move(*c));
        return PDFStackValue::make_dict(std::move(out));
      }
      case PDFObject::Type::Ref: {
        // A reference uses up a level of its own: for a dictionary at depth 0, a referenced value
        // is visited at depth 1 and its target at depth 2. This also bounds long chains of
        // references.
        if (!doc_ || depth >= kMaxPropertyDepth) return std::nullopt;
        const PDFObjRef ref = *o.ref_if();
        // The object number fills the high 32 bits and the generation the low ones, so 5 0 and 0 5
        // give different keys.
        const uint64_t key = (uint64_t{ref.objid} << 32) | ref.genno;
        if (!active_.insert(key).second) return std::nullopt;  // a cycle
        std::optional<PDFStackValue> v;
        auto r = doc_->resolve_shared(o);
        if (r.ok()) v = run(*r.value(), depth + 1);
        // Erased on the way out, so an array naming the same object twice converts it twice. Only
        // a reference met inside its own target is dropped.
        active_.erase(key);
        return v;
      }
    }
    return std::nullopt;
  }

 private:
  const PDFDocument* doc_;
  // The references on the path from the root to the current value, not all those seen so far.
  std::unordered_set<uint64_t> active_;
  size_t nodes_ = 0;
};

}  // namespace

std::optional<PDFStackValue> PDFPageInterpreterBase::pstoken_to_stackvalue(const PSToken& token) {
  return token_value(token, 0);
}

// A new converter for each call, so the node budget applies to one property value and not to the
// page.
std::optional<PDFStackValue> PDFPageInterpreterBase::pdfobject_to_stackvalue(const PDFObject& obj) const {
  return ObjectConverter(doc_).run(obj, 0);
}

// Returns a copy, which stays valid when resources_ is replaced. An entry that is missing, fails
// to resolve or is not a dictionary gives nothing.
std::optional<PDFDict> PDFPageInterpreterBase::properties_dict() const {
  const PDFObject* p = dict_get(resources_, "Properties");
  if (!p) return std::nullopt;
  if (const PDFDict* d = p->dict_if()) return *d;
  if (p->is_ref() && doc_) {
    auto r = doc_->resolve_shared(*p);
    if (r.ok())
      if (const PDFDict* d = r.value()->dict_if()) return *d;
  }
  return std::nullopt;
}

// Accepts a dictionary written in the content stream or a name to look up under Properties. Every
// failure gives an empty dictionary, so a caller cannot tell it from an empty property list.
PDFStackDict PDFPageInterpreterBase::props_from_token(const PSToken* token) const {
  if (!token) return {};
  if (token->is_dict()) {
    PDFStackDict out;
    // Starts at depth 1 because the dictionary itself is level 0, which gives the same nesting
    // limit as pstoken_to_stackvalue.
    for (const auto& [k, v] : *token->dict_if())
      if (auto c = token_value(v, 1)) out.insert_or_assign(k, std::move(*c));
    return out;
  }
  if (token->is_literal()) {
    // Looked up in place: copying the category for every BDC would make a
    // page with many sections quadratic.
    const PDFObject* p = dict_get(resources_, "Properties");
    if (!p) return {};
    // Keeps a resolved category alive: props and the iterator below point into it, so it must be
    // declared outside the block that fills it.
    PDFObjectPtr holder;
    const PDFDict* props = p->dict_if();
    if (!props && p->is_ref() && doc_) {
      auto r = doc_->resolve_shared(*p);
      if (r.ok()) {
        holder = std::move(r).value();
        props = holder->dict_if();
      }
    }
    if (!props) return {};
    auto it = find_named(*props, token->literal_bytes());
    if (it == props->end()) return {};
    auto v = pdfobject_to_stackvalue(it->second);
    // A property that converts to something other than a dictionary is dropped. The value is
    // local, so its dictionary can be moved out.
    if (v)
      if (PDFStackDict* d = v->dict_if()) return std::move(*d);
    return {};
  }
  return {};
}

}  // namespace vostrel
