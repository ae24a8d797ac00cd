// Decoding a stream's chain of filters (FlateDecode, LZWDecode, ASCII85Decode,
// ASCIIHexDecode, RunLengthDecode) under one output budget.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "codec/decoded_bytes.h"
#include "codec/filter_step.h"
#include "model/shared_bytes.h"

namespace vostrel {

// The step a filter name stands for (full names and the inline-image
// abbreviations); none for filters without a decoder here (DCTDecode,
// JPXDecode, JBIG2Decode, CCITTFaxDecode, Crypt, unknown names).
std::optional<FilterStep::Kind> filter_kind_from_name(std::string_view name);

// Applies the steps in order, each to the previous one's output. What all
// decoders together produce stays within `max_output`: a step cut at that
// budget ends the chain with its partial output, marked stopped_at_limit.
// Never fails; damaged data give what decodes before the damage.
DecodedBytes decode_filter_chain(ByteView data, std::span<const FilterStep> steps, size_t max_output);

}  // namespace vostrel
