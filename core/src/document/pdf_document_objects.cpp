// Object readers and lookup: objects at file offsets and in object streams,
// the object cache, the object-stream index and decryption.
#include <algorithm>

#include "document/byte_scan.h"
#include "document/object_header_scan.h"
#include "document/pdf_document.h"
#include "parser/pdf_parser.h"

namespace vostrel {

using bytescan::skip_white;

namespace {

// The objects whose lookups are running on this thread, innermost last.
struct ResolvingEntry {
  const PDFDocument* doc;
  uint32_t objid;
};
thread_local std::vector<ResolvingEntry> t_resolving;

class ThreadLocalGuard {
 public:
  ThreadLocalGuard(const PDFDocument* doc, uint32_t objid) : doc_(doc), objid_(objid) {
    t_resolving.push_back({doc, objid});
  }
  ~ThreadLocalGuard() {
    for (size_t i = t_resolving.size(); i-- > 0;) {
      if (t_resolving[i].doc == doc_ && t_resolving[i].objid == objid_) {
        t_resolving.erase(t_resolving.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  ThreadLocalGuard(const ThreadLocalGuard&) = delete;
  ThreadLocalGuard& operator=(const ThreadLocalGuard&) = delete;

 private:
  const PDFDocument* doc_;
  uint32_t objid_;
};

// Set while this thread builds a document's object-stream index, so that a
// lookup made during the build (a /Filter reference) does not start another.
thread_local const PDFDocument* t_building_objstm_index = nullptr;

bool is_resolving(const PDFDocument* doc, uint32_t objid) {
  return std::any_of(t_resolving.begin(), t_resolving.end(),
                     [&](const ResolvingEntry& e) { return e.doc == doc && e.objid == objid; });
}

PdfError circular(uint32_t objid) {
  return PdfError::syntax_error("circular reference detected for obj " + std::to_string(objid));
}

bool name_is(const PDFObject* obj, std::string_view name) {
  const std::string* n = obj ? obj->name_if() : nullptr;
  return n != nullptr && *n == name;
}

// A required non-negative integer entry of an object stream.
Result<size_t> objstm_count(const PDFStream& stream, const char* key) {
  const PDFObject* v = stream.get(key);
  if (v == nullptr) return PdfError::syntax_error(std::string("object stream missing /") + key);
  const int64_t i = VOSTREL_TRY(v->as_int());
  if (i < 0) return PdfError::syntax_error(std::string("negative /") + key + " in object stream");
  return static_cast<size_t>(i);
}

// The position after the "N G obj" header at `offset` (no white bytes are
// skipped before the number; "obj" needs nothing after it), and N.
Result<size_t> skip_object_header(ByteView all, size_t offset, int64_t* objid = nullptr) {
  if (offset >= all.size()) return PdfError::syntax_error("object offset beyond end of data");
  size_t pos = offset;
  auto [num, n1] = VOSTREL_TRY(PDFDocument::read_number(all.subspan(pos)));
  if (objid != nullptr) *objid = num;
  pos = skip_white(all, pos + n1);
  auto [gen, n2] = VOSTREL_TRY(PDFDocument::read_number(all.subspan(pos)));
  (void)gen;
  pos = skip_white(all, pos + n2);
  if (!bytescan::starts_with(all, pos, "obj")) return PdfError::syntax_error("expected 'obj' keyword");
  return pos + 3;
}

}  // namespace

// ---- Readers ----

std::optional<size_t> PDFDocument::length_confirmed_by_endstream(const PDFDict& dict,
                                                                 ByteView data) {
  const PDFObject* len_obj = dict_get(dict, "Length");
  const int64_t* v = len_obj != nullptr ? len_obj->int_if() : nullptr;
  if (v == nullptr || *v <= 0 || static_cast<uint64_t>(*v) > data.size()) return std::nullopt;
  const size_t end = static_cast<size_t>(*v);
  if (!bytescan::starts_with(data, skip_white(data, end), "endstream")) return std::nullopt;
  return end;
}

std::optional<size_t> PDFDocument::find_endstream(ByteView bytes) {
  size_t at = bytescan::find(bytes, "endstream");
  if (at == std::string_view::npos) return std::nullopt;
  while (at > 0 && bytescan::is_white(bytes[at - 1])) --at;
  return at;
}

Result<PDFObject> PDFDocument::parse_object_at(size_t offset, bool fallback) const {
  return parse_object_at(offset, fallback, nullptr);
}

Result<PDFObject> PDFDocument::parse_object_at(size_t offset, bool fallback, HeaderCheck* header) const {
  ByteView all = data_.as_slice();
  int64_t header_objid = -1;
  auto body = skip_object_header(all, offset, &header_objid);
  if (header != nullptr) {
    header->found = body.ok();
    header->objid = header_objid;
  }
  const size_t pos = skip_white(all, VOSTREL_TRY(std::move(body)));

  PDFParser parser(all.subspan(pos));
  PDFObject obj = VOSTREL_TRY(parser.parse_object());
  PDFDict* dict = obj.dict_if();
  if (dict == nullptr) return obj;

  ByteView rest = parser.remaining();
  size_t p = static_cast<size_t>(rest.data() - all.data());
  p = skip_white(all, p);
  if (!bytescan::starts_with(all, p, "stream")) return obj;
  p += 6;
  if (p < all.size() && all[p] == '\r') ++p;
  if (p < all.size() && all[p] == '\n') ++p;
  const size_t start = p;
  const size_t available = all.size() - start;

  std::optional<size_t> length;
  const PDFObject* type = dict_get(*dict, "Type");
  if (!fallback && !name_is(type, "XRef") && !name_is(type, "ObjStm")) {
    if (const PDFObject* len_obj = dict_get(*dict, "Length")) {
      if (auto r = resolve_internal(*len_obj); r.ok()) {
        if (const int64_t* v = r->int_if(); v && *v > 0 && static_cast<uint64_t>(*v) <= available)
          length = static_cast<size_t>(*v);
      }
    }
  }
  // Streams cut by search lose trailing white bytes of their data, which
  // breaks encrypted or compressed data ending in such a byte: a direct
  // /Length that lands right before "endstream" is taken as it stands.
  if (!length) length = length_confirmed_by_endstream(*dict, all.subspan(start));
  if (!length) length = find_endstream(all.subspan(start)).value_or(available);

  PDFStream stream(std::move(*dict), data_.as_bytes().slice(start, *length));
  return PDFObject::make_stream(std::move(stream));
}

Result<std::shared_ptr<const PDFDocument::DecodedObjStm>> PDFDocument::decode_objstm(
    uint32_t stream_objid, const PDFStream& stream) const {
  if (decryption_ready_) {
    std::lock_guard<std::mutex> lock(objstm_cache_mutex_);
    if (auto hit = objstm_cache_.get(stream_objid)) return std::move(*hit);
  }
  auto decoded = std::make_shared<DecodedObjStm>();
  decoded->data = VOSTREL_TRY(decode_stream(stream));
  const Bytes& data = decoded->data;
  const size_t n = VOSTREL_TRY(objstm_count(stream, "N"));
  const size_t first = VOSTREL_TRY(objstm_count(stream, "First"));
  if (first > data.size()) return PdfError::syntax_error("object stream /First beyond its data");
  if (n > data.size()) return PdfError::syntax_error("object stream /N larger than its data");
  decoded->first = first;
  // The header holds /N pairs (object number, offset); all must be present.
  // Each pair takes at least two bytes of it, which bounds what a hostile /N
  // can reserve.
  PDFParser header(ByteView(data.data(), first));
  decoded->objids.reserve(std::min(n, first / 2));
  decoded->offsets.reserve(std::min(n, first / 2));
  for (size_t i = 0; i < n; ++i) {
    PDFObject num = VOSTREL_TRY(header.parse_object());
    const int64_t id = VOSTREL_TRY(num.as_int());
    PDFObject off = VOSTREL_TRY(header.parse_object());
    const int64_t o = VOSTREL_TRY(off.as_int());
    if (o < 0) return PdfError::syntax_error("negative offset in object stream");
    decoded->objids.push_back(static_cast<uint32_t>(id));
    decoded->offsets.push_back(static_cast<size_t>(o));
  }
  std::shared_ptr<const DecodedObjStm> shared = std::move(decoded);
  // Streams decoded before decryption was set up are not kept.
  if (decryption_ready_) {
    std::lock_guard<std::mutex> lock(objstm_cache_mutex_);
    objstm_cache_.insert(stream_objid, shared);
  }
  return shared;
}

Result<PDFObject> PDFDocument::parse_object_from_stream(uint32_t stream_objid, size_t index) const {
  PDFObjectPtr obj = VOSTREL_TRY(getobj_shared(stream_objid));
  const PDFStream* stream = obj->stream_if();
  if (stream == nullptr) return PdfError::type_error("stream", obj->type_name());
  std::shared_ptr<const DecodedObjStm> objstm = VOSTREL_TRY(decode_objstm(stream_objid, *stream));
  if (index >= objstm->offsets.size()) return PdfError::syntax_error("index beyond object stream /N");
  const Bytes& data = objstm->data;
  size_t start = 0;
  if (__builtin_add_overflow(objstm->first, objstm->offsets[index], &start) || start > data.size())
    return PdfError::syntax_error("object stream entry beyond its data");
  PDFParser body(ByteView(data.data() + start, data.size() - start));
  return body.parse_object();
}

// ---- Lookup ----

PDFObject PDFDocument::decrypt_object(PDFObject obj, uint32_t objid, uint16_t genno) const {
  if (!security_handler_) return obj;
  const PDFSecurityHandler& h = *security_handler_;
  // Explicit work list: nesting depth comes from the file.
  std::vector<PDFObject*> work{&obj};
  while (!work.empty()) {
    PDFObject* o = work.back();
    work.pop_back();
    switch (o->type()) {
      case PDFObject::Type::String:
        *o = PDFObject::make_string(h.decrypt_string(objid, genno, *o->string_if()));
        break;
      case PDFObject::Type::Array:
        for (PDFObject& e : *o->array_if()) work.push_back(&e);
        break;
      case PDFObject::Type::Dict:
        for (auto& [k, v] : *o->dict_if()) work.push_back(&v);
        break;
      case PDFObject::Type::Stream: {
        PDFStream* s = o->stream_if();
        for (auto& [k, v] : s->attrs) {
          PDFObject dv = decrypt_object(std::move(v), objid, genno);
          v = std::move(dv);
        }
        s->set_objid(objid, genno);
        s->set_rawdata_decrypted(h.decrypt_stream(objid, genno, s->rawdata.span(), s->attrs));
        break;
      }
      default:
        break;
    }
  }
  return obj;
}

std::optional<PDFObject> PDFDocument::read_from_sections(uint32_t objid) const {
  // An object read where a section puts `objid` but whose header names
  // another number: what the lookup gave before offsets were checked, kept
  // for when the scan does not know the number either.
  std::optional<PDFObject> stray;
  bool scan_tried = false;
  auto finish = [&](PDFObject obj, uint32_t genno) {
    if (security_handler_) return decrypt_object(std::move(obj), objid, static_cast<uint16_t>(genno));
    // A stream knows its numbers, so that its decoded data can be reused.
    if (PDFStream* s = obj.stream_if()) s->set_objid(objid, genno);
    return obj;
  };
  for (const XRef& xref : xrefs_) {
    auto entry = xref.get_pos(objid);
    if (!entry) continue;
    if (entry->in_stream) {
      if (!entry->stream_objid) continue;
      auto r = parse_object_from_stream(*entry->stream_objid, entry->offset);
      if (r.ok()) return std::move(r).value();
      continue;
    }
    HeaderCheck header;
    auto r = parse_object_at(entry->offset, xref.is_fallback, &header);
    if (header.found && header.objid == static_cast<int64_t>(objid)) {
      if (r.ok()) return finish(std::move(r).value(), entry->genno);
      continue;
    }
    if (r.ok() && !stray) stray = finish(std::move(r).value(), entry->genno);
    // The offset misses its object (bytes added or removed by an editing
    // tool, a prefix, converted line ends): where the scan finds the object
    // now is where this section meant, before any older section's version.
    if (xref.is_fallback || scan_tried) continue;
    scan_tried = true;
    if (const XRef* scanned = recovery_section()) {
      if (auto at = scanned->get_pos(objid)) {
        if (auto found = parse_object_at(at->offset, true); found.ok())
          return finish(std::move(found).value(), at->genno);
      }
    }
  }
  return stray;
}

const XRef* PDFDocument::recovery_section() const {
  // A document opened by the scan has its section already.
  for (const XRef& x : xrefs_)
    if (x.is_fallback) return nullptr;
  std::call_once(recovery_once_, [this] {
    auto scanned = load_xref_fallback();
    if (scanned.ok()) recovery_ = std::make_unique<const XRef>(std::move(scanned).value());
    recovery_ran_.store(true, std::memory_order_release);
  });
  return recovery_.get();
}

bool PDFDocument::recovery_scan_ran() const {
  for (const XRef& x : xrefs_)
    if (x.is_fallback) return true;
  return recovery_ran_.load(std::memory_order_acquire);
}

Result<PDFObjectPtr> PDFDocument::getobj_shared(uint32_t objid) const {
  if (objid == 0) return PdfError::object_not_found(0);
  if (is_resolving(this, objid)) return circular(objid);
  if (t_resolving.size() >= kMaxResolveDepth) return PdfError::syntax_error("object references nested too deeply");
  ThreadLocalGuard guard(this, objid);

  {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    if (auto hit = cache_.get(objid)) return std::move(*hit);
  }

  std::optional<PDFObject> found = read_from_sections(objid);
  if (!found) {
    if (all_xrefs_are_fallback()) return PdfError::object_not_found(objid);
    auto r = find_obj_in_objstms(objid);
    if (!r.ok() || !r->has_value()) return PdfError::object_not_found(objid);
    found = std::move(**r);
  }
  auto ptr = std::make_shared<const PDFObject>(std::move(*found));
  {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    cache_.insert(objid, ptr);
  }
  return PDFObjectPtr(std::move(ptr));
}

Result<PDFObject> PDFDocument::getobj(uint32_t objid) const {
  PDFObjectPtr p = VOSTREL_TRY(getobj_shared(objid));
  return PDFObject(*p);
}

Result<PDFObjectPtr> PDFDocument::resolve_internal_shared(const PDFObject& obj) const {
  const PDFObjRef* ref = obj.ref_if();
  if (ref == nullptr) return PDFObjectPtr(std::make_shared<const PDFObject>(obj));
  std::vector<uint32_t> seen{ref->objid};
  PDFObjectPtr cur = VOSTREL_TRY(getobj_shared(ref->objid));
  while (const PDFObjRef* next = cur->ref_if()) {
    if (std::find(seen.begin(), seen.end(), next->objid) != seen.end()) return circular(next->objid);
    seen.push_back(next->objid);
    cur = VOSTREL_TRY(getobj_shared(next->objid));
  }
  return cur;
}

Result<PDFObject> PDFDocument::resolve_internal(const PDFObject& obj) const {
  if (!obj.is_ref()) return obj;
  PDFObjectPtr p = VOSTREL_TRY(resolve_internal_shared(obj));
  return PDFObject(*p);
}

bool PDFDocument::object_is_cached(uint32_t objid) const {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  return cache_.contains(objid);
}

// ---- Object-stream index ----

Result<std::shared_ptr<const PDFDocument::ObjStmIndex>> PDFDocument::build_objstm_index() const {
  auto index = std::make_shared<ObjStmIndex>();
  scan_object_headers(data_.as_slice(), [&](const ObjectHeaderMatch& m) {
    auto objid = parse_decimal_below(m.objid, uint64_t{1} << 32);
    auto genno = parse_decimal_below(m.genno, uint64_t{1} << 16);
    if (!objid || !genno) return true;
    auto obj = parse_object_at(m.start, true);
    if (!obj.ok()) return true;
    const PDFStream* s = obj->stream_if();
    if (s == nullptr || !name_is(s->get("Type"), "ObjStm")) return true;
    auto decoded = decode_stream_with_objid(*s, static_cast<uint32_t>(*objid), static_cast<uint16_t>(*genno));
    if (!decoded.ok()) return true;
    const PDFObject* n_obj = s->get("N");
    const PDFObject* first_obj = s->get("First");
    const int64_t* n = n_obj ? n_obj->int_if() : nullptr;
    const int64_t* first = first_obj ? first_obj->int_if() : nullptr;
    if (n == nullptr || first == nullptr) return true;
    const auto first_pos = static_cast<size_t>(*first);
    if (first_pos > decoded->size()) return true;
    PDFParser header(ByteView(decoded->data(), first_pos));
    for (int64_t i = 0; i < *n; ++i) {
      auto num = header.parse_object();
      if (!num.ok() || !num->is_int()) break;
      auto off = header.parse_object();
      if (!off.ok() || !off->is_int()) break;
      index->try_emplace(static_cast<uint32_t>(*num->int_if()),
                         static_cast<uint32_t>(*objid), static_cast<size_t>(i));
    }
    return true;
  });
  return std::shared_ptr<const ObjStmIndex>(std::move(index));
}

void PDFDocument::add_object_stream_members(XRef& scanned) const {
  // The streams in file order, so that a later stream's member replaces an
  // earlier one's, as a later top-level object replaces an earlier one.
  std::vector<std::pair<size_t, uint32_t>> by_offset;
  by_offset.reserve(scanned.offsets.size());
  for (const auto& [objid, entry] : scanned.offsets) by_offset.emplace_back(entry.offset, objid);
  std::sort(by_offset.begin(), by_offset.end());

  ByteView all = data_.as_slice();
  std::unordered_map<uint32_t, XRefEntry> members;
  for (const auto& [offset, objid] : by_offset) {
    // Only a dictionary can head an object stream; other objects are not parsed.
    auto body = skip_object_header(all, offset);
    if (!body.ok() || !bytescan::starts_with(all, skip_white(all, *body), "<<")) continue;
    auto parsed = parse_object_at(offset, true);
    if (!parsed.ok()) continue;
    const PDFStream* s = parsed->stream_if();
    if (s == nullptr || !name_is(s->get("Type"), "ObjStm")) continue;
    // Fetched again through the section, so that it is decrypted as any object is.
    auto fetched = getobj_shared(objid);
    if (!fetched.ok() || (*fetched)->stream_if() == nullptr) continue;
    auto decoded = decode_objstm(objid, *(*fetched)->stream_if());
    if (!decoded.ok()) continue;
    const std::vector<uint32_t>& ids = (*decoded)->objids;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (scanned.offsets.count(ids[i]) != 0) continue;  // a top-level object wins
      auto it = members.find(ids[i]);
      if (it != members.end())
        it->second = XRefEntry::in_object_stream(objid, i);
      else if (members.size() < kMaxRecoveredObjStmMembers)
        members.emplace(ids[i], XRefEntry::in_object_stream(objid, i));
    }
  }
  scanned.offsets.merge(members);
}

Result<std::optional<PDFObject>> PDFDocument::find_obj_in_objstms(uint32_t objid) const {
  std::shared_ptr<const ObjStmIndex> index;
  {
    std::shared_lock<std::shared_mutex> lock(objstm_mutex_);
    index = objstm_index_;
  }
  if (!index) {
    if (t_building_objstm_index == this) return std::optional<PDFObject>();
    // Built without holding a lock; concurrent builders store equal indexes.
    // The mark goes with the build however it ends: threads outlive calls,
    // and a later document may take this one's address.
    struct BuildMark {
      explicit BuildMark(const PDFDocument* doc) { t_building_objstm_index = doc; }
      ~BuildMark() { t_building_objstm_index = nullptr; }
    };
    auto built = [&] {
      const BuildMark mark(this);
      return build_objstm_index();
    }();
    index = VOSTREL_TRY(std::move(built));
    // An index built while opening (before decryption exists) stays private.
    if (decryption_ready_) {
      std::unique_lock<std::shared_mutex> lock(objstm_mutex_);
      objstm_index_ = index;
    }
  }
  auto it = index->find(objid);
  if (it == index->end()) return std::optional<PDFObject>();
  PDFObject obj = VOSTREL_TRY(parse_object_from_stream(it->second.first, it->second.second));
  return std::optional<PDFObject>(std::move(obj));
}

}  // namespace vostrel
