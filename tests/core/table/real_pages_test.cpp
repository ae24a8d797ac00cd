// Tables of real pages: the fixtures made by LibreOffice, pdflatex and
// reportlab, their words against pdftotext -bbox, and their cell texts
// through the document driver against texts written by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "api/high_level.h"
#include "api/table_extraction.h"
#include "arena/page_arena.h"
#include "converter/base/edge_probe.h"
#include "converter/base/pdf_table_collector.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_resource_manager.h"
#include "layout/table/table_objects.h"
#include "layout/table/word_extraction.h"

namespace vostrel {
namespace {

// The fixture PDFs are read into memory, opened as documents and turned into characters, edges,
// words and table cells, which are compared with reference files kept beside them. Fixture owns a
// file's bytes and its document, and its objects method runs one page through the table collector
// into an arena supplied by the caller. The probe and word tests work on those page objects, while
// the last test goes through the whole document driver. Each PDF has a ruled first page and a
// second page without rules.
std::string read_fixture(const std::string& name) {
  std::ifstream f(std::string(VOSTREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The document is opened on a view into bytes, so bytes is declared first: it is filled before the
// document opens and destroyed after doc is released. When opening fails doc stays null, so tests
// assert it before calling page or objects, which dereference it.
struct Fixture {
  std::string bytes;
  PDFDocument::Ptr doc;

  explicit Fixture(const std::string& name) : bytes(read_fixture(name)) {
    auto opened = PDFDocument::new_with_cache(
        ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "", 64);
    EXPECT_TRUE(opened.ok()) << name;
    if (opened.ok()) doc = *opened;
  }

  PDFPage page(size_t index) const {
    auto p = PDFPage::get_page_by_index(*doc, index);
    EXPECT_TRUE(p.ok());
    return std::move(p).value();
  }

  // The page's table objects, uncropped (page box = media box).
  std::pair<std::vector<CharObj>, std::vector<EdgeObj>> objects(size_t index, PageArena& arena) const {
    const PDFPage p = page(index);
    auto rsrcmgr = PDFResourceManager::with_caching(true);
    // The arena comes from the caller because it is needed after this call: extract_words takes
    // the returned characters together with the arena they were collected into.
    PDFTableCollector collector(std::nullopt, 1, arena);
    auto collected = high_level::process_page_arena(p, collector, rsrcmgr, *doc, false);
    EXPECT_TRUE(collected.ok());
    // A page without a media box is taken as 612 by 792 points, US Letter.
    const auto mb = p.mediabox.value_or(PageBox{0, 0, 612, 792});
    const PageGeometry geom{BBox{mb[0], mb[1], mb[2], mb[3]}, Rect{mb[0], mb[1], mb[2], mb[3]}, 0,
                            false};
    return collector::collect_table_objects_from_arena(*collected, geom);
  }
};

TEST(RealPagesTest, ProbeFindsRulesOnlyOnRuledPages) {
  for (const char* name : {"tables_calc.pdf", "tables_latex.pdf", "tables_reportlab.pdf"}) {
    Fixture f(name);
    ASSERT_TRUE(f.doc) << name;
    // The quick probe is held against the full collection below: where it reports edges the
    // collector must find rules, and where it reports none the collector must return no edges.
    EXPECT_TRUE(edge_probe::page_has_edges(f.page(0), *f.doc, true, false)) << name;
    EXPECT_FALSE(edge_probe::page_has_edges(f.page(1), *f.doc, true, false)) << name;

    PageArena arena;
    const auto [chars, edges] = f.objects(0, arena);
    std::size_t h = 0, v = 0;
    // Each comparison adds 0 or 1, and an edge without an orientation counts toward neither total.
    for (const EdgeObj& e : edges) {
      h += e.orientation == Orientation::Horizontal;
      v += e.orientation == Orientation::Vertical;
    }
    // Five row rules and four column rules at least (LaTeX and reportlab
    // draw them in pieces).
    EXPECT_GE(h, 5u) << name;
    EXPECT_GE(v, 4u) << name;
    EXPECT_FALSE(chars.empty()) << name;
    // The reset comes after the last look at the first page's characters, since it clears the
    // arena they were collected into.
    arena.reset();
    EXPECT_TRUE(f.objects(1, arena).second.empty()) << name;
  }
}

// Only the horizontal extent is kept, so the vertical position of a word plays no part in the
// matching.
struct RefWord {
  std::string text;
  double x0, x1;
};

// The words of each page as pdftotext -bbox wrote them.
std::vector<std::vector<RefWord>> reference_words(const std::string& html) {
  std::vector<std::vector<RefWord>> pages;
  // A match is either the start of a page tag or a whole word element. Groups 1 to 3 are the left
  // side, the right side and the text; the y values are matched but not captured.
  const std::regex token(
      R"re(<page |<word xMin="([-0-9.]+)" yMin="[-0-9.]+" xMax="([-0-9.]+)" yMax="[-0-9.]+">([^<]*)</word>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), token), end; it != end; ++it) {
    // Each page tag opens a new list and the words after it go to the last one, so a page tag has
    // to precede the first word. A page without words keeps an empty list, and list positions stay
    // equal to page indexes.
    if ((*it)[0].str() == "<page ") {
      pages.emplace_back();
    } else {
      pages.back().push_back(RefWord{(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
    }
  }
  return pages;
}

TEST(RealPagesTest, ReportlabWordsMatchPdftotext) {
  Fixture f("tables_reportlab.pdf");
  ASSERT_TRUE(f.doc);
  const auto ref = reference_words(read_fixture("tables_reportlab.bbox.html"));
  ASSERT_EQ(ref.size(), 2u);
  for (size_t index = 0; index < ref.size(); ++index) {
    PageArena arena;
    const auto [chars, edges] = f.objects(index, arena);
    const auto words = text::extract_words(chars, TextSettings{}, arena);
    // Equal counts, together with used below, make the match one to one. A word that occurs twice
    // in the reference needs two separate words of ours, and none of ours can be left over.
    ASSERT_EQ(words.size(), ref[index].size()) << "page " << index;
    // The orders differ (pdftotext goes cell by cell); match each reference
    // word to one of ours with the same text and both sides within 0.01 pt.
    std::vector<bool> used(words.size(), false);
    for (const RefWord& r : ref[index]) {
      bool found = false;
      for (size_t k = 0; k < words.size() && !found; ++k) {
        if (used[k] || words[k].text != r.text) continue;
        if (std::fabs(words[k].x0 - r.x0) <= 0.01 && std::fabs(words[k].x1 - r.x1) <= 0.01) {
          used[k] = true;
          found = true;
        }
      }
      EXPECT_TRUE(found) << "page " << index << ": " << r.text << " at " << r.x0 << ".." << r.x1;
    }
  }
}

// The hand-written tables of tables_expected.txt, by file: per table its
// rows of trimmed cell texts, "(none)" as an absent slot.
std::map<std::string, PageTables> expected_tables() {
  std::map<std::string, PageTables> out;
  std::istringstream in(read_fixture("tables_expected.txt"));
  std::string line;
  // Points at the table being filled and is null until the first heading, so rows must come after
  // one. Adding a table may move the earlier ones of that file, but the pointer is set anew at
  // each heading.
  TableRows* current = nullptr;
  auto trim = [](std::string s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("== ", 0) == 0) {
      // The file name runs from position 3 to the next space. In a heading that starts "==
      // tables_calc.pdf page 1 " that space is at 18, which gives a length of 15.
      const std::string file = line.substr(3, line.find(' ', 3) - 3);
      EXPECT_NE(line.find(" page 1 "), std::string::npos) << line;
      current = &out[file].emplace_back();
      continue;
    }
    std::vector<std::optional<std::string>> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');) {
      cell = trim(cell);
      row.push_back(cell == "(none)" ? std::nullopt : std::optional<std::string>(cell));
    }
    // getline yields no last empty cell when the line ends in the separator: "a|b|" gives only a
    // and b. The empty third cell is added here so that the column count is right.
    if (!line.empty() && line.back() == '|') row.emplace_back("");
    current->push_back(std::move(row));
  }
  return out;
}

// A cell's words as one line, the way the expectations write them.
std::optional<std::string> one_line(const std::optional<std::string>& text) {
  if (!text) return text;
  // Reading by words turns each run of spaces and line breaks into one space, so "a\n b" becomes
  // "a b". Blank text becomes an empty string, while an absent cell was returned as absent above.
  std::istringstream words(*text);
  std::string out, w;
  while (words >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

TEST(RealPagesTest, CellTextsThroughTheDocumentDriver) {
  const auto expected = expected_tables();
  ASSERT_EQ(expected.size(), 3u);
  for (const auto& [name, tables] : expected) {
    Fixture f(name);
    ASSERT_TRUE(f.doc) << name;
    std::vector<PageGeometry> geoms;
    // The driver is given one geometry per page, in page order, with the media box as both
    // rectangles as in Fixture::objects.
    for (size_t i = 0; i < 2; ++i) {
      const auto mb = f.page(i).mediabox.value_or(PageBox{0, 0, 612, 792});
      geoms.push_back(PageGeometry{BBox{mb[0], mb[1], mb[2], mb[3]}, Rect{mb[0], mb[1], mb[2], mb[3]}, 0, false});
    }
    auto result = high_level::extract_tables_with_document_geometries(*f.doc, ExtractOptions{}, TableSettings{}, geoms);
    ASSERT_TRUE(result.ok()) << name << ": " << result.error().to_string();
    ASSERT_EQ(result->size(), 2u) << name;
    EXPECT_TRUE((*result)[1].empty()) << name;  // no rules on page 2

    // A copy is taken so that the cells can be rewritten in place. Only the spacing inside a cell
    // is evened out; the number of tables, rows and cells, and which slots are absent, must still
    // match exactly.
    PageTables got = (*result)[0];
    for (TableRows& t : got)
      for (auto& row : t)
        for (auto& cell : row) cell = one_line(cell);
    EXPECT_EQ(got, tables) << name;
  }
}

}  // namespace
}  // namespace vostrel
