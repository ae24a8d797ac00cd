// Opening: the startxref pointer, the chain of sections, encryption, catalog.
#include "document/pdf_document.h"

#include <set>
#include <unordered_set>

#include "document/byte_scan.h"
#include "document/page_index.h"
#include "document/pdf_page.h"

namespace vostrel {

namespace {
constexpr size_t kStartxrefWindow = 1024;
constexpr std::string_view kStartxref = "startxref";
}  // namespace

// The budget is computed from data_, not from the parameter, which has been moved from by then;
// this relies on data_ being declared before decode_budget_. Files up to 64 MiB get the 4 GiB
// floor, while one of 100 MiB gets 64 times its size, 6.25 GiB. A zero capacity turns off the
// object-stream cache too, but the page cache keeps its fixed size.
PDFDocument::PDFDocument(PdfBytes data, size_t cache_capacity)
    : data_(std::move(data)),
      cache_(cache_capacity),
      page_cache_(kPageCacheCapacity),
      objstm_cache_(cache_capacity == 0 ? 0 : kObjStmCacheCapacity),
      decode_budget_(decode_budget_for(data_.len())) {}

// Defined here because the header only forward-declares PageIndex, and destroying the unique_ptr
// to it needs the complete type.
PDFDocument::~PDFDocument() = default;

Result<PDFDocument::Ptr> PDFDocument::new_with_cache(ByteView data, std::string_view password,
                                                     size_t cache_capacity) {
  return new_with_cache_inner(PdfBytes::owned(data), password, cache_capacity);
}

Result<PDFDocument::Ptr> PDFDocument::new_with_cache(Bytes&& data, std::string_view password,
                                                     size_t cache_capacity) {
  return new_with_cache_inner(PdfBytes::owned(std::move(data)), password, cache_capacity);
}

Result<PDFDocument::Ptr> PDFDocument::new_from_bytes_with_cache(SharedBytes data,
                                                                std::string_view password,
                                                                size_t cache_capacity) {
  return new_with_cache_inner(PdfBytes::shared(std::move(data)), password, cache_capacity);
}

Result<PDFDocument::Ptr> PDFDocument::new_from_mmap_with_cache(std::shared_ptr<const MappedFile> map,
                                                               std::string_view password,
                                                               size_t cache_capacity) {
  // Checked first because PdfBytes::mapped dereferences the map.
  if (!map) return PdfError::invalid_argument("no memory map");
  // The map is copied, not moved, so that it can still be asked about truncation after the parse,
  // even when the parse failed.
  auto doc = new_with_cache_inner(PdfBytes::mapped(map), password, cache_capacity);
  // A file that shrank meanwhile was read partly as zeros: whatever came of
  // it, the truncation is the error to report.
  if (map->truncated()) return PdfError::decode_error(kTruncatedFileMessage);
  return doc;
}

Result<PDFDocument::Ptr> PDFDocument::open_file(const std::string& path, std::string_view password,
                                                size_t cache_capacity) {
  auto map = VOSTREL_TRY(MappedFile::open(path));
  return new_from_mmap_with_cache(std::move(map), password, cache_capacity);
}

Status PDFDocument::check_source() const {
  if (data_.source_truncated()) return PdfError::decode_error(kTruncatedFileMessage);
  return {};
}

Result<PDFDocument::Ptr> PDFDocument::new_with_cache_inner(PdfBytes data, std::string_view password,
                                                           size_t cache_capacity) {
  // Plain new, since the constructor is private and make_shared could not reach it. If parse
  // fails, the half-opened document is released with this pointer.
  Ptr doc(new PDFDocument(std::move(data), cache_capacity));
  VOSTREL_CHECK(doc->parse(password));
  return doc;
}

Status PDFDocument::parse(std::string_view password) {
  // 1-2. The file's own sections, else (or after a broken chain) the scan.
  bool have_own = false;
  if (auto start = find_startxref(); start.ok()) {
    const size_t before = xrefs_.size();
    Status st = load_xrefs(*start);
    // Sections loaded before a chain broke stay in xrefs_. With a good newest section and a bad
    // /Prev, have_own is false and the scan's section is appended after the good one, so the
    // file's own trailer still comes first in the loops below.
    have_own = st.ok() && xrefs_.size() > before;
  }
  if (!have_own) {
    auto fallback = load_xref_fallback();
    if (!fallback.ok()) return PdfError::no_valid_xref();
    xrefs_.push_back(std::move(fallback).value());
  }

  // 3. Encryption: the first trailer in load order that names /Encrypt. The
  // handler exists before the catalog is read, so everything from here on is
  // decrypted.
  for (const XRef& xref : xrefs_) {
    const PDFObject* enc = dict_get(xref.trailer, "Encrypt");
    if (enc == nullptr) continue;
    // Resolved while security_handler_ is still null, so a referenced encryption dictionary is
    // read as stored. Unlike the catalog and /Info below, a failure here ends the opening.
    PDFObject resolved = VOSTREL_TRY(resolve_internal(*enc));
    const PDFDict* enc_dict = resolved.dict_if();
    if (enc_dict == nullptr) return PdfError::type_error("dict", resolved.type_name());
    // Stays empty when /ID is missing or is not a direct array; elements that are not strings are
    // skipped.
    std::vector<Bytes> doc_id;
    if (const PDFObject* id = dict_get(xref.trailer, "ID")) {
      if (const PDFArray* arr = id->array_if())
        for (const PDFObject& e : *arr)
          if (const Bytes* s = e.string_if()) doc_id.push_back(*s);
    }
    security_handler_ = VOSTREL_TRY(create_security_handler(*enc_dict, doc_id, password));
    break;
  }
  // Set for unencrypted documents too: it says that the question of encryption is settled, not
  // that there is a handler.
  decryption_ready_ = true;

  // A rebuilt section also lists the objects inside the object streams the
  // scan found (read now that they can be decrypted), or a file cut before its
  // cross-reference stream would lose its page tree.
  if (!have_own) add_object_stream_members(xrefs_.back());

  // 4. Catalog (the first usable /Root) and every /Info, in load order.
  for (const XRef& xref : xrefs_) {
    // A root that fails to resolve, is no dictionary or is empty leaves catalog_ empty, so the
    // next section's trailer gets its turn.
    if (const PDFObject* root = dict_get(xref.trailer, "Root"); root != nullptr && catalog_.empty()) {
      if (auto r = resolve_internal(*root); r.ok())
        if (const PDFDict* d = r->dict_if()) catalog_ = *d;
    }
    // Not limited to the first: trailers that name the same /Info each add a copy.
    if (const PDFObject* info = dict_get(xref.trailer, "Info")) {
      if (auto r = resolve_internal(*info); r.ok())
        if (const PDFDict* d = r->dict_if()) info_.push_back(*d);
    }
  }
  // Sections whose offsets all missed: the scan's trailer names the catalog
  // as it would in a file the scan opened.
  if (catalog_.empty() && recovery_ran_.load(std::memory_order_acquire) && recovery_) {
    // The scan is not started here; its trailer is used only if one of the lookups above already
    // caused it to run.
    if (const PDFObject* root = dict_get(recovery_->trailer, "Root"))
      if (auto r = resolve_internal(*root); r.ok())
        if (const PDFDict* d = r->dict_if()) catalog_ = *d;
  }
  // Opening succeeds even with an empty catalog; PageWalker then finds no /Pages and looks for
  // pages by object number.
  return {};
}

Result<size_t> PDFDocument::find_startxref() const {
  ByteView all = data_.as_slice();
  if (all.size() < kStartxref.size()) return PdfError::no_valid_xref();
  // For a file of 5000 bytes the search starts at byte 3976; a file of 1024 bytes or less is
  // searched whole.
  const size_t window_start = all.size() > kStartxrefWindow ? all.size() - kStartxrefWindow : 0;
  std::string_view window(reinterpret_cast<const char*>(all.data()) + window_start,
                          all.size() - window_start);
  // The last occurrence wins, because an incremental update appends its own startxref after the
  // older ones.
  const size_t at = window.rfind(kStartxref);
  if (at == std::string_view::npos) return PdfError::no_valid_xref();
  // `at` counts from the start of the window, so window_start is added to get a position in the
  // file.
  size_t pos = bytescan::skip_white(all, window_start + at + kStartxref.size());
  if (pos >= all.size() || all[pos] < '0' || all[pos] > '9') return PdfError::no_valid_xref();
  size_t value = 0;
  for (; pos < all.size() && all[pos] >= '0' && all[pos] <= '9'; ++pos) {
    // Digits build the value from the left: "416" gives 4, 41, 416. A number too large for size_t
    // is refused rather than wrapped to some other offset.
    if (__builtin_mul_overflow(value, size_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<size_t>(all[pos] - '0'), &value))
      return PdfError::no_valid_xref();
  }
  return value;
}

Status PDFDocument::load_xrefs(size_t start) {
  std::set<size_t> visited;
  size_t offset = start;
  for (;;) {
    if (!visited.insert(offset).second) return {};  // a /Prev cycle ends the chain quietly
    // An error returns at once but leaves the sections already appended; parse decides what to do
    // with them.
    XRef xref = VOSTREL_TRY(load_xref_at(offset));
    std::optional<size_t> xref_stm, prev;
    if (const PDFObject* v = dict_get(xref.trailer, "XRefStm"))
      if (const int64_t* i = v->int_if()) xref_stm = static_cast<size_t>(*i);
    // A negative /Prev becomes a huge offset, which load_xref_at refuses as beyond the data.
    if (const PDFObject* v = dict_get(xref.trailer, "Prev"))
      if (const int64_t* i = v->int_if()) prev = static_cast<size_t>(*i);
    // The trailer entries were read above because the section is moved away here. The resulting
    // order is the section, its /XRefStm stream, then the /Prev section, newest first.
    xrefs_.push_back(std::move(xref));
    if (xref_stm && visited.count(*xref_stm) == 0) {
      // A stream that fails to load is passed over without breaking the chain. One that loads is
      // marked visited, so a /Prev to the same offset ends the chain instead of adding it twice;
      // its own /Prev is not followed.
      if (auto stm = load_xref_stream(*xref_stm); stm.ok()) {
        xrefs_.push_back(std::move(stm).value());
        visited.insert(*xref_stm);
      }
    }
    if (!prev) return {};
    offset = *prev;
  }
}

Result<XRef> PDFDocument::load_xref_at(size_t offset) const {
  if (offset >= data_.len()) return PdfError::syntax_error("xref offset beyond end of data");
  // The keyword must stand exactly at the offset; anything else is tried as a cross-reference
  // stream.
  if (bytescan::starts_with(data_.as_slice(), offset, "xref")) return load_traditional_xref(offset);
  return load_xref_stream(offset);
}

std::vector<uint32_t> PDFDocument::get_objids() const {
  std::vector<uint32_t> ids;
  for (const XRef& x : xrefs_)
    for (const auto& [id, e] : x.offsets) ids.push_back(id);
  // An object updated later is listed by several sections, and unique drops only neighbours, so
  // the sort must come first: {3, 1} and {1, 7} give 1, 3, 7.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::vector<uint32_t>> PDFDocument::get_xref_objids() const {
  std::vector<std::vector<uint32_t>> out;
  out.reserve(xrefs_.size());
  // Nothing is merged across sections, so a number may appear in more than one list.
  for (const XRef& x : xrefs_) out.push_back(x.get_objids());
  return out;
}

bool PDFDocument::all_xrefs_are_fallback() const {
  // One section not marked as fallback is enough for false, as when a broken chain left a good
  // section before the scan's.
  for (const XRef& x : xrefs_)
    if (!x.is_fallback) return false;
  return true;
}

}  // namespace vostrel
