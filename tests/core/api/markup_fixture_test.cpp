// The markup writers over a real multi-page document, checked with a standard
// XML/HTML parser (xmllint), and the escaping of names that come from a PDF.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "api/high_level.h"
#include "arena/page_arena.h"
#include "converter/base/pdf_page_aggregator.h"
#include "converter/html/hocr_converter.h"
#include "converter/html/html_converter.h"
#include "converter/text/buffer_sink.h"
#include "converter/xml/xml_converter.h"
#include "document/page_index.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_resource_manager.h"

namespace vostrel {
namespace {

// The shell returns a nonzero status when the program is absent, so tests can skip instead of
// failing. The version text is thrown away.
bool have_xmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

// Writes `text` to a file of this test process and runs xmllint over it with
// `args` (the file comes last); gives the exit status and the output, less
// a final line feed.
std::pair<int, std::string> xmllint(const std::string& text, const std::string& name,
                                    const std::string& args) {
  const std::string path = VOSTREL_TEST_TMP_DIR + "/" + name;
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before xmllint reads it.
  std::ofstream(path, std::ios::binary) << text;
  // `args` reaches the shell as it stands, so callers must quote their XPath expressions
  // themselves. Error output is merged in, which means that comparing with status 0 and an empty
  // string also rules out parser warnings.
  const std::string cmd = "xmllint " + args + " '" + path + "' 2>&1";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {-1, out};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // The output is read to its end before this wait; otherwise a child blocked on a full pipe would
  // never exit. The value is a wait status, in which 0 still means success.
  const int status = ::pclose(p);
  // --xpath ends a string result with a line feed.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return {status, out};
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A page that fails is
// recorded and left out, so the result can be shorter than the document and callers check its
// size.
std::vector<LTPage> laid_out_pages(const std::string& file) {
  auto doc = PDFDocument::open_file(std::string(VOSTREL_FIXTURES_DIR) + "/" + file, "");
  EXPECT_TRUE(doc.ok());
  std::vector<LTPage> pages;
  if (!doc.ok()) return pages;
  PageArena arena;
  for (size_t i = 0; i < doc.value()->page_index().len(); ++i) {
    auto page = PDFPage::get_page_by_index(*doc.value(), i);
    EXPECT_TRUE(page.ok());
    if (!page.ok()) continue;
    // Pages already collected outlive this reset, and the arena itself once the function returns,
    // so process_page must hand back pages that do not point into it.
    arena.reset();
    PDFResourceManager rsrc = PDFResourceManager::with_caching(true);
    // Page numbers start at 1 while the index starts at 0; the id of "2" expected for the second
    // page below depends on it.
    PDFPageAggregator aggregator(LAParams{}, static_cast<int32_t>(i + 1), arena);
    auto laid = high_level::process_page(page.value(), aggregator, rsrc, *doc.value(), false);
    EXPECT_TRUE(laid.ok());
    if (laid.ok()) pages.push_back(std::move(laid).value());
  }
  return pages;
}

TEST(MarkupFixture, MultiPageDocumentGivesWellFormedXmlAndHocr) {
  if (!have_xmllint()) GTEST_SKIP() << "xmllint is not installed (Debian libxml2-utils)";
  std::vector<LTPage> pages = laid_out_pages("multipage.pdf");
  ASSERT_EQ(pages.size(), 3u);

  std::string xml, hocr;
  auto xml_conv =
      XMLConverter<BufferSink>::with_options(BufferSink(xml), "utf-8", 1, LAParams{}, true);
  auto hocr_conv =
      HOCRConverter<BufferSink>::with_options(BufferSink(hocr), "utf-8", 1, LAParams{}, true);
  for (const LTPage& page : pages) {
    xml_conv.receive_layout(page);
    hocr_conv.receive_layout(page);
  }
  // Closing must come before the strings are read: the root element can end only when no further
  // page will follow.
  xml_conv.close();
  hocr_conv.close();

  EXPECT_EQ(xmllint(xml, "multipage.xml", "--noout"), std::make_pair(0, std::string()));
  EXPECT_EQ(xmllint(xml, "multipage.xml", "--xpath 'count(/pages/page)'").second, "3");
  EXPECT_EQ(xmllint(xml, "multipage.xml", "--xpath 'string(/pages/page[2]/@id)'").second, "2");
  // Layout analysis ran with groups, so every page carries its layout.
  EXPECT_EQ(xmllint(xml, "multipage.xml", "--xpath 'count(/pages/page/layout)'").second, "3");

  EXPECT_EQ(xmllint(hocr, "multipage.html", "--noout"), std::make_pair(0, std::string()));
  // An unprefixed name in XPath 1.0 matches only elements outside any namespace, so local-name()
  // is used to find the div elements whatever namespace the document declares.
  EXPECT_EQ(xmllint(hocr, "multipage.html",
                    "--xpath \"count(//*[local-name()='div'][@class='ocr_page'])\"")
                .second,
            "3");
  // These are looked up in the raw markup, not through the parser, so `&amp;` here shows the
  // escaped form itself.
  for (const char* w : {">Alpha</span>", ">Golf</span>", ">&amp;</span>", "x_font Times-Bold",
                        "font-weight: bold; ", "font-style: italic; "}) {
    EXPECT_NE(hocr.find(w), std::string::npos) << w;
  }
  // The last page's words sit in the last page's element.
  EXPECT_GT(hocr.find(">india.</span>"), hocr.rfind("class='ocr_page'"));
}

TEST(MarkupFixture, NamesFromThePdfSurviveAParser) {
  if (!have_xmllint()) GTEST_SKIP() << "xmllint is not installed (Debian libxml2-utils)";
  // Written unescaped, the quote would end an attribute value and the rest would open an element.
  // The parser undoes the escaping, so each comparison below expects the original characters back.
  const std::string font = "F\"><x>";
  auto page = [&font] {
    LTPage p = LTPage::create(1, {0, 0, 100, 100}, 0);
    LTFigure fig = LTFigure::create("a\"b<c", {0, 0, 10, 10}, kIdentityMatrix);
    fig.add(LTChar::builder({1, 1, 2, 2}, "x", font, 1).build());
    p.add(Owned<LTFigure>(std::move(fig)));
    return p;
  };

  std::string xml;
  XMLConverter<BufferSink> xml_conv(BufferSink(xml), "utf-8", 1, std::nullopt);
  xml_conv.receive_layout(page());
  xml_conv.close();
  EXPECT_EQ(xmllint(xml, "names.xml", "--xpath 'string(//figure/@name)'").second, "a\"b<c");
  EXPECT_EQ(xmllint(xml, "names.xml", "--xpath 'string(//figure/text/@font)'").second, font);

  std::string html;
  HTMLConverter<BufferSink> html_conv(BufferSink(html), "utf-8", 1, std::nullopt);
  html_conv.receive_layout(page());
  html_conv.close();
  // The --html option selects the HTML parser, which does not demand well-formed XML. The outer
  // quotes are double because the expression itself contains single ones.
  EXPECT_EQ(xmllint(html, "names.html",
                    "--html --xpath \"string(//div/span[contains(@style,'font-family')]/@style)\"")
                .second,
            "font-family: " + font + "; font-size:1px");

  std::string hocr;
  HOCRConverter<BufferSink> hocr_conv(BufferSink(hocr), "utf-8", 1, std::nullopt);
  hocr_conv.receive_layout(page());
  hocr_conv.close();
  // PDF measures y upwards and hOCR downwards. On a page 100 high, the box from y 1 to y 2
  // therefore has its top at 100 - 2 = 98 and its bottom at 100 - 1 = 99, while x stays 1 to 2.
  EXPECT_EQ(xmllint(hocr, "names.hocr",
                    "--xpath \"string(//*[local-name()='span'][@class='ocrx_word']/@title)\"")
                .second,
            "bbox 1 98 2 99; x_font " + font + "; x_fsize 1");
}

}  // namespace
}  // namespace vostrel
