// PDFDocument: an opened PDF file. Opening reads the cross-reference sections
// (or rebuilds them by a scan), sets up decryption and finds the catalog;
// afterwards the record is immutable and shared between threads, and only the
// internal caches (objects, pages, object-stream index, page index, font
// encodings) change, each behind its own lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codec/flate.h"
#include "document/decode_budget.h"
#include "document/decoded_stream_cache.h"
#include "document/mapped_file.h"
#include "document/object_cache.h"
#include "document/page_box.h"
#include "document/page_cache.h"
#include "document/pdf_bytes.h"
#include "document/security/pdf_security_handler.h"
#include "document/xref.h"
#include "error/result.h"
#include "font/byte_code_map.h"
#include "font/dyn_unicode_map.h"
#include "model/pdf_object.h"

namespace vostrel {

class PageIndex;
class PageLabels;
class PDFPage;

class PDFDocument {
 public:
  static constexpr size_t kDefaultCacheCapacity = 1024;
  static constexpr size_t kPageCacheCapacity = 64;
  // Nested object fetches per thread (a /Length reference inside an object
  // stream inside ...); deeper chains fail instead of exhausting the stack.
  static constexpr size_t kMaxResolveDepth = 64;
  // Decoded object streams kept while caching is on.
  static constexpr size_t kObjStmCacheCapacity = 8;
  // Objects held in object streams that a rebuilt section records; past
  // this many, further numbers are left out (PDF allows 8388607 objects).
  static constexpr size_t kMaxRecoveredObjStmMembers = size_t{1} << 22;
  // Decoded streams kept for reuse (content streams, forms and font programs
  // that many pages or fonts name): room for the largest stream one
  // decoding may give (a bomb cut at the inflater's cap is the stream most
  // worth keeping), and some.
  static constexpr size_t kDecodedStreamCacheBytes = kMaxInflatedBytes + (size_t{32} << 20);
  // What the stream decoders may produce for one document (per call, see
  // renew_decode_budget): this many bytes, or kDecodeBudgetPerFileByte times
  // the file's size when that is more. No real file comes near: content
  // compresses about tenfold and each stream is decoded once.
  static constexpr uint64_t kMinDecodeBudgetBytes = uint64_t{4} << 30;
  static constexpr uint64_t kDecodeBudgetPerFileByte = 64;
  static uint64_t decode_budget_for(size_t file_size) {
    return std::max(kMinDecodeBudgetBytes, kDecodeBudgetPerFileByte * static_cast<uint64_t>(file_size));
  }

  using Ptr = std::shared_ptr<PDFDocument>;
  // Where an object that no section lists sits: (object stream, index).
  using ObjStmIndex = std::unordered_map<uint32_t, std::pair<uint32_t, size_t>>;

  // ---- Opening ----
  // Copies the bytes.
  static Result<Ptr> new_with_cache(ByteView data, std::string_view password, size_t cache_capacity);
  // Takes the vector without copying.
  static Result<Ptr> new_with_cache(Bytes&& data, std::string_view password, size_t cache_capacity);
  // Uses the caller's buffer in place.
  static Result<Ptr> new_from_bytes_with_cache(SharedBytes data, std::string_view password,
                                               size_t cache_capacity);
  // Reads a memory-mapped file in place; the map lives as long as the document.
  static Result<Ptr> new_from_mmap_with_cache(std::shared_ptr<const MappedFile> map,
                                              std::string_view password, size_t cache_capacity);
  // Maps `path` and opens it.
  static Result<Ptr> open_file(const std::string& path, std::string_view password,
                               size_t cache_capacity = kDefaultCacheCapacity);
  static Result<Ptr> new_with_cache_inner(PdfBytes data, std::string_view password,
                                          size_t cache_capacity);

  PDFDocument(const PDFDocument&) = delete;
  PDFDocument& operator=(const PDFDocument&) = delete;
  ~PDFDocument();

  const PdfBytes& data() const { return data_; }
  // DecodeError kTruncatedFileMessage once the mapped file was found to
  // shrink: everything read from it since may be wrong. Callers that read a
  // document from a path check it when they are done.
  Status check_source() const;
  static constexpr const char* kTruncatedFileMessage = "file truncated while being read";
  const std::vector<XRef>& xrefs() const { return xrefs_; }
  const PDFDict& catalog() const { return catalog_; }
  const std::vector<PDFDict>& info() const { return info_; }
  const PDFSecurityHandler* security_handler() const { return security_handler_.get(); }
  bool is_encrypted() const { return security_handler_ != nullptr; }

