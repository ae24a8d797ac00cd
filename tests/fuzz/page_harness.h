// A fixed one-page document whose resources offer every kind of font,
// XObject and property the interpreter handles, so that a fuzzed content
// stream run as the page's content can reach all of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/pdf_document.h"
#include "document/pdf_page.h"

namespace vostrel::fuzz {

// The document, built once per process.
const PDFDocument& harness_document();

// The harness page with `data` as its only content stream.
PDFPage harness_page(const uint8_t* data, size_t size);

}  // namespace vostrel::fuzz
