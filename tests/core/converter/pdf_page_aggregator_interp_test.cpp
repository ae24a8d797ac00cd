// The page aggregator and the table collector driven by the interpreter over
// generated PDFs.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arena/page_arena.h"
#include "converter/base/pdf_edge_probe.h"
#include "converter/base/pdf_page_aggregator.h"
#include "converter/base/pdf_table_collector.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_page_interpreter.h"
#include "interp/pdf_resource_manager.h"
#include "support/pdf_builder.h"

namespace vostrel {
namespace {

using test::PdfBuilder;

// Builds a one-page PDF in memory with fixed object numbers: the content stream is object 4 and
// page_extra is spliced into the page dictionary. Each page carries the same resources, so content
// can name /F1 for text and draw /Fm1 or /Im1 with Do.
std::string one_page(const std::string& page_extra, const std::string& content,
                     const std::map<int, std::string>& extra = {}) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R /Im1 7 0 R >> >> " +
               page_extra + " >>");
  b.set(4, PdfBuilder::stream("", content));
  b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The form draws its text at (5, 5) in its own space, so placing it with a translation of (100,
  // 200) must put the F at x = 105.
  b.set(6, PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50] "
                              "/Matrix [1 0 0 1 0 0] /Resources << /Font << /F1 5 0 R >> >>",
                              "BT /F1 10 Tf 5 5 Td (F) Tj ET"));
  // One byte per pixel indexes a two-colour palette, so a 2 by 1 image needs two bytes. The length
  // is passed explicitly because the data begins with a NUL, at which a plain C string would end.
  b.set(7, PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                              "/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] "
                              "/BitsPerComponent 8",
                              std::string("\x00\x01", 2)));
  for (const auto& [n, body] : extra) b.set(n, body);
  return b.build();
}

// Interprets the first page into dev and returns false when the document or that page cannot be
// opened. True says nothing about what was drawn. The document and page are gone on return, so
// callers read everything from the device, whose arena they declare first so that it is destroyed
// last.
template <class Device>
bool run(const std::string& pdf, Device& dev) {
  auto doc = PDFDocument::new_with_cache(
      ByteView(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()), "", 64);
  if (!doc.ok()) return false;
  auto page = PDFPage::get_page_by_index(*doc.value(), 0);
  if (!page.ok()) return false;
  PDFResourceManager rsrc = PDFResourceManager::with_caching(true);
  PDFPageInterpreter<Device> interp(rsrc, dev);
  interp.process_page(page.value(), doc.value().get());
  return true;
}

TEST(PDFPageAggregatorInterpTest, TextAndGraphicsOfAPage) {
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 1, arena);
  ASSERT_TRUE(run(one_page("", "BT /F1 12 Tf 72 700 Td 2 Tc (Hi) Tj ET "
                               "2 w 0 0 m 100 0 l S 10 10 50 20 re f "
                               "0 0 m 10 10 l 20 0 l 30 10 l S"),
                  dev));
  const auto& items = dev.get_result().container.items;
  ASSERT_EQ(items.size(), 5u);
  const LTChar& h = std::get<LTChar>(items[0]);
  const LTChar& i = std::get<LTChar>(items[1]);
  EXPECT_EQ(h.text, "H");
  EXPECT_EQ(h.fontname(), "Helvetica");
  EXPECT_EQ(h.x0(), 72);
  // The width of H is 722 thousandths of the font size, giving 8.664. The character spacing of 2
  // is not part of adv; it only shifts the next glyph, so the i starts at 82.664.
  EXPECT_NEAR(h.adv, 0.722 * 12, 1e-12);
  EXPECT_NEAR(h.size, 12, 1e-12);
  EXPECT_EQ(i.text, "i");
  EXPECT_NEAR(i.x0(), 72 + 0.722 * 12 + 2, 1e-9);  // advance plus char spacing
  EXPECT_NEAR(i.y0(), h.y0(), 1e-12);
  EXPECT_TRUE(std::holds_alternative<LTLine>(items[2]));
  EXPECT_EQ(std::get<LTLine>(items[2]).curve.linewidth(), 2);
  ASSERT_TRUE(std::holds_alternative<LTRect>(items[3]));
  // The re operator takes a corner plus width and height, so 10 10 50 20 spans to (60, 30).
  EXPECT_EQ(std::get<LTRect>(items[3]).bbox(), (Box4{10, 10, 60, 30}));
  // An open zigzag of four points is neither a single line nor a rectangle, so it stays a general
  // curve.
  ASSERT_TRUE(std::holds_alternative<LTCurve>(items[4]));
  EXPECT_EQ(std::get<LTCurve>(items[4]).pts().size(), 4u);
}

// A quarter turn swaps the sides of the 612 by 792 media box, and the result still starts at the
// origin.
TEST(PDFPageAggregatorInterpTest, RotatedPageBox) {
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 1, arena);
  ASSERT_TRUE(run(one_page("/Rotate 90", ""), dev));
  EXPECT_EQ(dev.get_result().bbox(), (Box4{0, 0, 792, 612}));
}

