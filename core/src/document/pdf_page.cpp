/*
 * Builds page objects from page dictionaries and gathers a page's decoded content. Lookup by index
 * fetches the page object, applies inherited entries to a copy of its dictionary and hands that to
 * from_attrs, which reads the boxes and other entries before moving the dictionary into the page.
 * Content is decoded later, on demand, from that kept dictionary, through a collector that lives
 * for one call and stops at the byte budget. Bad optional entries fall back to defaults or stay
 * empty, while a page without a usable MediaBox is refused.
 */
#include "document/pdf_page.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "document/page_index.h"
#include "document/page_iterator.h"
#include "document/pdf_document.h"

namespace vostrel {
namespace {

// Collects the decoded streams of one page's /Contents within the page's
// byte budget, as views of the document's decoded-stream cache (no copies);
// a stream named again by reference is looked up once.
class ContentCollector {
 public:
  explicit ContentCollector(const PDFDocument& doc) : doc_(doc) {}

  // False once the budget is spent: nothing more is taken.
  bool add(const PDFObject& obj) {
    if (remaining_ == 0) return false;
    const PDFStream* s = obj.stream_if();
    if (s == nullptr) return true;
    if (s->objid)
      if (auto it = seen_.find(*s->objid); it != seen_.end()) {
        // A repeat costs budget again though it is not decoded again: a 100 MiB stream named three
        // times gives entries of 100, 100 and 56 MiB. The entry reused here is whole, since a cut
        // leaves no budget and ends the collecting.
        take(out_[it->second]);
        return remaining_ != 0;
      }
    // Most pages have content of their own: kept only when shared.
    auto r = doc_.decode_stream_cached(*s, DecodedStreamCache::Keep::OnReuse);
    if (!r.ok()) return true;
    // Recorded before take() appends, so the current size is the index the new entry will get.
    if (s->objid) seen_.emplace(*s->objid, out_.size());
    take(std::move(r).value());
    return remaining_ != 0;
  }

  std::vector<SharedBytes> finish() { return std::move(out_); }

 private:
  void take(SharedBytes data) {
    // Cutting first keeps the unsigned budget from wrapping below zero.
    if (data.size() > remaining_) data = data.slice(0, remaining_);
    remaining_ -= data.size();
    out_.push_back(std::move(data));
  }

