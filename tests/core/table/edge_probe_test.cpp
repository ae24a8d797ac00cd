// The edge probe over generated pages.
#include <gtest/gtest.h>

#include <string>

#include "converter/base/edge_probe.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "support/pdf_builder.h"

namespace vostrel {
namespace {

using test::PdfBuilder;

// One page showing `content`, with a font, an image and a form XObject
// whose content is `form`.
std::string page_pdf(const std::string& content, const std::string& form) {
  // Object numbers are written by hand inside the dictionaries, so renumbering an object means
  // changing each "n 0 R" that refers to it.
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The names F1, Fm1 and Im1 are the ones the test contents use in their operators.
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R /Im1 7 0 R >> >> >>");
  b.set(4, PdfBuilder::stream("", content));
  b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The form carries its own font resource, since its content may select F1 too.
  b.set(6, PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50] "
                              "/Resources << /Font << /F1 5 0 R >> >>",
                              form));
  // One 8-bit grey pixel needs exactly one byte of data.
  b.set(7, PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                              "/ColorSpace /DeviceGray /BitsPerComponent 8",
                              std::string("\x80", 1)));
  return b.build();
}

bool probe(const std::string& pdf) {
  // The bytes stay in the caller's string, which must outlive the document and page used here.
  auto doc = PDFDocument::new_with_cache(
      ByteView(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()), "", 64);
  EXPECT_TRUE(doc.ok());
  // EXPECT_TRUE records the failure but carries on, so this return keeps the empty result from
  // being dereferenced. The false can't pass unnoticed as "no edges", because the test has already
  // failed.
  if (!doc.ok()) return false;
  auto page = PDFPage::get_page_by_index(**doc, 0);
  EXPECT_TRUE(page.ok());
  if (!page.ok()) return false;
  return edge_probe::page_has_edges(*page, **doc, true, false);
}

TEST(EdgeProbeTest, WhatCountsAsAnEdge) {
  struct Case {
    const char* content;
    const char* form;
    bool edges;
  };
  // An edge needs both a drawn segment or rectangle and a painting operator. In the last row the
  // first S already settles the answer; the path after the junk is never painted.
  const Case cases[] = {
      {"0 0 100 20 re f", "", true},                                       // fills only
      {"BT /F1 12 Tf 72 700 Td (Text) Tj ET q 50 0 0 50 0 0 cm /Im1 Do Q", "", false},
      {"10 10 m h S 0 0 m 5 5 m h f", "", false},                          // moves and closes
      {"0 0 m 50 0 l n", "", false},                                       // built, not painted
      {"0 0 m 1 1 2 2 3 3 c S", "", true},                                 // a curve
      {"/Fm1 Do", "0 0 m 80 0 l S", true},                                 // a rule in a form
      {"/Fm1 Do", "BT /F1 10 Tf 5 5 Td (F) Tj ET", false},
      {"", "", false},
      {"0 0 m 10 0 l S (unbalanced ] stuff) Tj 0 0 m 5 5 l", "", true},   // later junk absorbed
  };
  // The label shows only the page content, so both "/Fm1 Do" rows print alike; the expected value
  // tells them apart.
  for (const Case& c : cases) EXPECT_EQ(probe(page_pdf(c.content, c.form)), c.edges) << c.content;
}

}  // namespace
}  // namespace vostrel
