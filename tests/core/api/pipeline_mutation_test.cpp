// Whole-road robustness: small valid files covering the font kinds, forms,
// inline images, marked content and vertical text are mutated at random and
// run through opening, interpretation, layout and text output. Nothing may
// crash, hang or read out of bounds (run this under the sanitizers too);
// failures come back as errors or, for internal stops, as exceptions.
//
// VOSTREL_PIPELINE_MUTATIONS=<n> runs n mutations per seed instead of the
// default; VOSTREL_PIPELINE_SEED=<s> changes the random seed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "api/high_level.h"
#include "arena/page_arena.h"
#include "converter/base/pdf_table_collector.h"
#include "document/page_index.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_resource_manager.h"
#include "support/pdf_builder.h"
#include "support/zlib_compress.h"

namespace vostrel {
namespace {

using test::PdfBuilder;

std::string deflate(const std::string& data) { return test::zlib_compress(data); }

std::string be16(unsigned v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// A font program holding only a format 4 cmap (Windows Unicode) that maps
// 'A'..'C' to glyphs 1..3: enough for the embedded-font road.
std::string tiny_truetype() {
  std::string sub;
  sub += be16(4) + be16(32) + be16(0);                      // format, length, language
  sub += be16(4) + be16(4) + be16(1) + be16(0);             // segCountX2, search fields
  sub += be16(0x43) + be16(0xFFFF) + be16(0);               // endCode[], pad
  sub += be16(0x41) + be16(0xFFFF);                         // startCode[]
  sub += be16(static_cast<uint16_t>(-0x40)) + be16(1);      // idDelta[]
  sub += be16(0) + be16(0);                                 // idRangeOffset[]
  std::string cmap = be16(0) + be16(1) + be16(3) + be16(1) + be32(12) + sub;
  std::string head = be32(0x00010000) + be16(1) + be16(16) + be16(0) + be16(0);
  head += "cmap" + be32(0) + be32(12 + 16) + be32(static_cast<uint32_t>(cmap.size()));
  return head + cmap;
}

const char* kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test-UCS def /CMapType 2 def\n"
    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    "2 beginbfchar\n<0001> <0048>\n<0002> <00690069>\nendbfchar\n"
    "2 beginbfrange\n<0010> <0020> <0041>\n<0030> <0032> [<0078> <D83DDE00> <0079>]\nendbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A one-page document: catalog 1, pages 2, page 3, content 4; `resources`
// is the page's resource dictionary text, `extra` more objects from 5 on.
std::string page_with(const std::string& content, const std::string& resources,
                      const std::vector<std::string>& extra, bool compress = false) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources " + resources + " >>");
  b.set(4, compress ? PdfBuilder::stream("/Filter /FlateDecode", deflate(content))
                    : PdfBuilder::stream("", content));
  int num = 5;
  for (const auto& e : extra) b.set(num++, e);
  return b.build();
}

std::vector<std::string> seeds() {
  std::vector<std::string> out;
  // Simple fonts: a Type1 with Differences and widths, a standard 14 font,
  // the text state operators and both quote operators.
  out.push_back(page_with(
      "BT /F1 12 Tf 14 TL 72 700 Td (Hello World) Tj T* [(Ke) -120 (rn) 300 (ing)] TJ\n"
      "2 Tc 3 Tw 80 Tz (spaced out) ' 1 2 (quoted) \" 0 Tc 0 Tw 100 Tz\n"
      "/F2 10 Tf 1 0 0.3 1 72 600 Tm (Skewed \\(paren\\) \\101\\102 \\\n cont) Tj\n"
      "3 Tr (invisible) Tj 0 Tr 5 Ts (raised) Tj 0 Ts ET\n"
      "BT /F1 9 Tf 0 1 -1 0 300 300 Tm (rotated text) Tj ET",
      "<< /Font << /F1 5 0 R /F2 6 0 R >> >>",
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 32 /LastChar 126 "
       "/Widths 7 0 R /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
       "/Differences [65 /B /C 97 /fi /fl /uni0041 /g123 /Euro] >> /FontDescriptor 8 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
       [] {
         std::string w = "[";
         for (int i = 32; i <= 126; ++i) w += std::to_string(400 + (i * 7) % 300) + " ";
         return w + "]";
       }(),
       "<< /Type /FontDescriptor /FontName /Custom /Flags 32 /FontBBox [0 -200 1000 900] "
       "/Ascent 800 /Descent -200 /CapHeight 700 /ItalicAngle 0 /StemV 80 /MissingWidth 500 >>"},
      true));
  // TrueType with an embedded font program and a symbolic flag.
  out.push_back(page_with(
      "BT /TT 14 Tf 100 500 Td (ABC ABCABC) Tj 0 -20 Td <414243> Tj ET",
      "<< /Font << /TT 5 0 R >> >>",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Tiny /FirstChar 65 /LastChar 67 "
       "/Widths [600 650 700] /FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /FontName /Tiny /Flags 4 /FontBBox [0 0 1000 1000] "
       "/Ascent 900 /Descent -100 /FontFile2 7 0 R >>",
       PdfBuilder::stream("", tiny_truetype())}));
  // Type0 fonts: Identity-H with ToUnicode and W arrays, and Identity-V with
  // W2 for vertical writing.
  out.push_back(page_with(
      "BT /C0 12 Tf 72 700 Td <0001000200100011001F0030003100320099> Tj "
      "[<0001> -500 <0002>] TJ ET\n"
      "BT /V0 12 Tf 500 700 Td <00100011001200130014> Tj ET",
      "<< /Font << /C0 5 0 R /V0 9 0 R >> >>",
      {"<< /Type /Font /Subtype /Type0 /BaseFont /CIDTest /Encoding /Identity-H "
       "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CIDTest "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
       "/FontDescriptor 8 0 R /DW 1000 /W [1 [500 600] 16 32 700 48 [300 400 500]] "
       "/CIDToGIDMap /Identity >>",
       PdfBuilder::stream("", kToUnicode),
       "<< /Type /FontDescriptor /FontName /CIDTest /Flags 4 /FontBBox [0 -200 1000 900] "
       "/Ascent 880 /Descent -120 >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTestV /Encoding /Identity-V "
       "/DescendantFonts [10 0 R] /ToUnicode 7 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CIDTestV "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> "
       "/FontDescriptor 8 0 R /DW2 [880 -1000] /W2 [16 [-1000 500 880] 17 20 -900 500 880] >>"}));
  // Type3 font, form XObjects (nested, with a matrix and their own
  // resources), an inline image and marked content.
  out.push_back(page_with(
      "/OC /MC0 BDC BT /T3 1 Tf 20 0 0 20 72 700 Tm (abcab) Tj ET EMC\n"
      "/Span << /ActualText (Alt) /MCID 3 >> BDC BT /F1 11 Tf 72 650 Td (marked) Tj ET EMC\n"
      "/Artifact MP /Tag /P1 DP\n"
      "q 1 0 0 1 50 50 cm /Fm1 Do Q\n"
      "q 100 0 0 50 300 400 cm BI /W 4 /H 2 /BPC 8 /CS /G /F /AHx ID 00112233445566778899AABBCCDDEEFF> EI Q\n"
      "q 10 0 0 10 300 300 cm BI /W 2 /H 2 /BPC 1 /IM true ID \x80\x40 EI Q\n"
      "BT /F1 11 Tf 72 200 Td (after image) Tj ET",
      "<< /Font << /T3 5 0 R /F1 6 0 R >> /XObject << /Fm1 7 0 R >> "
      "/Properties << /MC0 << /Type /OCG /Name (Layer) >> >> >>",
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 10 0 R /b 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
       "/FirstChar 97 /LastChar 98 /Widths [1000 800] /Resources << >> >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /MacRomanEncoding >>",
       PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Matrix [1 0 0 1 10 10] "
                          "/Resources << /Font << /F1 6 0 R >> /XObject << /Fm2 8 0 R >> >>",
                          "BT /F1 10 Tf 0 0 Td (in the form) Tj ET /Fm2 Do"),
       PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                          "/Resources << /Font << /F1 6 0 R >> >> /Group << /S /Transparency >>",
                          "0.5 0 0 0.5 0 0 cm BT /F1 8 Tf 5 5 Td (nested form) Tj ET 0 0 10 10 re f"),
       PdfBuilder::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray", "\x7f"),
       PdfBuilder::stream("", "750 0 0 0 750 750 d1 0 0 750 750 re f")}));
  // Two pages with inherited resources and rotation, paths and curves, a
  // column layout that exercises the box grouping, and a page without
  // content.
  {
    PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] "
             "/Resources << /Font << /F1 6 0 R >> >> >>");
    b.set(3, "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 8 0 R] /Rotate 90 >>");
    b.set(4, "<< /Type /Page /Parent 2 0 R /CropBox [10 10 400 400] /Contents 9 0 R >>");
    b.set(5, "<< /Type /Page /Parent 2 0 R >>");
    b.set(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    std::string cols;
    for (int col = 0; col < 2; ++col)
      for (int line = 0; line < 8; ++line)
        cols += "BT /F1 10 Tf " + std::to_string(72 + col * 250) + " " + std::to_string(700 - line * 12) +
                " Td (column " + std::to_string(col) + " line " + std::to_string(line) + " words) Tj ET\n";
    b.set(7, PdfBuilder::stream("", cols));
    b.set(8, PdfBuilder::stream("", "q 1 0 0 RG 2 w 72 72 m 300 72 l 300 200 l h S "
                                    "100 100 m 120 150 180 150 200 100 c 220 80 v 240 60 250 50 y f* "
                                    "50 50 100 100 re W n Q BT /F1 10 Tf 72 60 Td (footer) Tj ET"));
    b.set(9, PdfBuilder::stream("", "BT /F1 10 Tf 20 380 Td (top) Tj 0 -300 Td (bottom) Tj "
                                    "/F1 10 Tf 200 0 Td (right) Tj ET 0.5 g 30 30 300 1 re f"));
    out.push_back(b.build());
  }
  return out;
}