TEST(PDFPageAggregatorInterpTest, MarkedContentIdsOnCharactersAndPaths) {
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 1, arena);
  ASSERT_TRUE(run(one_page("", "/P << /MCID 3 >> BDC BT /F1 12 Tf (A) Tj ET "
                               "/Span BMC 0 0 m 5 5 l S EMC EMC BT /F1 12 Tf (B) Tj ET"),
                  dev));
  const auto& items = dev.get_result().container.items;
  ASSERT_EQ(items.size(), 3u);
  const LTChar& a = std::get<LTChar>(items[0]);
  EXPECT_EQ(a.mcid(), 3);
  EXPECT_EQ(a.tag(), "P");
  const LTLine& l = std::get<LTLine>(items[1]);
  // The inner section has a tag but no MCID of its own. The path therefore takes the nearest tag,
  // Span, while its id comes from the enclosing P section.
  EXPECT_EQ(l.curve.get_mcid(), 3);
  EXPECT_EQ(l.curve.tag(), "Span");
  const LTChar& b = std::get<LTChar>(items[2]);
  // Both sections are closed by now, so nothing may linger from them on later text.
  EXPECT_FALSE(b.mcid().has_value());
  EXPECT_FALSE(b.tag().has_value());

  // The table pass keeps no marked content.
  PageArena arena2;
  PDFTableCollector coll(std::nullopt, 1, arena2);
  ASSERT_TRUE(run(one_page("", "/P << /MCID 3 >> BDC BT /F1 12 Tf (A) Tj ET EMC"), coll));
  auto page = coll.take_result();
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_FALSE(page->items[0].get_if<ArenaChar>()->mcid.has_value());
  EXPECT_FALSE(page->items[0].get_if<ArenaChar>()->tag.has_value());
}

TEST(PDFPageAggregatorInterpTest, FormsAndImagesBecomeFigures) {
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 1, arena);
  ASSERT_TRUE(run(one_page("", "q 1 0 0 1 100 200 cm /Fm1 Do Q q 40 0 0 20 300 400 cm /Im1 Do Q"),
                  dev));
  const auto& items = dev.get_result().container.items;
  ASSERT_EQ(items.size(), 2u);
  const LTFigure& form = *std::get<Owned<LTFigure>>(items[0]);
  EXPECT_EQ(form.name, "Fm1");
  // The form's 100 by 50 BBox moved by (100, 200).
  EXPECT_EQ(form.bbox(), (Box4{100, 200, 200, 250}));
  ASSERT_EQ(form.container.items.size(), 1u);
  const LTChar& f = std::get<LTChar>(form.container.items[0]);
  EXPECT_EQ(f.text, "F");
  EXPECT_EQ(f.x0(), 105);

  const LTFigure& imfig = *std::get<Owned<LTFigure>>(items[1]);
  // An image fills the unit square, so the cm matrix alone sets the box: 40 by 20 with its corner
  // at (300, 400).
  EXPECT_EQ(imfig.bbox(), (Box4{300, 400, 340, 420}));
  ASSERT_EQ(imfig.container.items.size(), 1u);
  const LTImage& im = std::get<LTImage>(imfig.container.items[0]);
  EXPECT_EQ(im.name, "Im1");
  EXPECT_EQ(im.bbox(), (Box4{300, 400, 340, 420}));
  EXPECT_EQ(im.srcsize.first, 2);
  EXPECT_EQ(im.srcsize.second, 1);
  EXPECT_EQ(im.bits, 8);
  // Only the names in the colour space array are recorded, in order; the palette limit and its
  // bytes are left out.
  EXPECT_EQ(im.colorspace, (std::vector<std::string>{"Indexed", "DeviceRGB"}));
}

TEST(PDFPageAggregatorInterpTest, TextShowOperatorsMoveThePen) {
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 1, arena);
  // TJ adjustment, word spacing, horizontal scaling and rise.
  ASSERT_TRUE(run(one_page("", "BT /F1 10 Tf 0 0 Td [(A) -1000 (B)] TJ 5 Tw ( A) Tj "
                               "50 Tz 3 Ts (A) Tj ET"),
                  dev));
  const auto& items = dev.get_result().container.items;
  ASSERT_EQ(items.size(), 5u);
  auto x0 = [&](std::size_t k) { return std::get<LTChar>(items[k]).x0(); };
  const double a = 6.67, b = 6.67, space = 2.78;  // Helvetica widths at size 10
  // TJ numbers are thousandths of the font size and are subtracted, so -1000 at size 10 moves the
  // pen 10 to the right: B starts at 16.67.
  EXPECT_NEAR(x0(1), a + 10, 1e-9);
  EXPECT_NEAR(x0(2), a + 10 + b, 1e-9);           // the space
  // Word spacing is added after the space only: 23.34 + 2.78 + 5 = 31.12. The A that follows
  // advances by its plain width.
  EXPECT_NEAR(x0(3), a + 10 + b + space + 5, 1e-9);
  const LTChar& scaled = std::get<LTChar>(items[4]);
  // Tz 50 halves the advance to 3.335. It governs glyphs shown after it, so this glyph's start
  // still rests on the full 6.67 of the one before, and the rise lifts it by 3.
  EXPECT_NEAR(scaled.adv, a * 0.5, 1e-9);
  EXPECT_NEAR(scaled.x0(), x0(3) + a, 1e-9);
  EXPECT_NEAR(scaled.y0(), std::get<LTChar>(items[3]).y0() + 3, 1e-9);
}

TEST(PDFEdgeProbeInterpTest, TextOnlyPagesHaveNoEdges) {
  struct Case {
    const char* content;
    bool edges;
  };
  // A subpath with only a move and a close has no edge. The n case has a line but paints nothing,
  // and since the probe ignores the paint flags, it holds only if the interpreter never hands over
  // that path.
  for (const Case& c : {Case{"BT /F1 10 Tf (A) Tj ET", false}, Case{"0 0 m h S", false},
                        Case{"0 0 m 5 0 l n", false}, Case{"0 0 m 5 0 l S", true},
                        Case{"0 0 10 10 re f", true}}) {
    // A fresh probe for each case, because has_edges stays set once an edge is seen.
    PDFEdgeProbe probe;
    ASSERT_TRUE(run(one_page("", c.content), probe));
    EXPECT_EQ(probe.has_edges, c.edges) << c.content;
  }
}

}  // namespace
}  // namespace vostrel
