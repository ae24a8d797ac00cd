/*
 * Builds, reads, compares and destroys PDF values held in one variant, whose alternative index
 * doubles as the type tag. The factories choose an alternative by index, the probes return a
 * pointer or null, and the checked accessors turn a failed probe into a type error. Destruction
 * moves nested containers onto a heap work list, so the depth of a value does not use up the call
 * stack. Streams add raw bytes, optional decoded bytes and an object number to a dictionary.
 */
#include "model/pdf_object.h"

namespace vostrel {

namespace {

// Indexed by Type, so the order must match both the enum and the alternatives of Storage: 7 is
// dict in all three.
constexpr const char* kTypeNames[] = {"null", "bool",  "int",    "real",   "name",
                                      "string", "array", "dict", "stream", "ref"};

bool is_container(const PDFObject& o) {
  return o.is_array() || o.is_dict() || o.is_stream();
}

}  // namespace

PDFObject& PDFObject::operator=(PDFObject&& o) noexcept {
  if (this != &o) {
    // Keep the old value alive until the move is done: it may own `o`.
    Storage old = std::move(v_);
    // Moving an array or a box hands over its heap storage without relocating the children, so `o`
    // is still valid here even if it was one of them.
    v_ = std::move(o.v_);
    // A moved-from variant keeps its alternative, so without this `o` would still report Dict or
    // Stream while its box is empty.
    o.v_ = std::monostate{};
    PDFObject doomed{std::move(old)};
  }
  return *this;
}

// Moved-from objects are Null and skip the work list, as do values that cannot hold children.
PDFObject::~PDFObject() {
  const auto t = type();
  if (t == Type::Array || t == Type::Dict || t == Type::Stream) release_nested();
}

void PDFObject::release_nested() {
  // Children that are containers themselves move to a flat work list; each
  // then gives up its own container children in turn, so depth never turns
  // into recursion.
  std::vector<PDFObject> pending;
  // Each child moved out leaves a Null in its slot. The container keeps its size, so the loops
  // stay valid and the leftovers are trivial to destroy. For [[[1]]], the first call queues the
  // middle array, the next queues [1], and the last queues nothing.
  auto take = [&pending](PDFObject& o) {
    if (auto* a = o.array_if()) {
      for (auto& c : *a)
        if (is_container(c)) pending.push_back(std::move(c));
    } else if (auto* d = o.dict_if()) {
      for (auto& [k, c] : *d)
        if (is_container(c)) pending.push_back(std::move(c));
    } else if (auto* s = o.stream_if()) {
      for (auto& [k, c] : s->attrs)
        if (is_container(c)) pending.push_back(std::move(c));
    }
  };
  take(*this);
  while (!pending.empty()) {
    // Taken out before the call below, which may grow `pending` and would invalidate a reference
    // to its last element.
    PDFObject o = std::move(pending.back());
    pending.pop_back();
    take(o);
    // `o` now holds no nested containers and is destroyed shallowly.
  }
}

// The factories name the alternative by position, so no implicit conversion can choose another
// one; reordering Storage means renumbering these and the probes.
PDFObject PDFObject::make_bool(bool b) { return PDFObject(Storage(std::in_place_index<1>, b)); }
PDFObject PDFObject::make_int(int64_t i) { return PDFObject(Storage(std::in_place_index<2>, i)); }
PDFObject PDFObject::make_real(double d) { return PDFObject(Storage(std::in_place_index<3>, d)); }
PDFObject PDFObject::make_name(std::string name) {
  return PDFObject(Storage(std::in_place_index<4>, std::move(name)));
}
PDFObject PDFObject::make_string(Bytes bytes) {
  return PDFObject(Storage(std::in_place_index<5>, std::move(bytes)));
}
PDFObject PDFObject::make_string(std::string_view bytes) {
  return make_string(Bytes(bytes.begin(), bytes.end()));
}
PDFObject PDFObject::make_array(PDFArray items) {
  return PDFObject(Storage(std::in_place_index<6>, std::move(items)));
}
PDFObject PDFObject::make_dict(PDFDict dict) {
  return PDFObject(Storage(std::in_place_index<7>, Box<PDFDict>(std::move(dict))));
}
PDFObject PDFObject::make_stream(PDFStream stream) {
  return PDFObject(Storage(std::in_place_index<8>, Box<PDFStream>(std::move(stream))));
}
PDFObject PDFObject::make_ref(PDFObjRef ref) {
  return PDFObject(Storage(std::in_place_index<9>, ref));
}

const char* PDFObject::type_name(Type t) { return kTypeNames[static_cast<size_t>(t)]; }
const char* PDFObject::type_name() const { return type_name(type()); }

const PDFDict* PDFObject::dict_if() const {
  auto* b = std::get_if<7>(&v_);
  return b ? b->get() : nullptr;
}
PDFDict* PDFObject::dict_if() {
  auto* b = std::get_if<7>(&v_);
  return b ? b->get() : nullptr;
}
const PDFStream* PDFObject::stream_if() const {
  auto* b = std::get_if<8>(&v_);
  return b ? b->get() : nullptr;
}
PDFStream* PDFObject::stream_if() {
  auto* b = std::get_if<8>(&v_);
  return b ? b->get() : nullptr;
}

// Integers beyond 2^53 in magnitude may be rounded by the conversion.
std::optional<double> PDFObject::num_if() const {
  if (auto* i = int_if()) return static_cast<double>(*i);
  if (auto* r = real_if()) return *r;
  return std::nullopt;
}

// The checked accessors do not convert between types: as_int on the real 2.0 fails with expected
// "int" and actual "real".
Result<bool> PDFObject::as_bool() const {
  if (auto* p = bool_if()) return *p;
  return PdfError::type_error("bool", type_name());
}
Result<int64_t> PDFObject::as_int() const {
  if (auto* p = int_if()) return *p;
  return PdfError::type_error("int", type_name());
}
Result<double> PDFObject::as_num() const {
  if (auto v = num_if()) return *v;
  return PdfError::type_error("number", type_name());
}
// Results that are pointers refer into this object, so they must not outlive it or a change of its
// value.
Result<const std::string*> PDFObject::as_name() const {
  if (auto* p = name_if()) return p;
  return PdfError::type_error("name", type_name());
}
Result<const Bytes*> PDFObject::as_string() const {
  if (auto* p = string_if()) return p;
  return PdfError::type_error("string", type_name());
}
Result<const PDFArray*> PDFObject::as_array() const {
  if (auto* p = array_if()) return p;
  return PdfError::type_error("array", type_name());
}
Result<const PDFDict*> PDFObject::as_dict() const {
  if (auto* p = dict_if()) return p;
  return PdfError::type_error("dict", type_name());
}
Result<const PDFStream*> PDFObject::as_stream() const {
  if (auto* p = stream_if()) return p;
  return PdfError::type_error("stream", type_name());
}
Result<PDFObjRef> PDFObject::as_ref() const {
  if (auto* p = ref_if()) return *p;
  return PdfError::type_error("ref", type_name());
}

const PDFObject* PDFObject::get(std::string_view key) const {
  const PDFDict* d = dict_if();
  return d ? dict_get(*d, key) : nullptr;
}

// The types must match before the values are compared, so Int 1 and Real 1.0 differ. The check
// also guarantees that both probes in the chosen case are non-null.
bool PDFObject::operator==(const PDFObject& o) const {
  if (type() != o.type()) return false;
  switch (type()) {
    case Type::Null: return true;
    case Type::Bool: return *bool_if() == *o.bool_if();
    case Type::Int: return *int_if() == *o.int_if();
    case Type::Real: return *real_if() == *o.real_if();
    case Type::Name: return *name_if() == *o.name_if();
    case Type::String: return *string_if() == *o.string_if();
    case Type::Array: return *array_if() == *o.array_if();
    case Type::Dict: return *dict_if() == *o.dict_if();
    case Type::Stream: return *stream_if() == *o.stream_if();
    case Type::Ref: return *ref_if() == *o.ref_if();
  }
  return false;
}

PDFStream::PDFStream(PDFDict a, Bytes raw)
    : attrs(std::move(a)), rawdata(SharedBytes::from_vector(std::move(raw))) {}
PDFStream::PDFStream(PDFDict a, SharedBytes raw) : attrs(std::move(a)), rawdata(std::move(raw)) {}

const PDFObject* PDFStream::get(std::string_view name) const { return dict_get(attrs, name); }

// A key whose value is a Null object still counts as present and ends the search.
const PDFObject* PDFStream::get_any(std::initializer_list<std::string_view> names) const {
  for (auto n : names)
    if (auto* v = get(n)) return v;
  return nullptr;
}

void PDFStream::set_objid(uint32_t id, uint32_t gen) {
  objid = id;
  genno = gen;
}

void PDFStream::set_rawdata_decrypted(Bytes bytes) {
  set_rawdata_decrypted(SharedBytes::from_vector(std::move(bytes)));
}

void PDFStream::set_rawdata_decrypted(SharedBytes bytes) {
  rawdata = std::move(bytes);
  rawdata_decrypted = true;
  // Decoded bytes stored earlier came from the replaced raw bytes and would no longer match them.
  data.reset();
}

// Identity counts as well as content: equal dictionaries and bytes under different object numbers
// compare unequal, as do streams where just one has stored decoded data.
bool PDFStream::operator==(const PDFStream& o) const {
  return attrs == o.attrs &&
         rawdata.view() == o.rawdata.view() && rawdata_decrypted == o.rawdata_decrypted &&
         data == o.data && objid == o.objid && genno == o.genno;
}

}  // namespace vostrel