// Fragments that make a mutation reach the content and font parsers, not
// just the file structure.
const char* kTokens[] = {
    " obj ", "endobj", "stream\n", "endstream", " 0 R ", "<<", ">>", "[", "]", "(", ")", "<", ">",
    "{", "}", "/Type", "/Font", "/W [", "/Widths", "/Differences [", " BT ", " ET ", " Tj ", " TJ ",
    " Tf ", " Tm ", " cm ", " Do ", " q ", " Q ", " BI ", " ID ", " EI ", " BDC ", " EMC ", " d1 ",
    " 1e308 ", " -1e308 ", " nan ", " 0 ", " -0 ", " 99999999999 ", " -2147483649 ", " 0.0000001 ",
    " 0 Tz ", " 0 0 0 0 0 0 cm ", "/Identity-V", "/Identity-H", "beginbfrange", "endbfrange",
    "begincidrange", "/FlateDecode", "/Length 4 0 R", "%", "\n", "\\", "\\377", "/Fm1 Do", "/Kids ["};

std::string mutate(std::string s, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 7) {
      case 0:  // flip a byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 1:  // insert a fragment
        s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 2:  // remove a range
        s.erase(pick(s.size() + 1), pick(64));
        break;
      case 3:  // truncate
        s.resize(pick(s.size() + 1));
        break;
      case 4: {  // duplicate a range elsewhere
        std::string span = s.substr(pick(s.size() + 1), pick(128));
        s.insert(pick(s.size() + 1), span);
        break;
      }
      case 5:  // change a number: a digit, or a whole run of digits made large
        for (int tries = 0; tries < 16 && !s.empty(); ++tries) {
          size_t at = pick(s.size());
          if (s[at] < '0' || s[at] > '9') continue;
          if (rng() % 3 == 0)
            s.insert(at, std::to_string(rng() % 2 ? rng() : rng() % 100000));
          else
            s[at] = static_cast<char>('0' + rng() % 10);
          break;
        }
        break;
      case 6:  // insert brackets or delimiters in a burst
        s.insert(pick(s.size() + 1), std::string(1 + pick(8), "[]<>(){}"[pick(8)]));
        break;
    }
  }
  return s;
}

