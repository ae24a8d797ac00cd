/*
 * Turns a /ColorSpace object into a plain ImageColorSpace: a model, a component count and, for
 * palettes, the base space and the lookup bytes. resolve starts a step counter and passes it by
 * reference to resolve_at, which tries a name as a built-in family, then as a resource name, and
 * hands arrays to resolve_array. That may come back to resolve_at for an ICC alternate or a
 * palette base. One counter runs through the whole walk, so the bound holds for the total and not
 * per branch. Failures raise no error: the result is a space that is not known().
 */
#include "interp/image_color_space_resolver.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/pdf_document.h"

namespace vostrel {
namespace {

using Model = ImageColorSpace::Model;

ImageColorSpace space(Model model, uint32_t n) {
  ImageColorSpace cs;
  cs.model = model;
  cs.ncomponents = n;
  return cs;
}

// Folds ASCII letters only. The size test must come first, since std::equal reads as many
// characters of b as a has.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// A colour-space family named on its own; unknown for other names. The
// inline-image abbreviations count in any letter case, as export reads them.
ImageColorSpace named_family(std::string_view name) {
  if (name == "DeviceGray" || name == "CalGray" || equals_ignoring_case(name, "G")) return space(Model::Gray, 1);
  if (name == "DeviceRGB" || name == "CalRGB" || equals_ignoring_case(name, "RGB")) return space(Model::Rgb, 3);
  if (name == "DeviceCMYK" || equals_ignoring_case(name, "CMYK")) return space(Model::Other, 4);
  if (name == "Lab") return space(Model::Other, 3);
  if (name == "Separation") return space(Model::Other, 1);
  return {};
}

// 1 gives Gray and 3 gives Rgb; a profile with 4 components becomes Other with 4.
ImageColorSpace icc_space(uint32_t n) {
  return space(n == 1 ? Model::Gray : n == 3 ? Model::Rgb : Model::Other, n);
}

}  // namespace

ImageColorSpace ImageColorSpaceResolver::resolve(const PDFObject* cs) const {
  size_t steps = 0;
  return resolve_at(cs, steps);
}

// Only references cost a step. A direct object comes back as a pointer that owns nothing, so the
// result must not outlive obj.
PDFObjectPtr ImageColorSpaceResolver::follow(const PDFObject* obj, size_t& steps) const {
  if (obj == nullptr) return nullptr;
  if (!obj->is_ref()) return PDFObjectPtr(std::shared_ptr<const PDFObject>(), obj);  // borrowed
  if (doc_ == nullptr || ++steps > kMaxColorSpaceSteps) return nullptr;
  auto r = doc_->resolve_shared(*obj);
  if (!r.ok()) return nullptr;
  return std::move(r).value();
}

ImageColorSpace ImageColorSpaceResolver::resolve_at(const PDFObject* cs, size_t& steps) const {
  // Each level costs a step besides those for references. A resource name defined as itself
  // therefore stops at the 17th step and counts as unknown.
  if (++steps > kMaxColorSpaceSteps) return {};
  const PDFObjectPtr obj = follow(cs, steps);
  if (!obj) return {};
  if (const PDFArray* a = obj->array_if()) return resolve_array(*a, steps);
  const std::string* name = obj->name_if();
  if (name == nullptr) return {};
  ImageColorSpace family = named_family(*name);
  // Built-in names win: a resource entry called DeviceRGB is not consulted.
  if (family.known()) return family;
  // A name the resources define.
  const PDFObjectPtr spaces = follow(dict_get(resources_, "ColorSpace"), steps);
  const PDFDict* dict = spaces ? spaces->dict_if() : nullptr;
  if (dict == nullptr) return {};
  return resolve_at(dict_get(*dict, *name), steps);
}

ImageColorSpace ImageColorSpaceResolver::resolve_array(const PDFArray& a, size_t& steps) const {
  if (a.empty()) return {};
  const PDFObjectPtr first = follow(&a[0], steps);
  const std::string* family = first ? first->name_if() : nullptr;
  if (family == nullptr) return {};
  if (*family == "Indexed" || *family == "I") return resolve_indexed(a, steps);
  if (*family == "ICCBased") {
    const PDFObjectPtr icc = a.size() > 1 ? follow(&a[1], steps) : nullptr;
    const PDFStream* s = icc ? icc->stream_if() : nullptr;
    if (s == nullptr) return {};
    const PDFObject* n = s->get("N");
    if (n != nullptr && n->int_if() != nullptr && *n->int_if() >= 1 && *n->int_if() <= kMaxColorComponents)
      return icc_space(static_cast<uint32_t>(*n->int_if()));
    // Reached when N is missing, not a direct integer or outside 1 to 32. A missing Alternate then
    // gives an unknown space.
    return resolve_at(s->get("Alternate"), steps);
  }
  if (*family == "DeviceN") {
    const PDFObjectPtr names = a.size() > 1 ? follow(&a[1], steps) : nullptr;
    const PDFArray* list = names ? names->array_if() : nullptr;
    if (list == nullptr || list->empty() || list->size() > kMaxColorComponents) return {};
    return space(Model::Other, static_cast<uint32_t>(list->size()));
  }
  if (*family == "Pattern") return {};
  return named_family(*family);
}

// A pixel is one index, hence one component. Every early return still gives an indexed space, only
// without a base or a palette.
ImageColorSpace ImageColorSpaceResolver::resolve_indexed(const PDFArray& a, size_t& steps) const {
  ImageColorSpace cs = space(Model::Other, 1);
  cs.indexed = true;
  if (a.size() < 4) return cs;
  const ImageColorSpace base = resolve_at(&a[1], steps);
  const PDFObjectPtr hival = follow(&a[2], steps);
  if (!base.known() || base.indexed || !hival || hival->int_if() == nullptr) return cs;
  cs.base_model = base.model;
  cs.base_components = base.ncomponents;
  // Clamped in 64 bits before the cast, so 4294967296 becomes 255 instead of wrapping to 0.
  cs.hival = static_cast<int32_t>(std::clamp<int64_t>(*hival->int_if(), 0, 255));

  // With hival 255 and an RGB base this is 256 * 3 = 768 bytes.
  const size_t wanted = static_cast<size_t>(cs.hival + 1) * base.ncomponents;
  const PDFObjectPtr lookup = follow(&a[3], steps);
  if (!lookup) return cs;
  if (const Bytes* s = lookup->string_if()) {
    cs.lookup.assign(s->begin(), s->begin() + static_cast<std::ptrdiff_t>(std::min(wanted, s->size())));
  } else if (const PDFStream* st = lookup->stream_if()) {
    if (doc_ != nullptr) {
      auto decoded = doc_->decode_stream(*st);
      if (decoded.ok()) {
        Bytes& d = decoded.value();
        // The minimum lets resize only shrink: a short table stays short and is not padded.
        d.resize(std::min(wanted, d.size()));
        cs.lookup = std::move(d);
      }
    }
  }
  return cs;
}

}  // namespace vostrel
