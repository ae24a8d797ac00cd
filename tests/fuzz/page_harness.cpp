/*
 * Assembles a small PDF in memory, parses it and hands out its single page with the caller's bytes
 * in place of the page's own content. build_harness_pdf sets the objects by number, and
 * harness_document parses the result on first use and keeps it in a function-local static.
 * harness_page starts from that shared document on each call, so inputs differ only in the content
 * stream while fonts, forms, images and property lists stay the same.
 */
#include "page_harness.h"

#include <string>

#include "support/pdf_builder.h"
#include "support/zlib_compress.h"

namespace vostrel::fuzz {
namespace {

using test::PdfBuilder;

// Objects refer to each other by literal numbers, so a renumbered object needs every "N 0 R" that
// names it changed too. Fuzzed content reaches the resources through the names in object 5, such
// as /F2 or /Im4, so a new resource needs an entry there.
std::string build_harness_pdf() {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 5 0 R >>");
  b.set(4, PdfBuilder::stream("", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET"));
  b.set(5,
        "<< /Font << /F1 6 0 R /F2 7 0 R /F3 8 0 R /F4 9 0 R /F5 10 0 R >>"
        " /XObject << /Fm1 20 0 R /Fm2 21 0 R /Fm3 22 0 R /Im1 30 0 R /Im2 31 0 R /Im3 32 0 R"
        " /Im4 33 0 R /Im5 34 0 R /Im6 35 0 R >>"
        " /ExtGState << /GS1 << /LW 2 /CA 0.5 >> >>"
        " /ColorSpace << /CS1 /DeviceRGB /CS2 [/Indexed /DeviceRGB 1 <000000FFFFFF>]"
        " /CS3 [/ICCBased 40 0 R] /CS4 [/Separation /Spot /DeviceCMYK 41 0 R] >>"
        " /Properties << /MC1 << /Title (t) /Nested << /A [1 2 (x)] >> >> /MC2 42 0 R >> >>");
  // Fonts: a standard simple font, a composite font with a ToUnicode map and
  // widths, a TrueType font with Differences, a vertical composite font and
  // a Type3 font with its own matrix.
  b.set(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  b.set(7, "<< /Type /Font /Subtype /Type0 /BaseFont /Comp /Encoding /Identity-H"
           " /DescendantFonts [11 0 R] /ToUnicode 12 0 R >>");
  // In /W, CID 1 is 500 wide and CID 2 is 600, CIDs 10 to 20 are each 700, and any other CID takes
  // the /DW of 1000.
  b.set(11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Comp"
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /W [1 [500 600] 10 20 700] /DW 1000 /FontDescriptor 13 0 R >>");
  // Covers three mapping shapes: code 1 gives "A", code 2 gives the two letters "fi", and the
  // range starting at 0x61 takes codes 0x10 to 0x20 to "a" through "q".
  b.set(12, PdfBuilder::stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                   "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                   "2 beginbfchar <0001> <0041> <0002> <00660069> endbfchar\n"
                                   "1 beginbfrange <0010> <0020> <0061> endbfrange\n"
                                   "endcmap CMapName currentdict /CMap defineresource pop end end"));
  b.set(13, "<< /Type /FontDescriptor /FontName /Comp /Flags 4 /Descent -200 /Ascent 800"
            " /FontBBox [0 -200 1000 800] >>");
  b.set(8, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126"
           " /Widths [250 300 350] /Encoding << /BaseEncoding /MacRomanEncoding"
           " /Differences [65 /A /B /uni0043 /g42 /fi] >> >>");
  // The descendant font is written inline here, whereas F2 refers to its own. /W2 gives CID 1 a
  // vertical advance of -1000 and the origin offset (500, 880).
  b.set(9, "<< /Type /Font /Subtype /Type0 /BaseFont /Vert /Encoding /Identity-V"
           " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Vert"
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>"
           " /W2 [1 [-1000 500 880]] /DW2 [880 -1000] >>] >>");
  // The negative fourth matrix entry flips glyph space vertically. A width of 600 becomes 0.6 text
  // units, and both glyphs share one procedure.
  b.set(10, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 -0.001 0 0] /FontBBox [0 0 750 750]"
            " /FirstChar 97 /LastChar 98 /Widths [600 700] /Encoding << /Differences [97 /a /b] >>"
            " /CharProcs << /a 14 0 R /b 14 0 R >> >>");
  b.set(14, PdfBuilder::stream("", "600 0 0 0 750 750 d1 0 0 750 750 re f"));
  // Forms: a plain one, one that draws the first twice, and one that names
  // itself under its own resources.
  b.set(20, PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                               "BT /F1 9 Tf (Form) Tj ET 0 0 10 10 re f"));
  b.set(21, PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 5 5]"
                               " /Resources << /XObject << /Fm1 20 0 R >> /Font << /F1 6 0 R >> >>",
                               "/Fm1 Do q 2 0 0 2 0 0 cm /Fm1 Do Q"));
  // Drawing Fm3 ends only if the interpreter stops the recursion; the stroke after the Do shows
  // whether work resumes once the nested call is refused.
  b.set(22, PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]"
                               " /Resources << /XObject << /Fm3 22 0 R >> >>",
                               "/Fm3 Do 1 0 0 RG 0 0 m 50 50 l S"));
  // Images of each kind image export handles: RGB with a PNG predictor, a
  // JPEG header, a 1-bit mask, grey LZW, JBIG2 with globals and Group 4.
  std::string rgb_rows;
  // Each row is a filter tag of 2 (Up) and six sample bytes, two pixels of three colours. Up adds
  // the row above, so the first sample is 0x10 in row one and 0x20 in row two.
  for (int y = 0; y < 2; ++y) rgb_rows += std::string(1, '\x02') + "\x10\x20\x30\x01\x02\x03";
  b.set(30, PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB"
                               " /BitsPerComponent 8 /Filter /FlateDecode"
                               " /DecodeParms << /Predictor 15 /Colors 3 /Columns 2 >>",
                               test::zlib_compress(rgb_rows)));
  // The explicit length keeps the zero bytes inside the literal; without it the string would end
  // at the first one. The same holds for the JBIG2 and CCITT data below.
  b.set(31, PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray"
                               " /BitsPerComponent 8 /Filter /DCTDecode",
                               std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\xFF\xD9", 13)));
  b.set(32, PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true"
                               " /Decode [1 0]",
                               std::string("\xAA\x55", 2)));
  // Filters apply in array order, so the hex digits become bytes before LZW reads them. /CS2 is
  // looked up by name in the page's resources.
  b.set(33, PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /CS2"
                               " /BitsPerComponent 8 /Filter [/ASCIIHexDecode /LZWDecode]",
                               "800B6050>"));
  b.set(34, PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray"
                               " /BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 36 0 R >>",
                               std::string("\x00\x00\x00\x01\x30\x00\x01\x00\x00\x00\x00", 11)));
  b.set(35, PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 8 /Height 2 /ColorSpace /DeviceGray"
                               " /BitsPerComponent 1 /Filter /CCITTFaxDecode"
                               " /DecodeParms << /K -1 /Columns 8 /Rows 2 /BlackIs1 true >>",
                               std::string("\x26\xA0\x00\x10\x01", 5)));
  b.set(36, PdfBuilder::stream("", std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 11)));
  b.set(40, PdfBuilder::stream("/N 3", "icc"));
  // With exponent 1 the tint maps linearly to black: 0.5 gives 0 0 0 0.5 in CMYK.
  b.set(41, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>");
  b.set(42, "<< /MCID 3 /Alt (alt) >>");
  return b.build();
}

}  // namespace

const PDFDocument& harness_document() {
  static const PDFDocument::Ptr doc = [] {
    const std::string pdf = build_harness_pdf();
    auto r = PDFDocument::new_with_cache(
        ByteView(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()), "", PDFDocument::kDefaultCacheCapacity);
    if (!r.ok()) __builtin_trap();  // the harness itself is broken
    return std::move(r).value();
  }();
  return *doc;
}

PDFPage harness_page(const uint8_t* data, size_t size) {
  auto page = PDFPage::get_page_by_index(harness_document(), 0);
  // Nothing from data has been used yet, so a failure here cannot come from the fuzzed input.
  if (!page.ok()) __builtin_trap();
  PDFPage out = std::move(page).value();
  // Replaces the whole list, so the "Hello" stream of object 4 is not part of the returned page.
  // An empty input still leaves one stream, of zero length.
  out.contents = {Bytes(data, data + size)};
  return out;
}

}  // namespace vostrel::fuzz
