// Builds a one-page document around a content stream and a resource
// dictionary text, and runs the page through the recording device.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "recording_device.h"
#include "support/pdf_builder.h"

namespace vostrel::test {

// Objects 1 to 4 are the catalog, the page tree, the page and its content;
// `extra` adds objects from 5 on.
inline std::string one_page_pdf(const std::string& resources, const std::string& content,
                                const std::map<int, std::string>& extra = {}) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " + resources +
               " >>");
  b.set(4, PdfBuilder::stream("", content));
  for (const auto& [n, body] : extra) b.set(n, body);
  return b.build();
}

inline PDFDocument::Ptr open_pdf(const std::string& bytes) {
  auto r = PDFDocument::new_with_cache(
      ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "", 64);
  if (!r.ok()) return nullptr;
  return std::move(r).value();
}

struct DocRun {
  PDFDocument::Ptr doc;
  PDFResourceManager rsrc;
  RecordingDevice dev;
  PDFPageInterpreter<RecordingDevice> interp{rsrc, dev};

  DocRun(const std::string& resources, const std::string& content, const std::map<int, std::string>& extra = {},
         bool debug = false) {
    doc = open_pdf(one_page_pdf(resources, content, extra));
    if (!doc) return;
    auto page = PDFPage::get_page_by_index(*doc, 0);
    if (!page.ok()) return;
    interp.set_debug_xobj(debug);
    interp.process_page(page.value(), doc.get());
  }
  bool ok() const { return doc != nullptr && dev.log.size() >= 3; }
  std::vector<std::string> body() const { return body_of(dev.log); }
};

inline std::string form(const std::string& dict, const std::string& content) {
  return PdfBuilder::stream("/Type /XObject /Subtype /Form " + dict, content);
}

}  // namespace vostrel::test
