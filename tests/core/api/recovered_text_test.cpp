// Text of files written by common producers that used to come out empty or
// broken: content streams under filter chains, pdfTeX files with object
// streams cut before their end, and Type3 fonts in a glyph space of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "api/high_level.h"
#include "document/page_index.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "support/pdf_builder.h"
#include "support/stream_encoders.h"

namespace vostrel {
namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(VOSTREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ByteView view(const std::string& s) { return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

PDFDocument::Ptr open(const std::string& pdf) {
  auto doc = PDFDocument::new_with_cache(view(pdf), "", PDFDocument::kDefaultCacheCapacity);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().to_string());
  return doc.ok() ? std::move(doc).value() : nullptr;
}

std::string text_of(const std::string& pdf) {
  auto doc = open(pdf);
  if (!doc) return "<no document>";
  auto text = high_level::extract_text_with_document(*doc, ExtractOptions::make_default());
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().to_string());
  return text.ok() ? *text : "<failed>";
}

// The non-empty lines of a text, form feeds dropped.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::erase(line, '\f');
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// `pdf` with every page's content stream replaced, through an appended update
// section, by its decoded bytes coded again under `filter` by `encode`.
std::string recoded_contents(const std::string& pdf, const std::string& filter,
                             std::string (*encode)(const std::string&)) {
  auto doc = open(pdf);
  if (!doc) return pdf;
  std::string update;
  std::vector<std::pair<uint32_t, size_t>> offsets;
  for (size_t i = 0; i < doc->page_index().len(); ++i) {
    auto page = PDFPage::get_page_by_index(*doc, i);
    EXPECT_TRUE(page.ok());
    const PDFObject* contents = dict_get(page->attrs, "Contents");
    const PDFObjRef* ref = contents ? contents->ref_if() : nullptr;
    EXPECT_NE(ref, nullptr) << "page " << i;
    if (ref == nullptr) continue;
    auto stream = doc->getobj_shared(ref->objid);
    auto decoded = doc->decode_stream(*(*stream)->stream_if());
    const std::string data = encode(std::string(decoded->begin(), decoded->end()));
    offsets.emplace_back(ref->objid, pdf.size() + update.size());
    update += std::to_string(ref->objid) + " 0 obj\n<< /Filter " + filter + " /Length " +
              std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  const size_t xref_at = pdf.size() + update.size();
  update += "xref\n";
  for (const auto& [objid, offset] : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    update += std::to_string(objid) + " 1\n" + entry;
  }
  const PDFDict& trailer = doc->xrefs().front().trailer;
  const PDFObjRef* root = dict_get(trailer, "Root")->ref_if();
  update += "trailer\n<< /Size " + std::to_string(*dict_get(trailer, "Size")->int_if()) + " /Root " +
            std::to_string(root->objid) + " 0 R /Prev " + std::to_string(*doc->find_startxref()) +
            " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  return pdf + update;
}

std::string lzw_early_change_0(const std::string& s) { return test::lzw_encode(s, 0); }
std::string lzw_default(const std::string& s) { return test::lzw_encode(s); }
std::string hex_of_runlength(const std::string& s) { return test::asciihex_encode(test::runlength_encode(s)); }

// reportlab codes its pages under [/ASCII85Decode /FlateDecode]; the same
// pages under FlateDecode alone (qpdf), LZW and other chains give the same text.
TEST(RecoveredText, ContentStreamsUnderFilterChains) {
  const std::string chained = read_fixture("filters_reportlab.pdf");
  const std::string flate = read_fixture("filters_reportlab_flate.pdf");
  const std::string want =
      "Filter chains keep their words.\n\nSecond line of the first page.\n\n\x0c"
      "Page two is coded twice as well.\n\n\x0c";
  EXPECT_EQ(text_of(flate), want);
  EXPECT_EQ(text_of(chained), want);
  EXPECT_EQ(text_of(recoded_contents(flate, "/LZWDecode", lzw_default)), want);
  EXPECT_EQ(text_of(recoded_contents(flate, "/LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw_early_change_0)),
            want);
  EXPECT_EQ(text_of(recoded_contents(flate, "[/ASCIIHexDecode /RunLengthDecode]", hex_of_runlength)), want);
  // A filter without a decoder ends the chain with what was decoded before
  // it: here the contents themselves, there the stored hex digits.
  EXPECT_EQ(text_of(recoded_contents(flate, "[/ASCIIHexDecode /DCTDecode]", test::asciihex_encode)), want);
  EXPECT_EQ(text_of(recoded_contents(flate, "[/DCTDecode /ASCIIHexDecode]", test::asciihex_encode)), "\x0c\x0c");
}

// A pdfTeX file keeps its page objects in object streams, its catalog and
// page tree in the last one, and its cross-reference stream at the end. Cut
// short, it is rebuilt by the scan, which lists the objects of the object
// streams it finds: every page whose page object and contents precede the
// cut keeps its line.
TEST(RecoveredText, TruncatedFileWithObjectStreams) {
  const std::string whole = read_fixture("objstm_pdftex.pdf");
  const std::vector<std::string> expected = lines_of(read_fixture("objstm_pdftex.expected.txt"));
  ASSERT_EQ(expected.size(), 150u);
  EXPECT_EQ(lines_of(text_of(whole)), expected);
  struct Cut {
    int percent;
    size_t pages;
  } cuts[] = {{60, 100}, {80, 100}, {95, 150}};
  for (const Cut& c : cuts) {
    const std::string cut = whole.substr(0, whole.size() * c.percent / 100);
    auto doc = open(cut);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->all_xrefs_are_fallback()) << c.percent;
    const std::vector<std::string> want(expected.begin(), expected.begin() + c.pages);
    EXPECT_EQ(lines_of(text_of(cut)), want) << c.percent << "%";
  }
}

// Type3 advances go through the font's own FontMatrix: with [1 0 0 -1 0 0]
// and glyphs 0.6 units wide, thousandths put every letter on a line of its own.
TEST(RecoveredText, Type3FontWithItsOwnGlyphSpace) {
  EXPECT_EQ(text_of(read_fixture("type3_flipped.pdf")),
            "Boxes stand for letters\n\nSecond line of boxes\n\nThird and last line\n\n\x0c");
}

// Some producers write a whole ToUnicode CMap on one line; its entries give
// the text of an Identity-H font just as the same map written by lines does.
TEST(RecoveredText, ToUnicodeMapOnOneLine) {
  const std::string one_line =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
      "<0000> <FFFF> endcodespacerange 2 beginbfchar <0001> <0048> <0002> <0069> endbfchar 1 beginbfrange "
      "<0003> <0004> [<0020> <0021>] endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string by_lines =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n1 begincodespacerange\n"
      "<0000> <FFFF>\nendcodespacerange\n2 beginbfchar\n<0001> <0048>\n<0002> <0069>\nendbfchar\n1 beginbfrange\n"
      "<0003> <0004> [<0020> <0021>]\nendbfrange\nendcmap CMapName currentdict /CMap defineresource pop end end";
  for (const std::string& map : {one_line, by_lines}) {
    test::PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
    b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
    b.set(4, test::PdfBuilder::stream("", "BT /F1 12 Tf 72 700 Td <0001000200030001000200040004> Tj ET"));
    b.set(5, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode 6 0 R "
             "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 500 >>] >>");
    b.set(6, test::PdfBuilder::stream("", map));
    EXPECT_EQ(text_of(b.build()), "Hi Hi!!\n\n\x0c") << map;
  }
}

}  // namespace
}  // namespace vostrel
