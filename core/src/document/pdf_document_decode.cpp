// Stream decoding: decryption when still needed, FlateDecode and the PNG
// predictors. Other filters leave the data as stored.
#include "codec/flate.h"
#include "codec/predictor.h"
#include "document/pdf_document.h"

namespace vostrel {
namespace {

// Resolves `obj`, and an array's elements one by one; what fails to resolve
// is kept as stored.
PDFObject resolve_leniently(const PDFDocument& doc, const PDFObject& obj) {
  auto r = doc.resolve_internal(obj);
  PDFObject out = r.ok() ? std::move(r).value() : obj;
  if (PDFArray* arr = out.array_if()) {
    for (PDFObject& e : *arr) {
      if (!e.is_ref()) continue;
      if (auto er = doc.resolve_internal(e); er.ok()) e = std::move(er).value();
    }
  }
  return out;
}

bool is_name(const PDFObject& obj, std::string_view name) {
  const std::string* n = obj.name_if();
  return n != nullptr && *n == name;
}

size_t int_param(const PDFDict& parms, std::string_view key, size_t fallback) {
  const PDFObject* v = dict_get(parms, key);
  const int64_t* i = v ? v->int_if() : nullptr;
  return i ? static_cast<size_t>(*i) : fallback;
}

}  // namespace

Result<Bytes> PDFDocument::decode_stream(const PDFStream& stream) const {
  return decode_stream_with_objid(stream, stream.objid.value_or(0),
                                  static_cast<uint16_t>(stream.genno.value_or(0)));
}

Result<Bytes> PDFDocument::decode_stream_with_objid(const PDFStream& stream, uint32_t objid,
                                                    uint16_t genno) const {
  if (!stream.rawdata_is_decrypted() && security_handler_) {
    Bytes plain = security_handler_->decrypt_stream(objid, genno, stream.rawdata.span(), stream.attrs);
    return apply_filters(plain, stream);
  }
  return apply_filters(stream.rawdata.span(), stream);
}

Result<Bytes> PDFDocument::apply_filters(ByteView bytes, const PDFStream& stream) const {
  const PDFObject* filter_entry = stream.get("Filter");
  if (filter_entry == nullptr) return Bytes(bytes.begin(), bytes.end());

  const PDFObject filter = resolve_leniently(*this, *filter_entry);
  const PDFArray* filters = filter.array_if();
  const bool flate = is_name(filter, "FlateDecode") ||
                     (filters != nullptr && filters->size() == 1 && is_name((*filters)[0], "FlateDecode"));
  Bytes out = flate ? flate_decode(bytes) : Bytes(bytes.begin(), bytes.end());

  const PDFObject* parms_entry = stream.get("DecodeParms");
  if (parms_entry == nullptr) return out;
  const PDFObject parms_obj = resolve_leniently(*this, *parms_entry);
  const PDFDict* parms = parms_obj.dict_if();
  if (parms == nullptr) {
    const PDFArray* arr = parms_obj.array_if();
    if (arr != nullptr && !arr->empty()) parms = (*arr)[0].dict_if();
  }
  if (parms == nullptr) return out;

  const PDFObject* predictor = dict_get(*parms, "Predictor");
  const int64_t* pred = predictor ? predictor->int_if() : nullptr;
  // Compared as unsigned: a negative value also selects the PNG predictors.
  if (pred == nullptr || static_cast<uint64_t>(*pred) < 10) return out;
  return apply_png_predictor(out, int_param(*parms, "Columns", 1), int_param(*parms, "Colors", 1),
                             int_param(*parms, "BitsPerComponent", 8));
}

Bytes PDFDocument::decompress_corrupted(ByteView bytes) { return inflate_tolerant(bytes); }

Bytes PDFDocument::apply_png_predictor(ByteView bytes, size_t columns, size_t colors,
                                       size_t bits_per_component) {
  return vostrel::apply_png_predictor(bytes, columns, colors, bits_per_component);
}

uint8_t PDFDocument::paeth_predictor(uint8_t left, uint8_t up, uint8_t upper_left) {
  return vostrel::paeth_predictor(left, up, upper_left);
}

}  // namespace vostrel