size_t env_or(const char* name, size_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  return end && *end == '\0' ? static_cast<size_t>(n) : fallback;
}

std::vector<LAParams> layout_variants() {
  LAParams flow;  // defaults: grouped boxes
  LAParams no_flow;
  no_flow.boxes_flow = std::nullopt;
  LAParams vertical;
  vertical.detect_vertical = true;
  vertical.boxes_flow = -0.5;
  return {flow, no_flow, vertical};
}

struct Outcome {
  size_t opened = 0;
  size_t text_ok = 0;
  size_t errors = 0;
  size_t exceptions = 0;
};

// Opens and extracts `bytes` with every layout variant and the table road.
// Anything but an error value or a std::exception fails the test by
// escaping.
void run_whole_road(const std::string& bytes, Outcome& outcome) {
  auto opened = PDFDocument::new_with_cache(
      ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "", 64);
  if (!opened.ok()) return;
  ++outcome.opened;
  const PDFDocument& doc = **opened;
  for (const LAParams& params : layout_variants()) {
    ExtractOptions options;
    options.laparams = params;
    options.caching = params.detect_vertical;  // both cache settings
    try {
      auto text = high_level::extract_text_with_document(doc, options);
      if (text.ok()) {
        ++outcome.text_ok;
      } else {
        ++outcome.errors;
        EXPECT_FALSE(text.error().to_string().empty());
      }
    } catch (const std::exception&) {
      ++outcome.exceptions;
    }
  }
  // The table road: pages collected in the arena, unanalysed.
  try {
    PageArena arena;
    for (size_t i = 0; i < doc.page_index().len() && i < 4; ++i) {
      auto page = PDFPage::get_page_by_index(doc, i);
      if (!page.ok()) continue;
      arena.reset();
      auto rsrcmgr = PDFResourceManager::with_caching(true);
      PDFTableCollector collector(LAParams{}, static_cast<int32_t>(i + 1), arena);
      auto collected = high_level::process_page_arena(*page, collector, rsrcmgr, doc);
      (void)collected;
    }
  } catch (const std::exception&) {
    ++outcome.exceptions;
  }
}

