// XObjects and inline images: what Do and an inline image hand the device.
#include <algorithm>

#include "document/pdf_document.h"
#include "interp/pdf_page_interpreter_base.h"

namespace vostrel {

// Needs four leading numbers and ignores further entries. The order is kept as written: [100 100 0
// 0] is not turned into a rectangle with its smaller corner first. References are not followed.
std::optional<Rect> PDFPageInterpreterBase::parse_bbox(const PDFObject* obj) {
  if (!obj) return std::nullopt;
  const PDFArray* a = obj->array_if();
  if (!a || a->size() < 4) return std::nullopt;
  double v[4];
  for (size_t i = 0; i < 4; ++i) {
    auto n = (*a)[i].num_if();
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return Rect{v[0], v[1], v[2], v[3]};
}

// Never fails: one entry that is not a number gives the whole identity matrix, not a partly filled
// one.
Matrix PDFPageInterpreterBase::parse_matrix(const PDFObject* obj) {
  if (!obj) return Matrix::identity();
  const PDFArray* a = obj->array_if();
  if (!a || a->size() < 6) return Matrix::identity();
  double v[6];
  for (size_t i = 0; i < 6; ++i) {
    auto n = (*a)[i].num_if();
    if (!n) return Matrix::identity();
    v[i] = *n;
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// A form comes back as the return value and an image through `image`; when both are empty there is
// nothing to draw. The image pointer leads into an entry of xobjmap_, so it must not be used after
// init_resources has cleared that map.
std::optional<PDFPageInterpreterBase::FormRun> PDFPageInterpreterBase::prepare_xobject(
    const std::string& name, std::string_view bytes, const PDFStream** image) {
  *image = nullptr;
  diag("Do XObject: ", name);
  // The lookup and the recursion guard go by the raw bytes; `name` serves only the messages.
  auto it = find_named(xobjmap_, bytes);
  if (it == xobjmap_.end()) return std::nullopt;
  const PDFStream& xobj = *it->second;
  const PDFObject* st = xobj.get("Subtype");
  const std::string* subtype = st ? st->name_if() : nullptr;
  if (!subtype) return std::nullopt;

  // A form without a BBox fails this test and the image test below, so it is skipped without a
  // message.
  if (*subtype == "Form" && xobj.get("BBox")) {
    // The name guard, then the bounds on depth and on the page's form bytes,
    // all before anything is decoded.
    if (std::find(xobj_stack_.begin(), xobj_stack_.end(), bytes) != xobj_stack_.end()) {
      diag("Skip recursive Form XObject: ", name);
      return std::nullopt;
    }
    if (xobj_stack_.size() >= kMaxFormDepth) {
      diag("Skip Form XObject nested too deep (kMaxFormDepth): ", name);
      return std::nullopt;
    }
    if (form_bytes_ >= kMaxFormBytesPerPage) {
      diag("Skip Form XObject: form budget of the page spent (kMaxFormBytesPerPage): ", name);
      return std::nullopt;
    }
    diag("Do Form XObject: ", name);
    auto bbox = parse_bbox(xobj.get("BBox"));
    if (!bbox) return std::nullopt;
    FormRun run;
    run.bbox = *bbox;
    run.matrix = parse_matrix(xobj.get("Matrix"));

    const PDFObject* res = xobj.get("Resources");
    std::optional<PDFDict> own;
    if (res) {
      if (const PDFDict* d = res->dict_if()) {
        own = *d;
      } else if (res->is_ref() && doc_) {
        auto r = doc_->resolve_shared(*res);
        if (r.ok())
          if (const PDFDict* d = r.value()->dict_if()) own = *d;
      }
    }
    // The resources in force stand in when the form's own are missing, unresolvable or not a
    // dictionary. An empty dictionary counts as its own and inherits nothing.
    run.resources = own ? std::move(*own) : resources_;

    // A form drawn again comes from the document's decoded streams.
    std::optional<SharedBytes> data;
    if (doc_) {
      auto r = doc_->decode_stream_cached(xobj);
      if (!r.ok()) {
        // Past the document's decode budget, the message names it.
        diag("Do Form XObject: ", name, " decode failed: " + r.error().to_string());
        return std::nullopt;
      }
      data = std::move(r).value();
    } else {
      data = xobj.data ? SharedBytes::copy_of(ByteView(*xobj.data)) : xobj.rawdata;
    }
    // The subtraction cannot wrap, because the earlier test left form_bytes_ below the limit. Were
    // the limit 100 with 70 spent, a form of 31 bytes would be refused and one of 30 accepted.
    if (data->size() > kMaxFormBytesPerPage - form_bytes_) {
      diag("Skip Form XObject: past the form budget of the page (kMaxFormBytesPerPage): ", name);
      return std::nullopt;
    }
    // Charged after the size test, so a form refused above costs no operators; a refusal here
    // leaves form_bytes_ as it was.
    if (!charge_operators(kFormRunOperatorCost)) return std::nullopt;
    diag("Do Form XObject: ", name, " data len " + std::to_string(data->size()));
    form_bytes_ += data->size();
    run.data = std::move(*data);
    return run;
  }
  // Width and Height are tested for presence only, not for type or value.
  if (*subtype == "Image" && xobj.get("Width") && xobj.get("Height")) *image = &xobj;
  return std::nullopt;
}

namespace {

std::optional<PDFObject> scalar_object(const PSToken& t) {
  switch (t.type()) {
    case PSToken::Type::Int: return PDFObject::make_int(*t.int_if());
    case PSToken::Type::Real: return PDFObject::make_real(*t.real_if());
    case PSToken::Type::Bool: return PDFObject::make_bool(*t.bool_if());
    case PSToken::Type::Literal: return PDFObject::make_name(*t.literal_if());
    case PSToken::Type::String: return PDFObject::make_string(*t.string_if());
    default: return std::nullopt;
  }
}

// Keeps one level of nesting. A container or keyword inside an array is left out, while in a
// dictionary its key stays with a default PDFObject as the value.
PDFObject inline_value(const PSToken& t) {
  if (auto s = scalar_object(t)) return std::move(*s);
  if (const PSTokenArray* a = t.array_if()) {
    PDFArray out;
    for (const PSToken& e : *a)
      if (auto s = scalar_object(e)) out.push_back(std::move(*s));
    return PDFObject::make_array(std::move(out));
  }
  if (const PSTokenDict* d = t.dict_if()) {
    PDFDict out;
    for (const auto& [k, v] : *d) out.insert_or_assign(k, scalar_object(v).value_or(PDFObject()));
    return PDFObject::make_dict(std::move(out));
  }
  return PDFObject();  // a keyword
}

// Matches exact case; other keys, full names included, pass through. The result may view the
// caller's key, so it must be copied before that key goes away.
std::string_view expanded_key(std::string_view k) {
  if (k == "W") return "Width";
  if (k == "H") return "Height";
  if (k == "F") return "Filter";
  if (k == "BPC") return "BitsPerComponent";
  if (k == "CS") return "ColorSpace";
  if (k == "IM") return "ImageMask";
  if (k == "DP") return "DecodeParms";
  return k;
}

}  // namespace

PDFStream PDFPageInterpreterBase::inline_image_stream(InlineImageToken&& img) {
  PDFDict attrs;
  // Only top-level keys are expanded: a CS value of G stays G, which ImageColorSpaceResolver
  // accepts. If W and Width both occur they share one key, and the one visited later wins.
  for (const auto& [k, v] : img.dict) attrs.insert_or_assign(std::string(expanded_key(k)), inline_value(v));
  return PDFStream(std::move(attrs), std::move(img.data));
}

}  // namespace vostrel
