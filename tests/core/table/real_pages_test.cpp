// Table objects of real pages: the fixtures made by LibreOffice, pdflatex
// and reportlab, and the words of the reportlab one against pdftotext -bbox.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "api/high_level.h"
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

std::string read_fixture(const std::string& name) {
  std::ifstream f(std::string(VOSTREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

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
    PDFTableCollector collector(std::nullopt, 1, arena);
    auto collected = high_level::process_page_arena(p, collector, rsrcmgr, *doc, false);
    EXPECT_TRUE(collected.ok());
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
    EXPECT_TRUE(edge_probe::page_has_edges(f.page(0), *f.doc, true, false)) << name;
    EXPECT_FALSE(edge_probe::page_has_edges(f.page(1), *f.doc, true, false)) << name;

    PageArena arena;
    const auto [chars, edges] = f.objects(0, arena);
    std::size_t h = 0, v = 0;
    for (const EdgeObj& e : edges) {
      h += e.orientation == Orientation::Horizontal;
      v += e.orientation == Orientation::Vertical;
    }
    // Five row rules and four column rules at least (LaTeX and reportlab
    // draw them in pieces).
    EXPECT_GE(h, 5u) << name;
    EXPECT_GE(v, 4u) << name;
    EXPECT_FALSE(chars.empty()) << name;
    arena.reset();
    EXPECT_TRUE(f.objects(1, arena).second.empty()) << name;
  }
}

struct RefWord {
  std::string text;
  double x0, x1;
};

// The words of each page as pdftotext -bbox wrote them.
std::vector<std::vector<RefWord>> reference_words(const std::string& html) {
  std::vector<std::vector<RefWord>> pages;
  const std::regex token(
      R"re(<page |<word xMin="([-0-9.]+)" yMin="[-0-9.]+" xMax="([-0-9.]+)" yMax="[-0-9.]+">([^<]*)</word>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), token), end; it != end; ++it) {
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

}  // namespace
}  // namespace vostrel