TEST(PipelineMutation, SeedsExtractCleanly) {
  const auto all = seeds();
  // VOSTREL_PIPELINE_SEEDS_OUT=<dir> keeps the seed files for other tools.
  const char* keep = std::getenv("VOSTREL_PIPELINE_SEEDS_OUT");
  for (size_t i = 0; i < all.size(); ++i) {
    if (keep) PdfBuilder::write_file(std::string(keep) + "/seed" + std::to_string(i) + ".pdf", all[i]);
    auto doc = PDFDocument::new_with_cache(
        ByteView(reinterpret_cast<const uint8_t*>(all[i].data()), all[i].size()), "", 64);
    ASSERT_TRUE(doc.ok()) << "seed " << i << ": " << doc.error().to_string();
    for (const LAParams& params : layout_variants()) {
      ExtractOptions options;
      options.laparams = params;
      auto text = high_level::extract_text_with_document(**doc, options);
      ASSERT_TRUE(text.ok()) << "seed " << i << ": " << text.error().to_string();
      EXPECT_NE(text->find_first_not_of(" \n\x0c"), std::string::npos) << "seed " << i << " has no text";
    }
  }
}

TEST(PipelineMutation, MutatedSeedsNeverCrash) {
  auto all = seeds();
  // VOSTREL_PIPELINE_SEED_FILES=<list> adds the files listed (one path a
  // line) as seeds, e.g. encrypted copies made by other tools.
  if (const char* list = std::getenv("VOSTREL_PIPELINE_SEED_FILES")) {
    std::ifstream paths(list);
    for (std::string path; std::getline(paths, path);) {
      std::ifstream in(path, std::ios::binary);
      all.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  const size_t per_seed = env_or("VOSTREL_PIPELINE_MUTATIONS", 200);
  std::mt19937_64 rng(env_or("VOSTREL_PIPELINE_SEED", 20261216));
  // VOSTREL_PIPELINE_SLOW_OUT=<path> keeps the slowest mutant, to look for
  // near-hangs in long runs.
  const char* slow_out = std::getenv("VOSTREL_PIPELINE_SLOW_OUT");
  Outcome outcome;
  std::string slowest;
  std::chrono::steady_clock::duration slowest_time{};
  for (size_t round = 0; round < per_seed; ++round) {
    for (const auto& seed : all) {
      const std::string mutated = mutate(seed, rng);
      SCOPED_TRACE("round " + std::to_string(round));
      const auto start = std::chrono::steady_clock::now();
      run_whole_road(mutated, outcome);
      const auto took = std::chrono::steady_clock::now() - start;
      if (slow_out && took > slowest_time) {
        slowest_time = took;
        slowest = mutated;
      }
    }
  }
  if (slow_out) {
    PdfBuilder::write_file(slow_out, slowest);
    std::printf("slowest mutant: %.1f ms\n",
                std::chrono::duration<double, std::milli>(slowest_time).count());
  }
  std::printf("opened %zu, text %zu, errors %zu, exceptions %zu\n", outcome.opened, outcome.text_ok,
              outcome.errors, outcome.exceptions);
  // Most mutations must still open, or the run tests nothing but the header.
  EXPECT_GT(outcome.opened, per_seed * all.size() / 2);
  EXPECT_GT(outcome.text_ok, 0u);
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A one-page document whose page shows `content` with /F1 = `font` (object
// 5) and the objects of `extra` from 6 on; /Fm1 and /Fm2 name objects 6 and
// 7 when they exist.
std::string hostile_page(const std::string& content, const std::string& font = "",
                         const std::vector<std::string>& extra = {}) {
  const std::string f1 =
      font.empty() ? "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" : font;
  std::vector<std::string> objects{f1};
  objects.insert(objects.end(), extra.begin(), extra.end());
  std::string xobjects;
  if (extra.size() >= 1) xobjects += "/Fm1 6 0 R ";
  if (extra.size() >= 2) xobjects += "/Fm2 7 0 R ";
  return page_with(content,
                   "<< /Font << /F1 5 0 R /FT << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                   "/XObject << " + xobjects + ">> >>",
                   objects);
}

std::string form(const std::string& content, const std::string& extra_dict = "") {
  return PdfBuilder::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + extra_dict, content);
}

std::string type0(const std::string& descendant_extra, const std::string& encoding = "/Identity-H") {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding " + encoding +
         " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X "
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
         descendant_extra + " >>] >>";
}

// Drawn with its own font, so the hostile font of a case cannot hide it.
const std::string kTail = "BT /FT 12 Tf 72 72 Td (tail) Tj ET";

struct HostileCase {
  const char* name;
  std::string pdf;
  // The page text must contain this when not empty: the damage stays local.
  const char* survives;
};

std::vector<HostileCase> hostile_cases() {
  return {
      {"deep array nesting", hostile_page(repeat("[", 200000) + repeat("]", 200000) + kTail), "tail"},
      {"deep dictionary nesting", hostile_page(repeat("<< /A ", 100000) + kTail), ""},
      {"unclosed procedures", hostile_page(repeat("{", 100000) + "\n" + kTail), ""},
      {"saved states without restore", hostile_page(repeat("q ", 200000) + kTail), "tail"},
      {"restores without saves", hostile_page(repeat("Q ", 1000) + kTail), "tail"},
      {"deep marked content", hostile_page(repeat("/P <</MCID 1>> BDC ", 100000) + kTail), "tail"},
      {"unbalanced marked content", hostile_page(repeat("EMC ", 1000) + kTail), "tail"},
      {"many characters on one spot",
       hostile_page("BT /F1 12 Tf " + repeat("1 0 0 1 300 300 Tm (W) Tj ", 3000) + "ET " + kTail),
       "tail"},
      {"one long line",
       hostile_page("BT /F1 1 Tf 0 400 Td (" + repeat("ab ", 60000) + ") Tj ET " + kTail), "tail"},
      {"infinite matrix",
       hostile_page("q 1e308 0 0 1e308 0 0 cm 1e308 0 0 1e308 0 0 cm BT /F1 12 Tf (inf) Tj ET Q " + kTail),
       "tail"},
      {"not-a-number matrix",
       hostile_page("q 1e308 0 0 1e308 0 0 cm 1e308 0 0 1e308 0 0 cm 0 0 0 0 0 0 cm "
                    "BT /F1 12 Tf (nan) Tj ET Q " + kTail),
       "tail"},
      {"singular matrix", hostile_page("q 0 0 0 0 0 0 cm BT /F1 12 Tf (zero) Tj ET Q " + kTail), "tail"},
      {"huge text matrix",
       hostile_page("BT /F1 12 Tf 1e308 1e308 -1e308 1e308 1e308 1e308 Tm (big) Tj "
                    "1e308 1e308 Td (bigger) Tj 1e308 TL T* T* (x) ' ET " + kTail),
       "tail"},
      {"zero and odd text state",
       hostile_page("BT /F1 0 Tf (size0) Tj /F1 -12 Tf (neg) Tj /F1 12 Tf 0 Tz (hz0) Tj -100 Tz (neg) Tj "
                    "100 Tz 1e308 Tc (tc) Tj -1e308 Tw ( tw ) Tj 1e308 Ts (rise) Tj ET " + kTail),
       "tail"},
      {"huge kerning",
       hostile_page("BT /F1 12 Tf 72 500 Td [(A) -1e308 (B) 1e308 (C) 99999999999 (D)] TJ ET " + kTail),
       "tail"},
      {"giant width ranges",
       hostile_page("BT /F1 12 Tf <0001FFFF> Tj ET " + kTail,
                    type0("/W [0 4294967295 500 1 [" + repeat("1e308 ", 1000) + "] 4294967290 4294967295 7]")),
       "tail"},
      {"giant vertical width ranges",
       hostile_page("BT /F1 12 Tf <0001FFFF> Tj ET " + kTail,
                    type0("/W2 [0 4294967295 -1000 500 880 3 [" + repeat("1 2 3 ", 1000) + "]] /DW2 [1e308 -1e308]",
                          "/Identity-V")),
       "tail"},
      {"giant tounicode range",
       hostile_page("BT /F1 12 Tf <0041FFFF> Tj ET " + kTail,
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
                    {PdfBuilder::stream("", "1 begincidrange\n<00000000> <FFFFFFFF> 65\nendcidrange\n"
                                            "1 beginbfrange\n<0000> <FFFFFFFF> <FFFFFFFF>\nendbfrange\n")}),
       "tail"},
      {"form drawing itself", hostile_page("/Fm1 Do " + kTail, "", {form("/Fm1 Do (x) Tj", "/Resources << /XObject << /Fm1 6 0 R >> >>")}),
       "tail"},
      {"forms drawing each other",
       hostile_page("/Fm1 Do " + kTail, "",
                    {form("/Fm2 Do /Fm2 Do", "/Resources << /XObject << /Fm2 7 0 R >> >>"),
                     form("/Fm1 Do /Fm1 Do", "/Resources << /XObject << /Fm1 6 0 R >> >>")}),
       "tail"},
      {"form with a broken matrix",
       hostile_page("/Fm1 Do " + kTail, "",
                    {form("BT /F1 12 Tf (in) Tj ET", "/Matrix [1e308 nan 0 1e308] /BBox [1e308 -1e308 0]")}),
       "tail"},
      {"type3 with a degenerate font matrix",
       hostile_page("BT /F1 12 Tf (abc) Tj ET " + kTail,
                    "<< /Type /Font /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] /FontBBox [0 0 0 0] "
                    "/CharProcs << >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 96 "
                    "/Widths [1e308] >>"),
       "tail"},
      {"huge inline image without end",
       hostile_page(kTail + " BI /W 1000000000 /H 1000000000 /BPC 8 /CS /RGB ID " + repeat("\x01\x02", 5000)),
       "tail"},
      {"inline image of undeclared size",
       hostile_page("BI /W -5 /H 1e308 /F [/AHx /AHx] ID zz> EI " + kTail), "tail"},
      {"unbalanced text objects", hostile_page("ET ET BT BT (a) Tj " + repeat("BT ", 10000) + kTail), "tail"},
      {"operators without operands",
       hostile_page("Tf Tj TJ Td TD Tm cm Do re m l c v y BDC gs sh d0 d1 ' \" " + kTail), "tail"},
      {"many contents copies",
       [] {
         PdfBuilder b;
         b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [" +
                      repeat("4 0 R ", 20000) + "6 0 R] /Resources << /Font << /F1 5 0 R >> >> >>");
         b.set(4, PdfBuilder::stream("/Filter /FlateDecode", deflate("0 0 m 1 1 l S " + repeat(" ", 500))));
         b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
         b.set(6, PdfBuilder::stream("", "BT /F1 12 Tf 72 72 Td (tail) Tj ET"));
         return b.build();
       }(),
       "tail"},
      {"page tree cycle",
       [] {
         PdfBuilder b;
         b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.set(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 2147483647 >>");
         b.set(3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count -1 >>");
         b.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1e308 nan] /Contents 5 0 R >>");
         b.set(5, PdfBuilder::stream("", "BT /F1 12 Tf (x) Tj ET"));
         return b.build();
       }(),
       ""},
      {"media box of odd numbers",
       [] {
         PdfBuilder b;
         b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
         b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 -1e308 1e308] /Rotate 45 /UserUnit 0 "
                  "/Contents 5 0 R /Resources << /Font << /FT 6 0 R >> >> >>");
         b.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [5 5 5 5] /Rotate -2147483648 "
                  "/Contents 5 0 R /Resources << /Font << /FT 6 0 R >> >> >>");
         b.set(5, PdfBuilder::stream("", kTail));
         b.set(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
         return b.build();
       }(),
       ""},
  };
}

TEST(PipelineHostile, HandcraftedCasesStayContained) {
  // VOSTREL_PIPELINE_CASE=<text> runs only the cases whose name holds it.
  const char* only = std::getenv("VOSTREL_PIPELINE_CASE");
  for (const auto& c : hostile_cases()) {
    if (only && std::string(c.name).find(only) == std::string::npos) continue;
    SCOPED_TRACE(c.name);
    auto doc = PDFDocument::new_with_cache(
        ByteView(reinterpret_cast<const uint8_t*>(c.pdf.data()), c.pdf.size()), "", 64);
    if (!doc.ok()) {
      EXPECT_EQ(std::string(c.survives), "") << doc.error().to_string();
      continue;
    }
    for (const LAParams& params : layout_variants()) {
      ExtractOptions options;
      options.laparams = params;
      std::optional<Result<std::string>> text;
      try {
        text = high_level::extract_text_with_document(**doc, options);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "exception: " << e.what();
        continue;
      }
      if (*c.survives == '\0') continue;
      ASSERT_TRUE(text->ok()) << text->error().to_string();
      EXPECT_NE((*text)->find(c.survives), std::string::npos) << (*text)->substr(0, 200);
    }
  }
}

// Characters alternating between two spots make every character its own
// line, all lines at a spot overlapping: with a test of every neighbour for
// alignment the work grew with the square of the count (nine minutes here).
// Neighbours already merged are skipped and the neighbours examined per line
// are capped.
TEST(PipelineHostile, ManyOverlappingLinesFinishQuickly) {
  const std::string pdf = page_with(
      "BT /F1 12 Tf " + repeat("1 0 0 1 300 300 Tm (W) Tj 1 0 0 1 500 300 Tm (W) Tj ", 100000) + "ET",
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>", {}, true);
  auto doc = PDFDocument::new_with_cache(
      ByteView(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()), "", 64);
  ASSERT_TRUE(doc.ok());
  auto text = high_level::extract_text_with_document(**doc, ExtractOptions::make_default());
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find('W'), std::string::npos);
}

// A file cut before its trailer has no catalog; its pages are found one by
// one and still take the media box and resources of their page tree nodes.
TEST(PipelineDamage, PagesFoundWithoutCatalogInheritThroughTheirParents) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] "
           "/Resources << /Font << /F1 6 0 R >> >> >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  b.set(4, "<< /Type /Page /Parent 7 0 R /Contents 5 0 R >>");
  b.set(5, PdfBuilder::stream("", "BT /F1 12 Tf 72 700 Td (inherited) Tj ET"));
  b.set(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // A node between page 4 and the root, listed after its page, with a
  // parent loop above the root that must end the chain.
  b.set(7, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Rotate 0 >>");
  const std::string whole = b.build();
  const std::string cut = whole.substr(0, whole.find("xref\n"));
  const std::string looped = cut + "8 0 obj\n<< /Type /Page /Parent 9 0 R >>\nendobj\n"
                                  "9 0 obj\n<< /Parent 8 0 R /MediaBox [0 0 9 9] >>\nendobj\n";
  for (const std::string& pdf : {cut, looped}) {
    auto doc = PDFDocument::new_with_cache(ByteView(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()), "", 64);
    ASSERT_TRUE(doc.ok()) << doc.error().to_string();
    ASSERT_TRUE((*doc)->catalog().empty());
    auto text = high_level::extract_text_with_document(**doc, ExtractOptions::make_default());
    ASSERT_TRUE(text.ok()) << text.error().to_string();
    const std::string two = "inherited\n\n\x0cinherited\n\n\x0c";
    EXPECT_EQ(*text, pdf == cut ? two : two + "\x0c");  // the looped page is empty
  }
}

// Most current writers keep the page tree in object streams and the trailer
// in a cross-reference stream at the end; a file cut anywhere before its end
// loses that stream. The recovery scan indexes the objects inside the object
// streams it finds, so the pages are still found.
TEST(PipelineDamage, PagesInsideObjectStreamsSurviveTruncation) {
  // Offsets are relative to /First: object 2 at 0, object 3 after it.
  const std::string first_obj =
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] "
      "/Resources << /Font << /F1 5 0 R >> >> >> ";
  const std::string second_obj = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>";
  const std::string index = "2 0 3 " + std::to_string(first_obj.size()) + " ";
  std::string pdf = "%PDF-1.5\n";
  pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  pdf += "10 0 obj\n" +
         PdfBuilder::stream("/Type /ObjStm /N 2 /First " + std::to_string(index.size()), index + first_obj + second_obj) +
         "\nendobj\n";
  pdf += "4 0 obj\n" + PdfBuilder::stream("", "BT /F1 12 Tf 72 700 Td (compressed) Tj ET") + "\nendobj\n";
  pdf += "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n";
  // Cut here: the cross-reference stream with /Root would follow.
  auto doc = PDFDocument::new_with_cache(ByteView(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()), "", 64);
  ASSERT_TRUE(doc.ok()) << doc.error().to_string();
  auto text = high_level::extract_text_with_document(**doc, ExtractOptions::make_default());
  ASSERT_TRUE(text.ok()) << text.error().to_string();
  EXPECT_EQ(*text, "compressed\n\n\x0c");
}

// By hand over real files: VOSTREL_PIPELINE_FILES names a list of paths, one
// a line; the text of file i goes to VOSTREL_PIPELINE_OUT/i.txt (or only
// the error, to i.err) for comparison with other tools. Skipped otherwise.
TEST(PipelineRealFiles, ExtractListedFiles) {
  const char* list = std::getenv("VOSTREL_PIPELINE_FILES");
  const char* out_dir = std::getenv("VOSTREL_PIPELINE_OUT");
  if (!list || !out_dir) GTEST_SKIP() << "set VOSTREL_PIPELINE_FILES and VOSTREL_PIPELINE_OUT";
  std::ifstream paths(list);
  std::string path;
  for (size_t i = 0; std::getline(paths, path); ++i) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    bool ok = false;
    try {
      auto doc = PDFDocument::new_with_cache(
          ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "", 1024);
      if (!doc.ok()) {
        text = "open: " + doc.error().to_string();
      } else {
        ExtractOptions options;
        // VOSTREL_PIPELINE_LAYOUT=<i> picks layout variant i (0 grouped, 1
        // sorted, 2 vertical detection, 3 the same with the default flow).
        const size_t variant = env_or("VOSTREL_PIPELINE_LAYOUT", 0);
        options.laparams = layout_variants().at(std::min<size_t>(variant, 2));
        if (variant == 3) options.laparams->boxes_flow = 0.5;  // vertical with the usual flow
        auto r = high_level::extract_text_with_document(**doc, options);
        ok = r.ok();
        text = ok ? std::move(*r) : "extract: " + r.error().to_string();
      }
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
    }
    test::PdfBuilder::write_file(std::string(out_dir) + "/" + std::to_string(i) + (ok ? ".txt" : ".err"), text);
    std::printf("%zu %s %s\n", i, ok ? "ok" : "FAIL", path.c_str());
  }
}

}  // namespace
}  // namespace vostrel
