// Stream decoding: decryption when still needed, then the chain of filters
// named by /Filter, each with its own /DecodeParms, up to the first filter
// without a decoder here.
#include <string>
#include <vector>

#include "codec/filter_chain.h"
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

size_t int_param(const PDFDict& parms, std::string_view key, size_t fallback) {
  const PDFObject* v = dict_get(parms, key);
  const int64_t* i = v ? v->int_if() : nullptr;
  return i ? static_cast<size_t>(*i) : fallback;
}

// The parameters of the filter at `index`: the array element at that index,
// or a lone dictionary, which serves every filter of the chain.
const PDFDict* params_at(const PDFObject& parms, size_t index) {
  if (const PDFDict* d = parms.dict_if()) return d;
  const PDFArray* arr = parms.array_if();
  return arr != nullptr && index < arr->size() ? (*arr)[index].dict_if() : nullptr;
}

FilterStep make_step(FilterStep::Kind kind, const PDFDict* parms) {
  FilterStep step;
  step.kind = kind;
  if (parms == nullptr) return step;
  if (kind == FilterStep::Kind::LZW) {
    const PDFObject* ec = dict_get(*parms, "EarlyChange");
    const int64_t* v = ec ? ec->int_if() : nullptr;
    if (v != nullptr) step.early_change = *v != 0 ? 1 : 0;
  }
  if (kind != FilterStep::Kind::Flate && kind != FilterStep::Kind::LZW) return step;
  const PDFObject* predictor = dict_get(*parms, "Predictor");
  const int64_t* pred = predictor ? predictor->int_if() : nullptr;
  // Compared as unsigned: a negative value also selects the PNG predictors;
  // values below 10 (TIFF's 2 among them) leave the rows as decoded.
  if (pred == nullptr || static_cast<uint64_t>(*pred) < 10) return step;
  step.predictor = FilterStep::PngPredictor{int_param(*parms, "Columns", 1), int_param(*parms, "Colors", 1),
                                            int_param(*parms, "BitsPerComponent", 8)};
  return step;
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
  std::vector<const std::string*> names;
  if (const PDFArray* filters = filter.array_if()) {
    names.reserve(filters->size());
    for (const PDFObject& f : *filters) names.push_back(f.name_if());
  } else {
    names.push_back(filter.name_if());
  }

  PDFObject parms;
  if (const PDFObject* parms_entry = stream.get("DecodeParms")) parms = resolve_leniently(*this, *parms_entry);
  std::vector<FilterStep> steps;
  for (size_t i = 0; i < names.size(); ++i) {
    // The chain stops at the first filter that cannot be undone here.
    const auto kind = names[i] != nullptr ? filter_kind_from_name(*names[i]) : std::nullopt;
    if (!kind) break;
    steps.push_back(make_step(*kind, params_at(parms, i)));
  }
  if (steps.empty()) return Bytes(bytes.begin(), bytes.end());
  // The inflater's cap bounds the output of the whole chain, and the budget
  // what is left of it.
  const size_t allowance = decode_budget_.allowance(kMaxInflatedBytes);
  auto spent = [&] {
    return PdfError::decode_error("decode budget of " + std::to_string(decode_budget_.limit()) +
                                  " bytes for this document spent");
  };
  if (allowance == 0) return spent();
  // When the budget binds, one byte more tells a stream that ends exactly at
  // the budget (whole) from one the budget cuts, whose short result would
  // pass for the whole stream.
  const bool budget_binds = allowance < kMaxInflatedBytes;
  size_t produced = 0;
  DecodedBytes out = decode_filter_chain(bytes, steps, budget_binds ? allowance + 1 : allowance, &produced);
  decode_budget_.charge(produced);
  if (budget_binds && out.stopped_at_limit) return spent();
  return std::move(out.data);
}

Result<SharedBytes> PDFDocument::decode_stream_cached(const PDFStream& stream, DecodedStreamCache::Keep policy) const {
  if (!stream.objid) return SharedBytes::from_vector(VOSTREL_TRY(decode_stream(stream)));
  const uint64_t key = (uint64_t{*stream.objid} << 32) | stream.genno.value_or(0);
  auto data = VOSTREL_TRY(decoded_streams_.get_or_decode(key, [&] { return decode_stream(stream); }, policy));
  const uint8_t* p = data->data();
  const size_t n = data->size();
  return SharedBytes(std::move(data), p, n);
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