  // ---- Cross-reference data ----
  Result<size_t> find_startxref() const;
  Result<XRef> load_xref_at(size_t offset) const;
  Result<XRef> load_traditional_xref(size_t offset) const;
  Result<XRef> load_xref_stream(size_t offset) const;
  Result<XRef> load_xref_fallback() const;
  std::optional<size_t> find_trailer() const;
  // An optional "-" and decimal digits: (value, bytes used).
  static Result<std::pair<int64_t, size_t>> read_number(ByteView bytes);
  // Big-endian unsigned; of more than 8 bytes only the last 8 count.
  static uint64_t read_bytes_as_int(ByteView bytes);

  // Every object number once, ascending.
  std::vector<uint32_t> get_objids() const;
  // Per section in load order, each ascending.
  std::vector<std::vector<uint32_t>> get_xref_objids() const;

  // ---- Object readers ----
  Result<PDFObject> parse_object_at(size_t offset, bool fallback) const;
  // What the "N G obj" header at the offset of parse_object_at says.
  struct HeaderCheck {
    bool found = false;
    int64_t objid = -1;
  };
  Result<PDFObject> parse_object_at(size_t offset, bool fallback, HeaderCheck* header) const;
  static std::optional<size_t> find_endstream(ByteView bytes);
  // A direct integer /Length followed (past white bytes) by "endstream".
  static std::optional<size_t> length_confirmed_by_endstream(const PDFDict& dict, ByteView data);
  Result<PDFObject> parse_object_from_stream(uint32_t stream_objid, size_t index) const;

  // ---- Lookup and resolution (thread-safe) ----
  Result<PDFObjectPtr> getobj_shared(uint32_t objid) const;
  Result<PDFObject> getobj(uint32_t objid) const;
  Result<PDFObjectPtr> resolve_internal_shared(const PDFObject& obj) const;
  Result<PDFObjectPtr> resolve_shared(const PDFObject& obj) const { return resolve_internal_shared(obj); }
  Result<PDFObject> resolve_internal(const PDFObject& obj) const;
  Result<PDFObject> resolve(const PDFObject& obj) const { return resolve_internal(obj); }
  PDFObject decrypt_object(PDFObject obj, uint32_t objid, uint16_t genno) const;
  Result<std::optional<PDFObject>> find_obj_in_objstms(uint32_t objid) const;
  bool all_xrefs_are_fallback() const;
  // The scan's section for a document whose sections put objects at offsets
  // where they are not: built once, on the first lookup that meets such an
  // offset, and consulted for what the sections no longer give. Null when
  // a section is the scan's already or the scan finds nothing.
  const XRef* recovery_section() const;
  // True once the scan has run for this document (at opening or later).
  bool recovery_scan_ran() const;

  // ---- Stream decoding ----
  // Damaged data never fail (they give what decodes before the damage); the
  // one error is DecodeError once the document's decode budget is spent: a
  // stream that needs decoding is then not decoded at all, and a stream
  // whose decoding reaches the end of the budget is cut there.
  Result<Bytes> decode_stream(const PDFStream& stream) const;
  Result<Bytes> decode_stream_with_objid(const PDFStream& stream, uint32_t objid, uint16_t genno) const;
  Result<Bytes> apply_filters(ByteView bytes, const PDFStream& stream) const;
  // decode_stream for the readers of content streams, forms and fonts: a
  // stream of this document that carries its object number is decoded once
  // (twice with Keep::OnReuse) and its data shared while the cache keeps them
  // (concurrent readers wait for the one decoding); a stream without is
  // decoded each time.
  Result<SharedBytes> decode_stream_cached(const PDFStream& stream,
                                           DecodedStreamCache::Keep policy = DecodedStreamCache::Keep::Always) const;
  // The whole budget again: called by each whole-document call, so that
  // a document used for many calls is bounded per call.
  void renew_decode_budget() const { decode_budget_.renew(); }
  // Another limit for this document's budget (a caller's tighter bound),
  // available in full from now on.
  void set_decode_budget(uint64_t limit) const { decode_budget_.reset(limit); }
  const DecodeBudget& decode_budget() const { return decode_budget_; }
  const DecodedStreamCache& decoded_streams() const { return decoded_streams_; }
  static Bytes decompress_corrupted(ByteView bytes);
  static Bytes apply_png_predictor(ByteView bytes, size_t columns, size_t colors, size_t bits_per_component);
  static uint8_t paeth_predictor(uint8_t left, uint8_t up, uint8_t upper_left);

