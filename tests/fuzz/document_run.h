// What the document targets do with one input: open it, list its pages with
// their labels and boxes, read and decode a bounded number of its objects,
// and extract the text of its first pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/extract_options.h"
#include "api/high_level.h"
#include "document/page_iterator.h"
#include "document/page_labels.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"

namespace vostrel::fuzz {

// Bounds on the work of one input, so that an input is judged on what it
// makes the code do, not on how many objects or pages it declares.
inline constexpr size_t kMaxObjectsRead = 256;
inline constexpr size_t kMaxPagesListed = 64;
inline constexpr size_t kMaxPagesExtracted = 4;

inline void run_document(const uint8_t* data, size_t size, std::string_view password) {
  auto opened = PDFDocument::new_with_cache(ByteView(data, size), password, PDFDocument::kDefaultCacheCapacity);
  if (!opened.ok()) return;
  const PDFDocument& doc = *opened.value();

  if (auto labels = doc.get_page_labels(); labels.ok())
    for (size_t i = 0; i < kMaxPagesListed && labels.value().next(); ++i) {
    }
  (void)doc.page_mediaboxes();
  PageIterator pages = PDFPage::create_pages(doc);
  for (size_t i = 0; i < kMaxPagesListed; ++i) {
    auto page = pages.next();
    if (!page) break;
    if (page->ok()) (void)page->value().get_contents(doc);
  }

  size_t read = 0;
  for (uint32_t objid : doc.get_objids()) {
    if (++read > kMaxObjectsRead) break;
    auto obj = doc.getobj(objid);
    if (!obj.ok()) continue;
    if (const PDFStream* s = obj.value().stream_if()) (void)doc.decode_stream(*s);
  }

  ExtractOptions options;
  options.maxpages = kMaxPagesExtracted;
  (void)high_level::extract_text_with_document(doc, options);
}

}  // namespace vostrel::fuzz