  const PDFDocument& doc_;
  std::vector<SharedBytes> out_;
  // Object number -> index in out_ of the streams decoded so far.
  std::unordered_map<uint32_t, size_t> seen_;
  size_t remaining_ = PDFPage::kMaxContentBytesPerPage;
};

}  // namespace

std::optional<PageBox> PDFPage::parse_box_obj(const PDFObject& obj, const PDFDocument& doc) {
  PDFObjectPtr holder;
  const PDFObject* resolved = &obj;
  if (obj.is_ref()) {
    auto r = doc.resolve_internal_shared(obj);
    if (!r.ok()) return std::nullopt;
    // Keeps the resolved object alive while its array is read through the raw pointer.
    holder = std::move(r).value();
    resolved = holder.get();
  }
  const PDFArray* arr = resolved->array_if();
  if (arr == nullptr || arr->size() != 4) return std::nullopt;
  PageBox box;
  for (size_t i = 0; i < 4; ++i) {
    auto v = (*arr)[i].num_if();
    if (!v) return std::nullopt;
    box[i] = *v;
  }
  return box;
}

std::optional<PageBox> PDFPage::parse_box(const PDFDict& attrs, std::string_view key, const PDFDocument& doc) {
  const PDFObject* v = dict_get(attrs, key);
  if (v == nullptr) return std::nullopt;
  return parse_box_obj(*v, doc);
}

Result<PDFPage> PDFPage::from_attrs(uint32_t pageid, PDFDict attrs, std::optional<std::string> label,
                                    const PDFDocument& doc) {
  PDFPage page;
  page.mediabox = parse_box(attrs, "MediaBox", doc);
  if (!page.mediabox) return PdfError::syntax_error("MediaBox missing");
  page.cropbox = parse_box(attrs, "CropBox", doc);
  // An absent or malformed CropBox takes the MediaBox, so a built page has both; the three boxes
  // below stay empty instead.
  if (!page.cropbox) page.cropbox = page.mediabox;
  page.bleedbox = parse_box(attrs, "BleedBox", doc);
  page.trimbox = parse_box(attrs, "TrimBox", doc);
  page.artbox = parse_box(attrs, "ArtBox", doc);

  if (const PDFObject* r = dict_get(attrs, "Rotate"))
    if (const int64_t* v = r->int_if()) {
      // Wrapping add, truncating remainder: -450 stays -90.
      const auto sum = static_cast<int64_t>(static_cast<uint64_t>(*v) + 360u);
      // -90 gives 270 and 450 gives 90 (810 % 360), but the result may be negative, within -359 to
      // 359.
      page.rotate = sum % 360;
    }
  if (const PDFObject* u = dict_get(attrs, "UserUnit"))
    if (auto v = u->num_if()) page.user_unit = *v;
  if (const PDFObject* a = dict_get(attrs, "Annots")) page.annots = *a;
  if (const PDFObject* res = dict_get(attrs, "Resources")) {
    if (res->is_ref()) {
      if (auto r = doc.resolve_internal_shared(*res); r.ok())
        if (const PDFDict* d = (*r)->dict_if()) page.resources = *d;
    } else if (const PDFDict* d = res->dict_if()) {
      page.resources = *d;
    }
  }
  page.pageid = pageid;
  // Moved only now: the lookups above return pointers into attrs.
  page.attrs = std::move(attrs);
  page.label = std::move(label);
  return page;
}

std::vector<Bytes> PDFPage::parse_contents(const PDFDict& attrs, const PDFDocument& doc) {
  std::vector<Bytes> out;
  for (const SharedBytes& s : parse_contents_shared(attrs, doc)) out.push_back(s.to_vector());
  return out;
}

std::vector<SharedBytes> PDFPage::parse_contents_shared(const PDFDict& attrs, const PDFDocument& doc) {
  ContentCollector out(doc);
  const PDFObject* entry = dict_get(attrs, "Contents");
  if (entry == nullptr) return out.finish();
  auto resolved = doc.resolve_internal_shared(*entry);
  if (!resolved.ok()) return out.finish();
  const PDFObject& obj = **resolved;
  if (obj.is_stream()) {
    out.add(obj);
  } else if (const PDFArray* arr = obj.array_if()) {
    // Elements that fail to resolve, are not streams or do not decode are skipped; only a spent
    // budget ends the loop early.
    for (const PDFObject& e : *arr) {
      if (e.is_ref()) {
        auto r = doc.resolve_internal_shared(e);
        if (r.ok() && !out.add(**r)) break;
      } else if (!out.add(e)) {
        break;
      }
    }
  }
  return out.finish();
}

std::vector<Bytes> PDFPage::get_contents(const PDFDocument& doc) const {
  // Preset contents win; otherwise each call collects and copies anew, as nothing is stored here.
  if (!contents.empty()) return contents;
  return parse_contents(attrs, doc);
}

PageIterator PDFPage::create_pages(const PDFDocument& doc) { return PageIterator(doc); }

Result<PDFPage> PDFPage::get_page_by_index(const PDFDocument& doc, size_t index) {
  const PageIndex& idx = doc.page_index();
  const PageRef* ref = idx.get(index);
  if (ref == nullptr) return PdfError::invalid_argument("page index out of range");
  PDFObjectPtr obj = VOSTREL_TRY(doc.getobj_shared(ref->objid));
  const PDFDict* dict = obj->dict_if();
  if (dict == nullptr) return PdfError::syntax_error("Page object missing dict");
  // A copy, because apply_to() changes it and the fetched object is shared.
  PDFDict attrs = *dict;
  if (ref->inherited) ref->inherited->apply_to(attrs);
  return from_attrs(ref->objid, std::move(attrs), ref->label, doc);
}

}  // namespace vostrel
