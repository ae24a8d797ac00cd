// Writes the seed corpora of the fuzz targets from the test fixtures:
//   fuzz_make_seeds <fixtures dir> <output dir>
// Each target gets a folder of inputs: the fixture PDFs themselves, the
// streams our own reader finds in them (content streams, ToUnicode maps, font
// programs, compressed data), and small inputs written here for what the
// fixtures do not show (each filter, each kind of image, fonts, segments).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "document/page_iterator.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "support/pdf_builder.h"
#include "support/stream_encoders.h"
#include "support/zlib_compress.h"

namespace fs = std::filesystem;
using vostrel::Bytes;
using vostrel::PDFDocument;
using vostrel::test::PdfBuilder;

namespace {

// Seeds larger than this are left out or cut: small inputs mutate faster.
constexpr size_t kMaxSeedBytes = 64 * 1024;
// Bounds the pages read from one fixture; four times this, 160, bounds the seeds one target
// collects over the whole run.
constexpr size_t kMaxSeedsPerKind = 40;

// Writes seeds as they arrive, one folder per target, and keeps a copy of each in memory to
// recognise duplicates. Folders are not emptied first, so files of an earlier run stay unless a
// new seed takes the same number.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}

  // Drops empty data, which is also what read_file gives for a file it cannot open, so callers
  // need not check for it.
  void add(const std::string& target, const std::string& data) {
    if (data.empty()) return;
    auto& seen = seen_[target];
    // The cap is tested before the insert, so a refused seed is not remembered or counted. A
    // duplicate leaves the set as it was and writes nothing.
    if (seen.size() >= kMaxSeedsPerKind * 4 || !seen.insert(data).second) return;
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    char name[32];
    // The set has just grown by one, so its size is a fresh number: the first seed is seed-001 and
    // the last possible one seed-160.
    std::snprintf(name, sizeof name, "seed-%03zu", seen.size());
    std::ofstream(dir / name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  void add(const std::string& target, const Bytes& data) {
    add(target, std::string(data.begin(), data.end()));
  }
  // Counts the distinct seeds accepted in this run, not the files in the folder; a target that was
  // never fed gives 0.
  size_t count(const std::string& target) const {
    auto it = seen_.find(target);
    return it == seen_.end() ? 0 : it->second.size();
  }

 private:
  fs::path root_;
  std::map<std::string, std::set<std::string>> seen_;
};

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Cuts at a byte count, so the result may end in the middle of a token or string.
std::string cut(std::string s) {
  if (s.size() > kMaxSeedBytes) s.resize(kMaxSeedBytes);
  return s;
}

// The name a stream's /Filter gives when it is one name (or one-element array).
std::string single_filter(const vostrel::PDFStream& s) {
  const vostrel::PDFObject* f = s.get("Filter");
  if (f == nullptr) return "";
  if (const std::string* n = f->name_if()) return *n;
  if (const vostrel::PDFArray* a = f->array_if(); a && a->size() == 1)
    if (const std::string* n = (*a)[0].name_if()) return *n;
  // A chain of several filters also ends here: [/ASCIIHexDecode /FlateDecode] gives an empty
  // string, so its raw bytes are not taken for plain zlib data.
  return "";
}

// Streams of one fixture, sorted by the target they feed.
void harvest_pdf(const fs::path& path, const std::string& password, Corpus& corpus) {
  // A fixture that does not open yields no streams; main has already added its raw bytes as a seed
  // by then.
  auto opened = PDFDocument::open_file(path.string(), password);
  if (!opened.ok()) return;
  const PDFDocument& doc = *opened.value();
  vostrel::PageIterator pages = vostrel::PDFPage::create_pages(doc);
  // Pages that fail to load use up a turn too, so a damaged page tree cannot keep the loop going
  // past 40 rounds.
  for (size_t i = 0; i < kMaxSeedsPerKind; ++i) {
    auto page = pages.next();
    if (!page) break;
    if (!page->ok()) continue;
    for (const Bytes& content : page->value().get_contents(doc)) {
      // Each content stream of a page becomes a seed of its own; the streams are not joined, so
      // one may begin or end inside a graphics state or text object.
      const std::string c = cut(std::string(content.begin(), content.end()));
      for (const char* t : {"interpreter", "table_finder", "image_writer", "content_parser"})
        corpus.add(t, c);
    }
  }
  for (uint32_t objid : doc.get_objids()) {
    auto obj = doc.getobj(objid);
    if (!obj.ok()) continue;
    const vostrel::PDFStream* s = obj.value().stream_if();
    if (s == nullptr) {
      // ToUnicode maps and font programs are reached from their fonts.
      const vostrel::PDFDict* d = obj.value().dict_if();
      if (d == nullptr) continue;
      // The dictionary's type is not checked, the key is enough: ToUnicode sits in a font
      // dictionary and FontFile2 in a font descriptor, which are often separate objects. Both
      // usually hold a reference, hence the resolve before the stream test.
      for (const char* key : {"ToUnicode", "FontFile2"}) {
        const vostrel::PDFObject* v = vostrel::dict_get(*d, key);
        if (v == nullptr) continue;
        auto target = doc.resolve(*v);
        if (!target.ok() || !target.value().is_stream()) continue;
        auto data = doc.decode_stream(*target.value().stream_if());
        if (!data.ok()) continue;
        const std::string bytes(data.value().begin(), data.value().end());
        // The data is decoded first and cut after, so the limit applies to the bytes the target
        // will read, not to their compressed size.
        corpus.add(std::string(key) == "ToUnicode" ? "tounicode" : "truetype_cmap", cut(bytes));
      }
      continue;
    }
    // A form XObject's data is itself a content stream, but page contents only name it through Do,
    // so it is collected here. There is no early exit: the same stream may also give a codec_flate
    // seed below.
    const vostrel::PDFObject* sub = s->get("Subtype");
    if (sub && sub->name_if() && *sub->name_if() == "Form") {
      if (auto data = doc.decode_stream(*s); data.ok())
        for (const char* t : {"interpreter", "table_finder", "content_parser"})
          corpus.add(t, cut(std::string(data.value().begin(), data.value().end())));
    }
    // The undecoded bytes are wanted here. In an encrypted document they would still be enciphered
    // and no zlib stream, so those are passed over. A stream over the limit is left out instead of
    // cut.
    if (!doc.is_encrypted() && single_filter(*s) == "FlateDecode" && s->rawdata.size() <= kMaxSeedBytes)
      corpus.add("codec_flate", std::string(s->rawdata.span().begin(), s->rawdata.span().end()));
  }
}

// The width (2 bytes, big-endian) and the first strip of a TIFF file that
// has one strip: just the tags tiffcp writes.
std::optional<std::pair<std::string, std::string>> first_tiff_strip(const std::string& f) {
  if (f.size() < 8 || (f.compare(0, 2, "II") != 0 && f.compare(0, 2, "MM") != 0)) return std::nullopt;
  const bool le = f[0] == 'I';
  // Reads n bytes in the file's byte order: 08 00 gives 8 in an II file and 2048 in an MM file.
  // Bytes past the end are skipped, so a bad offset reads as 0 instead of overrunning.
  auto u = [&](size_t at, size_t n) -> uint32_t {
    uint32_t v = 0;
    for (size_t i = 0; i < n && at + i < f.size(); ++i) {
      const uint32_t b = static_cast<uint8_t>(f[at + i]);
      v = le ? v | (b << (8 * i)) : (v << 8) | b;
    }
    return v;
  };
  // Bytes 4 to 7 hold the position of the first directory: a 2-byte entry count, then 12 bytes per
  // entry (tag, type, count, value). Later directories are not followed.
  const size_t ifd = u(4, 4);
  uint32_t width = 0, offset = 0, count = 0;
  for (size_t i = 0, n = u(ifd, 2); i < n; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    // Type 3 is a 16-bit value, stored at the front of the 4-byte field. In an MM file a width of
    // 8 is 00 08 00 00, which read as four bytes would be 524288.
    const uint32_t value = u(e + 2, 2) == 3 ? u(e + 8, 2) : u(e + 8, 4);
    if (u(e, 2) == 256) width = value;
    if (u(e, 2) == 273) offset = value;
    if (u(e, 2) == 279) count = value;
  }
  // The offset must be checked because substr throws when it starts past the end. The count needs
  // no check, as substr stops at the end of the file.
  if (width == 0 || offset >= f.size()) return std::nullopt;
  // A width of 1728, for example, becomes the bytes 06 C0.
  return std::make_pair(std::string{static_cast<char>(width >> 8), static_cast<char>(width & 0xFF)},
                        f.substr(offset, count));
}

// A TrueType program reduced to its cmap table (a system font's), as small
// as a fuzz seed should be.
std::optional<std::string> cmap_only_font(const std::string& f) {
  auto u = [&](size_t at, size_t n) -> uint32_t {
    uint32_t v = 0;
    for (size_t i = 0; i < n && at + i < f.size(); ++i) v = (v << 8) | static_cast<uint8_t>(f[at + i]);
    return v;
  };
  // The table directory starts at byte 12 with 16 bytes per table: tag, checksum, offset, length.
  // The checksum and length are copied unchanged below; the offset has to be new.
  for (size_t i = 0, n = u(4, 2); i < n; ++i) {
    const size_t e = 12 + 16 * i;
    if (f.compare(e, 4, "cmap") != 0) continue;
    const uint32_t offset = u(e + 8, 4), length = u(e + 12, 4);
    // A table over the limit is refused, not cut, because the length copied into the new directory
    // would no longer match it.
    if (offset >= f.size() || length > kMaxSeedBytes) return std::nullopt;
    // The new header keeps the font's version and declares one table. Its data starts at 0x1c =
    // 28, right after the 12-byte header and the single 16-byte entry.
    std::string out = f.substr(0, 4) + std::string("\x00\x01\x00\x10\x00\x00\x00\x00", 8) + "cmap" +
                      f.substr(e + 4, 4) + std::string("\x00\x00\x00\x1c", 4) + f.substr(e + 12, 4);
    return out + f.substr(offset, length);
  }
  return std::nullopt;
}

// A content stream touching every resource of the harness page.
const char* const kHarnessContents[] = {
    "BT /F1 12 Tf 72 700 Td (Hello, world) Tj 0 -14 Td [(A) -250 (B)] TJ T* (next) ' 1 2 (q) \" ET",
    "BT /F2 10 Tf 1 0 0 1 50 50 Tm <0001000200100020> Tj 3 Tr 2 Tc 1 Tw 120 Tz 12 TL 3 Ts ET",
    "BT /F3 11 Tf 100 100 Td (ABCDE fi) Tj /F4 9 Tf <00010002> Tj /F5 20 Tf (abab) Tj ET",
    "q 0.5 0 0 0.5 10 10 cm /Fm1 Do Q /Fm2 Do /Fm3 Do /Im1 Do /Im2 Do /Im3 Do /Im4 Do /Im5 Do /Im6 Do",
    "/GS1 gs 1 0 0 rg 0 0 1 RG 2 w 1 J 1 j 10 M [3 1] 0 d 10 10 m 100 10 l 100 100 l h S "
    "20 20 50 50 re f 0 0 m 10 20 30 40 50 60 c 70 80 90 100 v 1 2 3 4 y B* n",
    "/CS2 cs 1 sc /CS4 CS 0.5 SCN 0.1 0.2 0.3 0.4 k 0.5 g W n /P <</MCID 1>> BDC /Span BMC EMC EMC "
    "/P /MC1 BDC EMC /Artifact /MC2 BDC EMC",
    "BI /W 2 /H 2 /CS /RGB /BPC 8 ID \x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c EI "
    "BI /W 8 /H 1 /IM true ID \xAA EI BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 7F80> EI "
    "BI /W 4 /H 1 /CS /G /BPC 8 /F /RL ID \x03\x01\x02\x03\x04\x80 EI",
    "BI /W 1 /H 1 /CS /RGB /BPC 8 /F /DCT ID \xFF\xD8\xFF\xD9 EI BI /W 8 /H 2 /F /CCF /DP << /K -1 /Columns 8 >> "
    "/BPC 1 ID \x26\xA0\x01\x10\x01 EI",
    "q q q 1 0 0 1 5 5 cm Q Q Q BT /F1 12 Tf 0 0 Td (a) Tj 50 0 Td (b) Tj 0 -20 Td (c d e) Tj ET "
    "0 0 m 600 0 l S 0 20 m 600 20 l S 0 0 m 0 20 l S 300 0 m 300 20 l S 600 0 m 600 20 l S",
};

// Adds the same seeds on each run, apart from those that need the committed TIFF strip or
// installed system fonts; where these are absent the seeds are just left out.
void add_handmade(const fs::path& fixtures, Corpus& corpus) {
  using namespace vostrel::test;
  const std::string text = "BT /F1 12 Tf 72 712 Td (The quick brown fox) Tj ET 0 0 m 100 100 l S";
  for (const char* c : kHarnessContents)
    for (const char* t : {"interpreter", "table_finder", "image_writer", "tokenizer",
                          "object_parser", "content_parser"})
      corpus.add(t, std::string(c));

  // Documents built here: one page, a cross-reference stream with object
  // streams is what qpdf writes (added by the fuzz script), labels, a broken
  // table that needs the scan, a form-heavy page.
  corpus.add("document", PdfBuilder::simple_page(text));
  PdfBuilder labels;
  // The two label ranges give i for the first page and x-C for the second: prefix x-, then capital
  // letters starting from the third.
  labels.set(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 1 << /S /A /P (x-) /St 3 >>] >> >>");
  // The MediaBox is given on the tree node alone, so both pages have to inherit it.
  labels.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
  labels.set(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Rotate 90 >>");
  labels.set(4, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 5 0 R] /CropBox [10 10 100 100] >>");
  labels.set(5, PdfBuilder::stream("/Filter /FlateDecode", zlib_compress("0 0 m 10 10 l S")));
  corpus.add("document", labels.build());
  PdfBuilder broken;
  broken.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  broken.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  broken.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  // Filters are undone in the order listed, so the data is compressed first and written as hex
  // last.
  broken.set(4, PdfBuilder::stream("/Filter [/ASCIIHexDecode /FlateDecode]", asciihex_encode(zlib_compress(text))));
  corpus.add("document", broken.without_xref().build());

  // Filters, each over a few kinds of data.
  const std::string samples[] = {text, std::string(3000, 'a'), std::string("\x00\x01\x02\xff\xfe", 5)};
  // The samples differ in kind: ordinary text, one long run, and bytes that are not text. A
  // RunLength run covers at most 128 bytes, so the 3000 letters need at least 24 of them.
  for (const std::string& s : samples) {
    corpus.add("codec_flate", zlib_compress(s));
    corpus.add("codec_flate", zlib_compress(s, 9));
    corpus.add("codec_lzw", lzw_encode(s, 1));
    corpus.add("codec_lzw", lzw_encode(s, 0));
    corpus.add("codec_ascii85", ascii85_encode(s));
    // The same data again behind the opening mark that some Ascii85 writers put in front.
    corpus.add("codec_ascii85", "<~" + ascii85_encode(s));
    corpus.add("codec_asciihex", asciihex_encode(s));
    corpus.add("codec_runlength", runlength_encode(s));
    // Chains: [AHx Fl], [A85 LZW] and [RL] with a PNG predictor.
    corpus.add("codec_filter_chain", std::string("\x02\x03\x00", 3) + asciihex_encode(zlib_compress(s)));
    corpus.add("codec_filter_chain", std::string("\x02\x02\x0B", 3) + ascii85_encode(lzw_encode(s, 1)));
  }
  std::string rows;
  // Each row is a filter type byte and 6 data bytes, 56 bytes in all. r % 5 goes through the five
  // PNG filter types 0 to 4, then 0 to 2 again.
  for (int r = 0; r < 8; ++r) rows += std::string(1, static_cast<char>(r % 5)) + std::string("\x10\x20\x30\x40\x50\x60", 6);
  // The explicit lengths matter wherever a literal holds zero bytes: without them the string would
  // end at the first one, here before it began.
  corpus.add("codec_predictor", std::string("\x00\x02\x03\x08\x00", 5) + rows);
  corpus.add("codec_predictor", std::string("\x00\x06\x01\x01\x00", 5) + rows);
  corpus.add("codec_predictor", std::string("\x00\x01\x03\x10\x00", 5) + rows);
  corpus.add("codec_filter_chain", std::string("\x01\x82\x01\x02\x03", 5) + zlib_compress(rows));

  // Group 4: an 8-pixel picture, and the first rows of the committed strip.
  corpus.add("codec_ccitt", std::string("\x00\x08\x02\x26\xA0\x00\x10\x01", 8));
  // A missing strip file reads as empty and fails the size test in first_tiff_strip, so no seed is
  // added. The strip's width goes in front in the same two-byte form as the 00 08 above.
  if (auto strip = first_tiff_strip(read_file(fixtures / "codec" / "g4-strip.tif")))
    corpus.add("codec_ccitt", strip->first + std::string("\x02", 1) + strip->second.substr(0, 4096));

  // JBIG2: page information, a generic region referring to it, end of page.
  const std::string page_info("\x00\x00\x00\x00\x30\x00\x01\x00\x00\x00\x13\x00\x00\x00\x08\x00\x00\x00\x08"
                              "\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00", 30);
  const std::string region("\x00\x00\x00\x01\x26\x20\x00\x01\x00\x00\x00\x04\x11\x22\x33\x44", 16);
  const std::string eop("\x00\x00\x00\x02\x31\x00\x01\x00\x00\x00\x00", 11);
  corpus.add("codec_jbig2", page_info + region + eop);
  // The same segments without the end of page, so the input runs out while the page is still open.
  corpus.add("codec_jbig2", page_info + region);
  corpus.add("codec_jbig2", std::string("\x00\x00\x01\x05\x07\xE0\x00\x00\x00\x21\x00\x00\x00\x00\x01\x00\x00\x00\x00", 19));

  // ToUnicode maps: every block kind, one entry per line and entries across lines.
  corpus.add("tounicode",
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
             "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
             "2 beginbfchar\n<01> <0041>\n<02> <D83DDE00>\nendbfchar\n"
             "2 beginbfrange\n<10> <1F> <0061>\n<20> <22> [<0041> <00420043> <0044>]\nendbfrange\n"
             "1 begincidrange\n<0000> <00FF> 100\nendcidrange\n1 begincidchar\n<05> 7\nendcidchar\n"
             "endcmap\n");
  // In a range with a two-character target just the last unit counts up: code 4 gives AB and code
  // 5 gives AC.
  corpus.add("tounicode", "1 beginbfchar <0003> <0020> endbfchar 1 beginbfrange <0004> <0005> <00410042> endbfrange");

  // A TrueType directory with a cmap of formats 4 and 0.
  auto be16 = [](uint32_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; };
  auto be32 = [&](uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); };
  // A format 4 subtable of 16 two-byte fields, 32 bytes as its length says. The segment 0x41 to
  // 0x5A has delta -0x40, so A maps to glyph 1 and Z to glyph 26. The closing segment 0xFFFF with
  // delta 1 wraps to glyph 0.
  std::string fmt4 = be16(4) + be16(32) + be16(0) + be16(4) + be16(4) + be16(1) + be16(0) +
                     be16(0x5A) + be16(0xFFFF) + be16(0) + be16(0x41) + be16(0xFFFF) +
                     be16(static_cast<uint16_t>(-0x40)) + be16(1) + be16(0) + be16(0);
  // Format 0 is a 6-byte header and one glyph byte per code, hence 262. Code 65 maps to glyph 65 %
  // 7 = 2, unlike format 4, so the two subtables can be told apart.
  std::string fmt0 = be16(0) + be16(262) + be16(0);
  for (int i = 0; i < 256; ++i) fmt0 += static_cast<char>(i % 7);
  // The first subtable starts at 20, after the 4-byte header and two 8-byte records, and the
  // second at 20 + 32 = 52. A change to either subtable's size must keep these offsets and the
  // length fields in step.
  const std::string cmap = be16(0) + be16(2) + be16(3) + be16(1) + be32(20) + be16(1) + be16(0) +
                           be32(20 + static_cast<uint32_t>(fmt4.size())) + fmt4 + fmt0;
  const std::string ttf = be32(0x00010000) + be16(1) + be16(16) + be16(0) + be16(0) + "cmap" + be32(0) +
                          be32(28) + be32(static_cast<uint32_t>(cmap.size())) + cmap;
  corpus.add("truetype_cmap", ttf);
  const fs::path system_fonts = "/usr/share/fonts/truetype/dejavu";
  std::vector<fs::path> fonts;
  // Without this folder the step is skipped, so the number of truetype_cmap seeds depends on the
  // machine.
  if (fs::is_directory(system_fonts))
    for (const auto& e : fs::directory_iterator(system_fonts)) fonts.push_back(e.path());
  // Directory order is unspecified; sorting keeps seed numbers, and the choice of seeds once the
  // cap is reached, the same between runs.
  std::sort(fonts.begin(), fonts.end());
  for (const fs::path& p : fonts)
    if (auto font = cmap_only_font(read_file(p))) corpus.add("truetype_cmap", *font);

  // Fonts as the font target reads them: dictionary, ToUnicode, program, shown bytes.
  corpus.add("font", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> () () (Hello)");
  // Widths cover A (500) and B (600), so the shown C falls outside them. Differences rename codes
  // 65 and 66 to B and fi, while the ToUnicode map turns code 0x41 into X.
  corpus.add("font", "<< /Subtype /TrueType /FirstChar 65 /Widths [500 600] /Encoding << /Differences [65 /B /fi] >>"
                     " /FontDescriptor << /Descent -200 >> >> (1 beginbfchar <41> <0058> endbfchar) () (ABC)");
  // CIDs 1 and 2 are 500 and 600 wide, 10 to 20 are 700, the rest 900. The three codes shown thus
  // use both listed widths and the default. The TrueType file built above goes along as the font
  // program.
  corpus.add("font", "<< /Subtype /CIDFontType2 /Encoding /Identity-H /W [1 [500 600] 10 20 700] /DW 900"
                     " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >> () " +
                         asciihex_encode(ttf).insert(0, "<") + " <000100020003>");
  // Vertical writing: W2 gives CID 1 an advance of -1000 and the origin (500, 880), and DW2 covers
  // the other CIDs.
  corpus.add("font", "<< /Subtype /CIDFontType0 /Encoding /UniJIS-UCS2-V /W2 [1 [-1000 500 880]] /DW2 [880 -1000]"
                     " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >> () () <30423044>");
  // This matrix scales by 0.01, not the usual 0.001, so a width of 10 is 0.1 of the font size.
  // Code 2 lies beyond both the widths and the names.
  corpus.add("font", "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 0 /Widths [10 20]"
                     " /Encoding << /Differences [0 /a /b] >> >> () () <000102>");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <fixtures dir> <output dir>\n", argv[0]);
    return 2;
  }
  const fs::path fixtures(argv[1]);
  Corpus corpus{fs::path(argv[2])};
  std::vector<fs::path> pdfs;
  for (const auto& e : fs::recursive_directory_iterator(fixtures))
    if (e.is_regular_file() && e.path().extension() == ".pdf") pdfs.push_back(e.path());
  // Seeds are numbered in order of arrival and capped per target, so a fixed file order is needed
  // for repeatable output.
  std::sort(pdfs.begin(), pdfs.end());
  for (const fs::path& p : pdfs) {
    const std::string bytes = read_file(p);
    // Encrypted fixtures use the password "user".
    const bool encrypted = bytes.find("/Encrypt") != std::string::npos;
    // The whole file is added whatever its size; kMaxSeedBytes limits just the copies for the two
    // parsers below.
    corpus.add(encrypted ? "document_password" : "document", bytes);
    if (bytes.size() <= kMaxSeedBytes)
      for (const char* t : {"tokenizer", "object_parser"}) corpus.add(t, bytes);
    harvest_pdf(p, encrypted ? "user" : "", corpus);
  }
  // These seeds come last and share the per-target cap with the harvested ones, so the order of
  // the two steps decides what is kept when a target fills up.
  add_handmade(fixtures, corpus);
  // The list is kept by hand: a new target is written to disk without being named here, but is
  // missing from this report. A count of 0 shows a target that got nothing; it does not change the
  // exit code.
  for (const char* t : {"tokenizer", "object_parser", "document", "document_password", "interpreter",
                        "table_finder", "image_writer", "codec_flate", "codec_lzw", "codec_ascii85",
                        "codec_asciihex", "codec_runlength", "codec_predictor", "codec_filter_chain",
                        "codec_ccitt", "codec_jbig2", "tounicode", "truetype_cmap", "font",
                        "content_parser"})
    std::printf("%-20s %zu seeds\n", t, corpus.count(t));
  return 0;
}
