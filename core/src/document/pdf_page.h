// PDFPage: one page after inheritance, with its boxes, rotation, user unit,
// annotations and resources taken out of its dictionary. Immutable once
// built; shared read-only between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/page_box.h"
#include "error/result.h"
#include "model/pdf_object.h"
#include "model/shared_bytes.h"

namespace vostrel {

class PDFDocument;
class PageIterator;

class PDFPage {
 public:
  // Builds a page from a dictionary on which inheritance was applied.
  // Fails only with SyntaxError "MediaBox missing".
  static Result<PDFPage> from_attrs(uint32_t pageid, PDFDict attrs, std::optional<std::string> label,
                                    const PDFDocument& doc);
  // The box under `key`; none when missing or not four direct numbers.
  static std::optional<PageBox> parse_box(const PDFDict& attrs, std::string_view key, const PDFDocument& doc);
  static std::optional<PageBox> parse_box_obj(const PDFObject& obj, const PDFDocument& doc);
  // A page's decoded content, all streams together, stops at this many bytes,
  // so that a small file naming one compressed stream many times cannot ask
  // for gigabytes.
  static constexpr size_t kMaxContentBytesPerPage = size_t{256} << 20;

  // The decoded content streams named by /Contents, one entry per stream.
  // Never fails; broken streams are left out. A stream named again is decoded
  // once. The stream that reaches kMaxContentBytesPerPage is cut there and
  // the streams after it are left out.
  static std::vector<Bytes> parse_contents(const PDFDict& attrs, const PDFDocument& doc);
  // The same as views of the document's decoded streams, without copies.
  static std::vector<SharedBytes> parse_contents_shared(const PDFDict& attrs, const PDFDocument& doc);
  std::vector<Bytes> get_contents(const PDFDocument& doc) const;

  // The lazy page-tree walk in document order.
  static PageIterator create_pages(const PDFDocument& doc);
  // Page `index` (0-based) through the document's page index.
  static Result<PDFPage> get_page_by_index(const PDFDocument& doc, size_t index);

  uint32_t pageid = 0;
  PDFDict attrs;
  std::optional<std::string> label;
  std::optional<PageBox> mediabox;
  std::optional<PageBox> cropbox;
  std::optional<PageBox> bleedbox;
  std::optional<PageBox> trimbox;
  std::optional<PageBox> artbox;
  int64_t rotate = 0;
  std::optional<PDFObject> annots;
  PDFDict resources;
  std::vector<Bytes> contents;
  double user_unit = 1.0;
};

}  // namespace vostrel
