// Documents for the driver tests: pages showing a line of text each, some of
// them broken on purpose.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/pdf_document.h"
#include "support/pdf_builder.h"

namespace vostrel::test {

// A document whose page i runs the content stream `contents[i]`, with
// Helvetica as /F1. Pages listed in `broken` have no MediaBox, so building
// them fails.
inline std::string pages_pdf(const std::vector<std::string>& contents, const std::vector<size_t>& broken = {}) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  int num = 4;
  for (size_t i = 0; i < contents.size(); ++i) {
    b.set(num, PdfBuilder::stream("", contents[i]));
    const bool bad = std::find(broken.begin(), broken.end(), i) != broken.end();
    b.set(num + 1, std::string("<< /Type /Page /Parent 2 0 R ") + (bad ? "" : "/MediaBox [0 0 612 792] ") +
                       "/Contents " + std::to_string(num) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    kids += std::to_string(num + 1) + " 0 R ";
    num += 2;
  }
  b.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  return b.build();
}

// A document of `n` pages; page i shows "Page i" (or `text(i)`) in Helvetica.
inline std::string multi_page_pdf(size_t n, const std::vector<size_t>& broken = {},
                                  std::string (*text)(size_t) = nullptr) {
  std::vector<std::string> contents;
  for (size_t i = 0; i < n; ++i)
    contents.push_back("BT /F1 12 Tf 72 700 Td (" + (text ? text(i) : "Page " + std::to_string(i)) + ") Tj ET");
  return pages_pdf(contents, broken);
}

inline PDFDocument::Ptr open_pdf(const std::string& bytes) {
  auto doc = PDFDocument::new_with_cache(
      ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "", 1024);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().to_string());
  return doc.ok() ? *doc : nullptr;
}

}  // namespace vostrel::test
