/*
 * Opens a core document from bytes or from a path and turns a failed result into a Python
 * ValueError. Both routes end in opened_or_raise, so a parse failure reads the same from either.
 */
#include "document/open_document.h"

#include <utility>

#include "api/extract_options.h"
#include "document/mapped_file.h"
#include "lib/errors.h"

namespace vostrel::py_bind::document {

namespace {

PDFDocument::Ptr opened_or_raise(Result<PDFDocument::Ptr> doc) {
  if (!doc.ok()) raise_value_error("Failed to parse PDF: ", doc.error());
  return std::move(doc).value();
}

}  // namespace

PDFDocument::Ptr open_document(PdfInput input, const std::string& password, bool caching) {
  const size_t capacity = cache_capacity(caching);
  // is_shared() tells which alternative the variant holds; std::get with the other index would
  // throw.
  if (input.is_shared())
    return opened_or_raise(PDFDocument::new_from_bytes_with_cache(std::get<0>(std::move(input.bytes)),
                                                                  password, capacity));
  return opened_or_raise(PDFDocument::new_with_cache_inner(
      PdfBytes::owned(std::get<1>(std::move(input.bytes))), password, capacity));
}

PDFDocument::Ptr open_document_from_path(const std::string& path, const std::string& password,
                                         bool caching, NotRegularFile not_regular) {
  // Mapping comes first, so a file that cannot be mapped raises before any parsing starts.
  auto map = map_pdf_file(path, not_regular);
  return opened_or_raise(
      PDFDocument::new_from_mmap_with_cache(std::move(map), password, cache_capacity(caching)));
}

}  // namespace vostrel::py_bind::document
