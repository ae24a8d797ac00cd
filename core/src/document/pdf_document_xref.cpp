// Cross-reference sections: classic tables, cross-reference streams and the
// recovery scan.
#include <limits>

#include "document/byte_scan.h"
#include "document/object_header_scan.h"
#include "document/pdf_document.h"
#include "parser/pdf_parser.h"

namespace vostrel {

using bytescan::is_white;
using bytescan::skip_white;

namespace {

bool is_eol(uint8_t c) { return c == 10 || c == 13; }

// To the end of the line, then past any run of line ends.
size_t skip_line(ByteView b, size_t pos) {
  while (pos < b.size() && !is_eol(b[pos])) ++pos;
  while (pos < b.size() && is_eol(b[pos])) ++pos;
  return pos;
}

size_t skip_spaces(ByteView b, size_t pos) {
  while (pos < b.size() && b[pos] == ' ') ++pos;
  return pos;
}

// A dictionary parsed at `pos` when the bytes there start with "<<"; an empty
// dictionary otherwise.
PDFDict parse_trailer_dict(ByteView all, size_t pos) {
  pos = skip_white(all, pos);
  // A missing or unparsable dictionary gives an empty one rather than an error, so the callers
  // keep the entries they have read.
  if (!bytescan::starts_with(all, pos, "<<")) return {};
  PDFParser parser(all.subspan(pos));
  auto obj = parser.parse_object();
  if (!obj.ok()) return {};
  if (PDFDict* d = obj->dict_if()) return std::move(*d);
  return {};
}

}  // namespace

// Reads an optional minus and decimal digits at the very start of `bytes`, and returns the value
// with the number of bytes used: "-12 0" gives -12 and 3. White bytes must be skipped by the
// caller, and what follows the digits is not looked at.
Result<std::pair<int64_t, size_t>> PDFDocument::read_number(ByteView bytes) {
  size_t pos = 0;
  bool negative = false;
  if (pos < bytes.size() && bytes[pos] == '-') {
    negative = true;
    ++pos;
  }
  const size_t digits_start = pos;
  uint64_t mag = 0;
  // The magnitude of INT64_MIN is one more than INT64_MAX.
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
  for (; pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9'; ++pos) {
    const uint64_t d = bytes[pos] - '0';
    // Tested before multiplying, so that `mag` cannot overflow. After 922337203685477580 a final 7
    // passes, since (limit - 7) / 10 equals it, but a final 8 gives a quotient one lower and
    // fails; a negative number has room for that 8.
    if (mag > (limit - d) / 10) return PdfError::syntax_error("number too large");
    mag = mag * 10 + d;
  }
  if (pos == digits_start) return PdfError::syntax_error("expected a number");
  // Negated while unsigned, because the magnitude of INT64_MIN has no positive int64_t form.
  const int64_t value = negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  return std::make_pair(value, pos);
}

Result<XRef> PDFDocument::load_traditional_xref(size_t offset) const {
  ByteView all = data_.as_slice();
  ByteView b = all.subspan(offset);
  XRef xref;
  // `offset` has to be the position of the four-byte `xref` keyword, which is stepped over without
  // being compared.
  size_t pos = skip_white(b, 4);
  for (;;) {
    pos = skip_white(b, pos);
    // Data that ends with no trailer still gives the entries read so far, with an empty trailer.
    if (pos >= b.size()) return xref;
    if (bytescan::starts_with(b, pos, "trailer")) {
      xref.trailer = parse_trailer_dict(all, offset + pos + 7);
      return xref;
    }
    auto [first, n1] = VOSTREL_TRY(read_number(b.subspan(pos)));
    pos = skip_white(b, pos + n1);
    auto [count, n2] = VOSTREL_TRY(read_number(b.subspan(pos)));
    pos = skip_line(b, pos + n2);
    // Every entry consumes at least one byte, so a huge count ends with the data.
    for (int64_t k = 0; k < count; ++k) {
      auto [off, n3] = VOSTREL_TRY(read_number(b.subspan(pos)));
      pos = skip_spaces(b, pos + n3);
      auto [gen, n4] = VOSTREL_TRY(read_number(b.subspan(pos)));
      pos = skip_spaces(b, pos + n4);
      uint8_t type = 'f';
      if (pos < b.size()) type = b[pos++];
      // A subsection declared from 1 whose first entry is the free-list head.
      if (k == 0 && first > 0 && type == 'f' && off == 0 && gen == 65535) --first;
      pos = skip_line(b, pos);
      if (type == 'n') {
        // After the shift above, a subsection headed "1 3" names objects 0, 1 and 2, so k = 1 is
        // object 1.
        const auto objid = static_cast<uint32_t>(static_cast<uint64_t>(first) + static_cast<uint64_t>(k));
        xref.offsets[objid] = XRefEntry::at_offset(static_cast<size_t>(off), static_cast<uint32_t>(gen));
      }
    }
  }
}

std::optional<size_t> PDFDocument::find_trailer() const {
  ByteView all = data_.as_slice();
  // The last start searched is size - 8, which leaves at least one byte after the seven-letter
  // word; with shorter data that subtraction would wrap.
  if (all.size() < 8) return std::nullopt;
  std::string_view s(reinterpret_cast<const char*>(all.data()), all.size());
  size_t at = s.rfind("trailer", all.size() - 8);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// Rebuilds a section from the object headers found in the data. A later header for the same number
// replaces the earlier one. Finding no usable header is an error even if a trailer was found.
// Members of object streams are not entered here; add_object_stream_members() does that.
Result<XRef> PDFDocument::load_xref_fallback() const {
  XRef xref;
  xref.is_fallback = true;
  scan_object_headers(data_.as_slice(), [&](const ObjectHeaderMatch& m) {
    auto objid = parse_decimal_below(m.objid, uint64_t{1} << 32);
    auto genno = parse_decimal_below(m.genno, uint64_t{1} << 32);
    if (objid && genno)
      xref.offsets[static_cast<uint32_t>(*objid)] = XRefEntry::at_offset(m.start, static_cast<uint32_t>(*genno));
    return true;
  });
  if (auto at = find_trailer()) xref.trailer = parse_trailer_dict(data_.as_slice(), *at + 7);
  if (xref.offsets.empty()) return PdfError::no_valid_xref();
  return xref;
}

// Big-endian: the bytes 01 02 give 258. An empty view gives 0, and beyond eight bytes only the
// last eight count.
uint64_t PDFDocument::read_bytes_as_int(ByteView bytes) {
  uint64_t v = 0;
  for (uint8_t c : bytes) v = (v << 8) | c;
  return v;
}

Result<XRef> PDFDocument::load_xref_stream(size_t offset) const {
  PDFObject obj = VOSTREL_TRY(parse_object_at(offset, false));
  const PDFStream* stream = obj.stream_if();
  if (stream == nullptr) return PdfError::type_error("stream", obj.type_name());

  const PDFObject* w = stream->get("W");
  if (w == nullptr) return PdfError::syntax_error("xref stream missing /W");
  const PDFArray* warr = VOSTREL_TRY(w->as_array());
  if (warr->size() != 3) return PdfError::syntax_error("xref stream /W must have 3 elements");
  size_t widths[3];
  for (int i = 0; i < 3; ++i) {
    const int64_t v = VOSTREL_TRY((*warr)[i].as_int());
    if (v < 0) return PdfError::syntax_error("negative width in xref stream /W");
    widths[i] = static_cast<size_t>(v);
  }

  const PDFObject* size_obj = stream->get("Size");
  if (size_obj == nullptr) return PdfError::syntax_error("xref stream missing /Size");
  const int64_t size = VOSTREL_TRY(size_obj->as_int());

  std::vector<std::pair<uint32_t, size_t>> subsections;
  if (const PDFObject* index = stream->get("Index")) {
    const PDFArray* arr = VOSTREL_TRY(index->as_array());
    // A lone number at the end of /Index is ignored. Counts are not compared with the data here,
    // because the entry loop below stops when the data runs out.
    for (size_t i = 0; i + 1 < arr->size(); i += 2) {
      const int64_t first = VOSTREL_TRY((*arr)[i].as_int());
      const int64_t count = VOSTREL_TRY((*arr)[i + 1].as_int());
      subsections.emplace_back(static_cast<uint32_t>(first), static_cast<size_t>(count));
    }
  } else {
    subsections.emplace_back(0, static_cast<size_t>(size));
  }

  const Bytes data = VOSTREL_TRY(decode_stream(*stream));
  XRef xref;
  size_t entry_size = 0;
  bool sized = !__builtin_add_overflow(widths[0], widths[1], &entry_size) &&
               !__builtin_add_overflow(entry_size, widths[2], &entry_size);
  // Entries must each take room in the data: zero-width or overflowing
  // entries would let a huge /Size or /Index spin without reading anything.
  if (sized && entry_size > 0) {
    size_t pos = 0;
    for (const auto& [first, count] : subsections) {
      for (size_t i = 0; i < count; ++i) {
        // `pos` never exceeds data.size(), so the subtraction cannot wrap, whereas pos +
        // entry_size could.
        if (entry_size > data.size() - pos) break;
        const uint8_t* e = data.data() + pos;
        // With /W [1 2 1], the bytes 01 01 00 00 place an object at offset 256 with generation 0,
        // and 02 00 0A 03 make it member 3 of object stream 10. A type field of zero width means
        // type 1.
        const uint64_t type = widths[0] == 0 ? 1 : read_bytes_as_int(ByteView(e, widths[0]));
        const uint64_t f2 = widths[1] == 0 ? 0 : read_bytes_as_int(ByteView(e + widths[0], widths[1]));
        const uint64_t f3 =
            widths[2] == 0 ? 0 : read_bytes_as_int(ByteView(e + widths[0] + widths[1], widths[2]));
        const auto objid = static_cast<uint32_t>(first + static_cast<uint32_t>(i));
        // Other types, such as 0 for a free object, add no entry, so read_from_sections() goes on
        // to the next section.
        if (type == 1)
          xref.offsets[objid] = XRefEntry::at_offset(static_cast<size_t>(f2), static_cast<uint32_t>(f3));
        else if (type == 2)
          xref.offsets[objid] = XRefEntry::in_object_stream(static_cast<uint32_t>(f2), static_cast<size_t>(f3));
        pos += entry_size;
      }
      if (entry_size > data.size() - pos) break;  // later subsections read nothing either
    }
  }

  // The stream's dictionary doubles as the trailer; the keys removed next describe only the
  // stream's own data and layout.
  xref.trailer = stream->attrs;
  for (const char* key : {"Length", "Filter", "DecodeParms", "W", "Index"}) xref.trailer.erase(key);
  return xref;
}

}  // namespace vostrel