  // ---- Pages ----
  // Built once on first use; shared by all threads.
  const PageIndex& page_index() const;
  Result<std::vector<PageBox>> page_mediaboxes() const;
  // The catalog's /Pages /Count; 0 when missing, ill-typed or negative.
  size_t get_page_count() const;
  size_t page_count() const { return get_page_count(); }
  void cache_page(size_t index, std::shared_ptr<const PDFPage> page) const;
  std::shared_ptr<const PDFPage> get_cached_page(size_t index) const;
  Result<std::shared_ptr<const PDFPage>> get_page_cached(size_t index) const;

  // The label sequence, bounded by the page count and by the pages that exist.
  Result<PageLabels> get_page_labels() const;
  // The same bounded by the catalog's count alone: for the page walks, which
  // take one label per page they produce.
  Result<PageLabels> page_labels_for_walk() const;

  // ---- Fonts ----
  // The byte-code map of the encoding object `objid` (a name or an encoding
  // dictionary, already resolved), built once and kept for the document's
  // life. Null, and nothing cached, for any other object. Thread-safe; the
  // lock is not held while a map is built.
  SharedByteCodeMap get_or_build_font_encoding(uint32_t objid, const PDFObject& encoding) const;
  // The parsed map of the ToUnicode stream `ref`, whose decoded bytes `load`
  // gives; null when it maps nothing. Parsed once and shared by every font
  // naming the stream (fonts are rebuilt on each page). Cached maps hold at
  // most kMaxCachedToUnicodeEntries entries in all; past that, maps are
  // parsed each time. Thread-safe; the lock is not held while parsing.
  using ToUnicodeLoader = std::function<std::optional<Bytes>()>;
  SharedUnicodeMap get_or_build_tounicode(const PDFObjRef& ref, const ToUnicodeLoader& load) const;
  static constexpr size_t kMaxCachedToUnicodeEntries = size_t{1} << 21;

  // Object-cache probe for tests and diagnostics.
  bool object_is_cached(uint32_t objid) const;

 private:
  PDFDocument(PdfBytes data, size_t cache_capacity);

  Status parse(std::string_view password);
  // Appends the chain of sections from `start`; only while opening.
  Status load_xrefs(size_t start);
  Result<PageLabels> make_page_labels(size_t page_count) const;
  Result<std::shared_ptr<const ObjStmIndex>> build_objstm_index() const;
  // Adds to a section rebuilt by the scan the objects held in the object
  // streams it found, for numbers that no top-level object takes.
  void add_object_stream_members(XRef& scanned) const;
  // A decoded object stream with its header (object numbers and offsets),
  // kept in a small cache so that reading its objects one by one does not
  // inflate it each time.
  struct DecodedObjStm {
    Bytes data;
    size_t first = 0;
    std::vector<uint32_t> objids;
    std::vector<size_t> offsets;
  };
  Result<std::shared_ptr<const DecodedObjStm>> decode_objstm(uint32_t stream_objid,
                                                             const PDFStream& stream) const;
  std::optional<PDFObject> read_from_sections(uint32_t objid) const;

  PdfBytes data_;
  std::vector<XRef> xrefs_;
  PDFDict catalog_;
  std::vector<PDFDict> info_;

  mutable std::mutex cache_mutex_;
  mutable ObjectCache cache_;
  mutable std::mutex page_cache_mutex_;
  mutable PageCache page_cache_;
  mutable std::mutex objstm_cache_mutex_;
  mutable LruCache<uint32_t, std::shared_ptr<const DecodedObjStm>> objstm_cache_;
  mutable std::shared_mutex objstm_mutex_;
  mutable std::shared_ptr<const ObjStmIndex> objstm_index_;

  mutable std::mutex font_encoding_mutex_;
  mutable std::unordered_map<uint32_t, SharedByteCodeMap> font_encoding_cache_;
  mutable std::mutex tounicode_mutex_;
  // Keyed by object and generation number.
  mutable std::unordered_map<uint64_t, SharedUnicodeMap> tounicode_cache_;
  mutable size_t tounicode_cached_entries_ = 0;

  std::unique_ptr<PDFSecurityHandler> security_handler_;
  // Set once opening has set up decryption; shared caches of decoded data
  // are filled only from then on.
  bool decryption_ready_ = false;

  mutable std::once_flag recovery_once_;
  mutable std::unique_ptr<const XRef> recovery_;
  mutable std::atomic<bool> recovery_ran_{false};

  mutable std::once_flag page_index_once_;
  mutable std::unique_ptr<PageIndex> page_index_;

  mutable DecodeBudget decode_budget_;
  mutable DecodedStreamCache decoded_streams_{kDecodedStreamCacheBytes};
};

}  // namespace vostrel
