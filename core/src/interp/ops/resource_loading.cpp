// Resource loading: fonts and XObject streams of a resource dictionary.
#include <cctype>
#include <mutex>

#include "document/pdf_document.h"
#include "font/pdf_cid_font.h"
#include "interp/pdf_page_interpreter_base.h"

namespace vostrel {

namespace {

// A reference replaced by its target; absent without a document or when the
// resolution fails.
PDFObjectPtr resolved(const PDFObject& obj, const PDFDocument* doc) {
  if (!obj.is_ref()) return PDFObjectPtr(std::shared_ptr<const PDFObject>(), &obj);  // borrowed
  if (!doc) return nullptr;
  auto r = doc->resolve_shared(obj);
  if (!r.ok()) return nullptr;
  return std::move(r).value();
}

// The dictionary `obj` is or refers to, read in place; `holder` keeps a
// resolved one alive.
const PDFDict* dict_in_place(const PDFObject* obj, const PDFDocument* doc, PDFObjectPtr& holder) {
  if (!obj) return nullptr;
  holder = resolved(*obj, doc);
  return holder ? holder->dict_if() : nullptr;
}

std::optional<PDFDict> as_dict(const PDFObject* obj, const PDFDocument* doc) {
  if (!obj) return std::nullopt;
  PDFObjectPtr p = resolved(*obj, doc);
  if (!p) return std::nullopt;
  if (const PDFDict* d = p->dict_if()) return *d;
  return std::nullopt;
}

// The bytes a stream holds for its readers: decoded through the document, or
// as stored when there is none.
std::optional<Bytes> stream_bytes(const PDFStream& s, const PDFDocument* doc) {
  if (doc) {
    auto r = doc->decode_stream(s);
    if (!r.ok()) return std::nullopt;
    return std::move(r).value();
  }
  if (s.data) return *s.data;
  return s.rawdata.to_vector();
}

// The same without a copy, from the document's decoded streams: a font
// program shared by many fonts is decoded once.
std::optional<SharedBytes> shared_stream_bytes(const PDFStream& s, const PDFDocument* doc) {
  if (doc) {
    auto r = doc->decode_stream_cached(s);
    if (!r.ok()) return std::nullopt;
    return std::move(r).value();
  }
  if (s.data) return SharedBytes::copy_of(ByteView(*s.data));
  return s.rawdata;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

uint64_t ref_key(const PDFObjRef& r) { return (uint64_t{r.objid} << 32) | r.genno; }

}  // namespace

std::optional<PDFDict> PDFPageInterpreterBase::get_descendant_font_spec(const PDFDict& spec,
                                                                       const PDFDocument* doc) {
  const PDFObject* d = dict_get(spec, "DescendantFonts");
  if (!d) return std::nullopt;
  PDFObjectPtr arr = resolved(*d, doc);
  if (!arr) return std::nullopt;
  const PDFArray* a = arr->array_if();
  if (!a || a->empty()) return std::nullopt;
  return as_dict(&(*a)[0], doc);
}

std::optional<Bytes> PDFPageInterpreterBase::extract_tounicode(const PDFDict& spec, const PDFDocument* doc) {
  const PDFObject* v = dict_get(spec, "ToUnicode");
  if (!v) return std::nullopt;
  if (const PDFStream* s = v->stream_if()) return stream_bytes(*s, doc);
  if (v->is_ref() && doc) {
    PDFObjectPtr p = resolved(*v, doc);
    if (p)
      if (const PDFStream* s = p->stream_if()) return stream_bytes(*s, doc);
  }
  return std::nullopt;
}

std::optional<SharedBytes> PDFPageInterpreterBase::extract_fontfile2(const PDFDict& spec, const PDFDocument* doc) {
  auto desc = as_dict(dict_get(spec, "FontDescriptor"), doc);
  if (!desc) return std::nullopt;
  const PDFObject* v = dict_get(*desc, "FontFile2");
  if (!v) return std::nullopt;
  if (const PDFStream* s = v->stream_if()) return shared_stream_bytes(*s, doc);
  if (v->is_ref() && doc) {
    PDFObjectPtr p = resolved(*v, doc);
    if (p)
      if (const PDFStream* s = p->stream_if()) return shared_stream_bytes(*s, doc);
  }
  return std::nullopt;
}

bool PDFPageInterpreterBase::stream_has_jbig2_filter(const PDFStream& stream) {
  const PDFObject* f = stream.get("Filter");
  if (!f) return false;
  if (const std::string* n = f->name_if()) return ascii_iequals(*n, "JBIG2Decode");
  if (const PDFArray* a = f->array_if())
    for (const PDFObject& e : *a)
      if (const std::string* n = e.name_if(); n && ascii_iequals(*n, "JBIG2Decode")) return true;
  return false;
}

void PDFPageInterpreterBase::resolve_jbig2_globals(PDFStream& stream, const PDFDocument& doc) {
  if (!stream_has_jbig2_filter(stream)) return;
  auto it = stream.attrs.find("DecodeParms");
  if (it == stream.attrs.end()) return;
  it->second = resolve_decode_parms(it->second, doc);
}

PDFObject PDFPageInterpreterBase::resolve_decode_parms(PDFObject obj, const PDFDocument& doc) {
  // Arrays and references nest only a few levels in practice; a bound keeps a
  // hostile chain from recursing without end.
  struct Walker {
    const PDFDocument& doc;
    PDFObject run(PDFObject o, size_t depth) {
      if (depth > kMaxPropertyDepth) return o;
      if (PDFArray* a = o.array_if()) {
        for (PDFObject& e : *a) e = run(std::move(e), depth + 1);
        return o;
      }
      if (PDFDict* d = o.dict_if()) {
        auto it = d->find("JBIG2Globals");
        if (it != d->end() && it->second.is_ref()) {
          auto r = doc.resolve(it->second);
          if (r.ok()) it->second = std::move(r).value();
        }
        return o;
      }
      if (o.is_ref()) {
        auto r = doc.resolve(o);
        if (!r.ok()) return o;
        return run(std::move(r).value(), depth + 1);
      }
      return o;
    }
  };
  return Walker{doc}.run(std::move(obj), 0);
}

PDFPageInterpreterBase::FontPtr PDFPageInterpreterBase::font_named(CachedFont& c, const std::string& name) {
  if (!c.font->fontname_is_fallback() || c.font->fontname() == std::string_view(name)) return c.font;
  auto it = c.renamed.find(name);
  if (it != c.renamed.end()) return it->second;
  // A copy costs about what a build does: it counts against the same budget.
  if (font_builds_ >= kMaxFontBuildsPerPage) return nullptr;
  ++font_builds_;
  FontPtr font = std::make_shared<const PDFCIDFont>(c.font->with_fallback_fontname(name));
  c.renamed.emplace(name, font);
  return font;
}

PDFPageInterpreterBase::FontPtr PDFPageInterpreterBase::shared_font(uint64_t key,
                                                                    const std::string& name,
                                                                    const PDFDocument* doc) {
  if (!shared_fonts_ || !doc) return nullptr;
  FontPtr font;
  {
    std::lock_guard lock(shared_fonts_->mu);
    if (shared_fonts_->doc != doc) return nullptr;
    auto it = shared_fonts_->fonts.find(key);
    if (it == shared_fonts_->fonts.end()) return nullptr;
    font = it->second;
  }
  // Counted as the build it stands for; past the budget the page goes
  // without it, as it would have.
  if (font_builds_ >= kMaxFontBuildsPerPage) return nullptr;
  ++font_builds_;
  if (font->fontname_is_fallback() && font->fontname() != std::string_view(name))
    return std::make_shared<const PDFCIDFont>(font->with_fallback_fontname(name));
  // The page holds the shared font through a count of its own: every Tf, q
  // and character copies the handle, and on one count shared by all workers
  // those copies fight over a single cache line.
  auto holder = std::make_shared<const FontPtr>(std::move(font));
  return FontPtr(holder, holder->get());
}

void PDFPageInterpreterBase::keep_shared_font(uint64_t key, const FontPtr& font,
                                              const PDFDocument* doc) {
  if (!shared_fonts_ || !doc) return;
  std::lock_guard lock(shared_fonts_->mu);
  if (shared_fonts_->doc != doc) {
    shared_fonts_->fonts.clear();
    shared_fonts_->doc = doc;
  }
  if (shared_fonts_->fonts.size() >= SharedFonts::kMaxFonts) shared_fonts_->fonts.clear();
  shared_fonts_->fonts.emplace(key, font);
}

void PDFPageInterpreterBase::init_resources(const PDFDict& resources, const PDFDocument* doc) {
  fontmap_.clear();
  xobjmap_.clear();
  resources_ = resources;

  // Read in place: resources_ does not change while they are read.
  PDFObjectPtr fonts_holder;
  if (const PDFDict* fonts = dict_in_place(dict_get(resources_, "Font"), doc, fonts_holder)) {
    for (const auto& [name, value] : *fonts) {
      std::optional<uint64_t> key;
      if (const PDFObjRef* r = value.ref_if()) {
        key = ref_key(*r);
        auto hit = page_fonts_.find(*key);
        if (hit != page_fonts_.end()) {
          if (FontPtr font = font_named(hit->second, name)) fontmap_[name] = std::move(font);
          continue;
        }
        if (FontPtr font = shared_font(*key, name, doc)) {
          page_fonts_.emplace(*key, CachedFont{font, {}});
          fontmap_[name] = std::move(font);
          continue;
        }
      }
      auto spec = as_dict(&value, doc);
      if (!spec) continue;
      if (font_builds_ >= kMaxFontBuildsPerPage) continue;
      ++font_builds_;

      const PDFObject* st = dict_get(*spec, "Subtype");
      const bool is_type0 = st && st->name_if() && *st->name_if() == "Type0";
      PDFDict working;
      std::optional<PDFDict> desc = is_type0 ? get_descendant_font_spec(*spec, doc) : std::nullopt;
      if (desc) {
        working = std::move(*desc);
        if (const PDFObject* tu = dict_get(*spec, "ToUnicode")) working.insert_or_assign("ToUnicode", *tu);
        if (const PDFObject* en = dict_get(*spec, "Encoding")) working.insert_or_assign("Encoding", *en);
      } else {
        working = std::move(*spec);
      }

      // A ToUnicode stream is parsed once per document; a direct one (no
      // object to key it by) every time.
      SharedUnicodeMap tounicode;
      const PDFObject* tu = dict_get(working, "ToUnicode");
      if (const PDFObjRef* tu_ref = tu ? tu->ref_if() : nullptr; tu_ref && doc) {
        tounicode = doc->get_or_build_tounicode(*tu_ref, [&working, doc]() { return extract_tounicode(working, doc); });
      } else if (std::optional<Bytes> data = extract_tounicode(working, doc)) {
        tounicode = PDFCIDFont::parse_tounicode(*data);
      }

      SharedByteCodeMap override_map;
      if (doc) {
        for (const char* k : {"Encoding", "Widths", "W", "FontDescriptor"}) {
          auto it = working.find(std::string_view(k));
          if (it == working.end() || !it->second.is_ref()) continue;
          const uint32_t objid = it->second.ref_if()->objid;
          auto r = doc->resolve_shared(it->second);
          if (!r.ok()) continue;
          it->second = *r.value();
          if (std::string_view(k) == "Encoding")
            override_map = doc->get_or_build_font_encoding(objid, it->second);
        }
      }

      // The font file is decoded only for the few fonts that read it.
      auto load_ttf = [&working, doc]() { return extract_fontfile2(working, doc); };
      FontPtr font = std::make_shared<const PDFCIDFont>(PDFCIDFont::new_with_ttf_loader(
          working, std::move(tounicode), load_ttf, is_type0, name, std::move(override_map)));
      if (key) {
        page_fonts_.emplace(*key, CachedFont{font, {}});
        keep_shared_font(*key, font, doc);
      }
      fontmap_[name] = std::move(font);
    }
  }

  PDFObjectPtr xobjects_holder;
  if (const PDFDict* xobjects =
          dict_in_place(dict_get(resources_, "XObject"), doc, xobjects_holder)) {
    for (const auto& [name, value] : *xobjects) {
      PDFObjectPtr p = resolved(value, doc);
      if (!p) continue;
      const PDFStream* s = p->stream_if();
      if (!s) continue;
      // A borrowed object (a stream written in place) is copied: it lives
      // in dictionaries this map outlives.
      if ((doc && stream_has_jbig2_filter(*s)) || p.use_count() == 0) {
        auto copy = std::make_shared<PDFStream>(*s);
        if (doc) resolve_jbig2_globals(*copy, *doc);
        xobjmap_.insert_or_assign(name, std::move(copy));
      } else {
        xobjmap_.insert_or_assign(name, std::shared_ptr<const PDFStream>(std::move(p), s));
      }
    }
  }
  // Each entry loaded counts as an operator: a form run loads them all.
  charge_operators(fontmap_.size() + xobjmap_.size());
}

}  // namespace vostrel
