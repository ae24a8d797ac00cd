/*
 * Feeds hand-built layout pages to HTMLConverter and compares the markup it writes, whole or in
 * part. BufferSink writes into a string owned by the test, so the output can be read at once and
 * cleared between steps. The header is already in that string before the first receive_layout,
 * which is why tests that look at page markup alone clear it after the setters. An item's top is
 * the converter's running yoffset minus the item's upper y, because PDF heights grow upwards and
 * HTML tops grow downwards. yoffset and pageno carry over from page to page, and close() builds
 * the footer links from pageno.
 */
#include "converter/html/html_converter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "converter/text/buffer_sink.h"
#include "sample_pages.h"
#include "support/test_sinks.h"

namespace vostrel {
namespace {

using test::sample_char;

// Matches a converter built with codec utf-8. An empty codec leaves the charset part out, so tests
// with other codecs spell out their own header.
constexpr char kHeader[] =
    "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
    "</head><body>\n";

// Takes finished pixel values: a caller that sets a scale has to apply it and cut the result to
// int first.
std::string page_border(int top, int w, int h) {
  return "<span style=\"position:absolute; border: gray 1px solid; left:0px; top:" +
         std::to_string(top) + "px; width:" + std::to_string(w) + "px; height:" +
         std::to_string(h) + "px;\"></span>\n";
}

// Shares its top with the page's border. The name is the target of the footer's #id links, so it
// must be the bare number.
std::string anchor(int top, int id) {
  return "<div style=\"position:absolute; top:" + std::to_string(top) + "px;\"><a name=\"" +
         std::to_string(id) + "\">Page " + std::to_string(id) + "</a></div>\n";
}

// Item tops follow from the page offsets. The first text box has its upper edge at y 712, so its
// top is 842 - 712 = 130. Page two ends at 892 + 842 = 1734, and its figure reaches up to y 10,
// which gives 1724. Under the default colour maps the page gets a border, while text boxes get a
// div and neither a number nor a group border.
TEST(HTMLConverter, TwoPagesOfEveryItemKind) {
  std::string out;
  HTMLConverter<BufferSink> conv(BufferSink(out), "utf-8", 1, std::nullopt);
  conv.receive_layout(test::sample_page_one());
  conv.receive_layout(test::sample_page_two());
  conv.close();
  // Page one is placed from 50 to 842, page two from 892 on.
  const std::string expected = std::string(kHeader) + page_border(50, 612, 792) +
      anchor(50, 1) +
      "<div style=\"position:absolute; border: textbox 1px solid; writing-mode:lr-tb; "
      "left:100px; top:130px; width:18px; height:26px;\">Hi &amp;\nok\n</div>"
      "<div style=\"position:absolute; border: textbox 1px solid; writing-mode:tb-rl; "
      "left:500px; top:230px; width:6px; height:12px;\">V\n</div>"
      "<span style=\"font-family: Helvetica; font-size:10px\">Q</span>"
      " "
      "<span style=\"position:absolute; border: black 1px solid; left:0px; top:832px; "
      "width:10px; height:10px;\"></span>\n"
      "<img src=\"Im1\" border=\"1\" style=\"position:absolute; left:300px; top:491px;\" "
      "width=\"100\" height=\"50\" />\n"
      "<div style=\"position:absolute; border: figure 1px solid; writing-mode:lr-tb; "
      "left:50px; top:342px; width:100px; height:100px;\">"
      "<span style=\"font-family: Courier; font-size:8px\">f</span></div>" +
      page_border(892, 595, 842) + anchor(892, 2) +
      "<div style=\"position:absolute; border: textbox 1px solid; writing-mode:lr-tb; "
      "left:30px; top:922px; width:18px; height:12px;\">End\n</div>"
      "<div style=\"position:absolute; border: figure 1px solid; writing-mode:lr-tb; "
      "left:0px; top:1724px; width:10px; height:10px;\">"
      "<span style=\"font-family: Courier; font-size:8px\">z</span></div>"
      "<div style=\"position:absolute; top:0px;\">Page: <a href=\"#1\">1</a>, "
      "<a href=\"#2\">2</a></div>\n"
      "</body></html>\n";
  EXPECT_EQ(out, expected);
}

// The debug maps add to the normal markup instead of replacing it. The outer group's border is the
// union of the two boxes: 100 to 506 across and 130 to 242 down, hence 406 by 112. The inner group
// holds the second box alone and so repeats its 6 by 12 rectangle.
TEST(HTMLConverter, DebugMapsDrawEveryBorderAndNumberTheBoxes) {
  std::string out;
  auto conv = HTMLConverter<BufferSink>::with_debug(BufferSink(out), "", 1, std::nullopt, 1);
  conv.set_showpageno(false);
  out.clear();
  conv.receive_layout(test::sample_page_one());
  auto has = [&out](const std::string& s) { return out.find(s) != std::string::npos; };
  // Searched for as one string so that the order is pinned too: border, then number, then the div
  // of the box itself.
  EXPECT_TRUE(has("<span style=\"position:absolute; border: cyan 1px solid; left:100px; "
                  "top:130px; width:18px; height:26px;\"></span>\n"
                  "<span style=\"position:absolute; color:blue; left:100px; top:130px; "
                  "font-size:20px;\">1</span>\n<div "));
  EXPECT_TRUE(has("color:blue; left:500px; top:230px; font-size:20px;\">2</span>\n"));
  // The same page writes nothing at left:20px under the default maps, so this border comes from
  // the debug map alone.
  EXPECT_TRUE(has("<span style=\"position:absolute; border: magenta 1px solid; left:20px; "
                  "top:730px; width:12px; height:12px;\"></span>\n"));
  // Both groups, outer first, after the items.
  EXPECT_TRUE(has("height:100px;\"><span style=\"font-family: Courier; font-size:8px\">f</span>"
                  "</div>"
                  "<span style=\"position:absolute; border: red 1px solid; left:100px; "
                  "top:130px; width:406px; height:112px;\"></span>\n"
                  "<span style=\"position:absolute; border: red 1px solid; left:500px; "
                  "top:230px; width:6px; height:12px;\"></span>\n"));
  EXPECT_FALSE(has("<a name="));
  EXPECT_FALSE(has("yellow"));  // figures use begin_div, which writes the kind name

  // Level 0 keeps the default maps.
  std::string plain;
  auto conv0 = HTMLConverter<BufferSink>::with_debug(BufferSink(plain), "", 1, std::nullopt, 0);
  EXPECT_EQ(conv0.rect_colors, default_rect_colors());
  EXPECT_EQ(conv0.text_colors, default_text_colors());
}

// Page border and page anchor are switched off, which leaves the header and the footer that
// close() writes. An empty codec also drops the charset from the header.
TEST(HTMLConverter, HeaderAndFooter) {
  struct Case {
    const char* codec;
    int pages;
    int32_t pageno;
    const char* expected;
  };
  const Case cases[] = {
      {"", 0, 1,
       "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\n</head><body>\n"
       "<div style=\"position:absolute; top:0px;\">Page: </div>\n</body></html>\n"},
      {"latin-1", 3, 1,
       "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=latin-1\">\n"
       "</head><body>\n"
       "<div style=\"position:absolute; top:0px;\">Page: <a href=\"#1\">1</a>, "
       "<a href=\"#2\">2</a>, <a href=\"#3\">3</a></div>\n</body></html>\n"},
      // The links count from 1 whatever the start number.
      {"", 1, 2,
       "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\n</head><body>\n"
       "<div style=\"position:absolute; top:0px;\">Page: <a href=\"#1\">1</a>, "
       "<a href=\"#2\">2</a></div>\n</body></html>\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    HTMLConverter<BufferSink> conv(BufferSink(out), c.codec, c.pageno, std::nullopt);
    conv.set_showpageno(false);
    conv.set_rect_colors({});
    // These pages hold no items and write nothing here; they just move pageno on. Links run from 1
    // to pageno - 1: start number 2 plus one page gives 3, so links 1 and 2 appear although the
    // page itself has id 1. With no page and start number 1 the list is empty.
    for (int i = 0; i < c.pages; ++i) conv.receive_layout(LTPage::create(i + 1, {0, 0, 1, 1}, 0));
    conv.close();
    EXPECT_EQ(out, c.expected) << c.codec << " " << c.pages;
  }
}

// The first page starts at 50 whatever margin is set later, since the margin is added after a
// page: with -20 the second top is 50 + 792 - 20 = 822. Scale multiplies the finished offset, so
// with margin 0 and scale 2 the tops are 50 * 2 = 100 and (50 + 792) * 2 = 1684.
TEST(HTMLConverter, PagesStackWithTheirMargin) {
  struct Case {
    int32_t margin;
    double scale;
    std::vector<int> tops;  // border top of each page
  };
  const Case cases[] = {
      {50, 1, {50, 892, 1734}},
      {-20, 1, {50, 822, 1594}},
      {0, 2, {100, 1684, 3268}},
  };
  for (const Case& c : cases) {
    std::string out;
    HTMLConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
    conv.set_pagemargin(c.margin);
    conv.set_scale(c.scale);
    // Removes the header, so that expected can hold borders and anchors alone.
    out.clear();
    std::string expected;
    for (size_t i = 0; i < c.tops.size(); ++i) {
      conv.receive_layout(LTPage::create(static_cast<int32_t>(i + 1), {0, 0, 612, 792}, 0));
      const int w = static_cast<int>(612 * c.scale), h = static_cast<int>(792 * c.scale);
      expected += page_border(c.tops[i], w, h) + anchor(c.tops[i], static_cast<int>(i + 1));
    }
    EXPECT_EQ(out, expected) << c.margin << " " << c.scale;
    // Start number 1 plus three pages; the value is the number the next page would take.
    EXPECT_EQ(conv.pageno, 4);
  }
}

// What one item writes on a first page of height 792 (yoffset 842).
std::string html_of(const LTItem& item, const std::string& mode = "normal", double scale = 1,
                    double fontscale = 1) {
  std::string out;
  auto conv = HTMLConverter<BufferSink>::with_options(BufferSink(out), "", 1, std::nullopt,
                                                      scale, fontscale);
  conv.set_layoutmode(mode);
  conv.set_showpageno(false);
  // Without border colours and page anchor the page adds nothing of its own, so the returned
  // string is the markup of the one item.
  conv.set_rect_colors({});
  LTPage page = LTPage::create(1, {0, 0, 612, 792}, 0);
  page.add(item);
  out.clear();
  conv.receive_layout(std::move(page));
  return out;
}

TEST(HTMLConverter, CharsInNormalMode) {
  struct Case {
    const char* font;
    double size, scale, fontscale;
    const char* expected;
  };
  const Case cases[] = {
      {"ABCDEF+Helvetica-Bold", 10.9, 1, 1,
       "<span style=\"font-family: Helvetica-Bold; font-size:10px\">a&lt;</span>"},
      {"Helvetica", 10.9, 2, 1, "<span style=\"font-family: Helvetica; font-size:21px\">a&lt;</span>"},
      {"A+B+Times", 10, 1, 1.5, "<span style=\"font-family: Times; font-size:15px\">a&lt;</span>"},
      // The family comes from the PDF and is escaped inside the attribute.
      {"F\"><x>", 8, 1, 1,
       "<span style=\"font-family: F&quot;&gt;&lt;x&gt;; font-size:8px\">a&lt;</span>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_of(LTItem(sample_char("a<", {10, 10, 20, 20}, c.font, c.size)), "normal",
                      c.scale, c.fontscale),
              c.expected)
        << c.font;
  }
  // A NUL inside the name is dropped before the family is taken.
  const std::string nul_font("Sym\0bol", 7);
  // nul_font is built with its length, 7, because a plain literal would end at the NUL and leave
  // just Sym.
  EXPECT_EQ(html_of(LTItem(sample_char("a", {0, 0, 1, 1}, nul_font, 10))),
            "<span style=\"font-family: Symbol; font-size:10px\">a</span>");
}

// The box made with 4 is labelled 5 in both modes: the label hangs on the textbox text colour, not
// on the mode. In exact mode the character is placed by its box, 842 - 32 = 810, with its border
// and text coloured from the maps, and nothing but the label appears for the box. In normal mode
// the box becomes a div with its text and the character an unplaced span.
TEST(HTMLConverter, LayoutModes) {
  LTPage page = LTPage::create(1, {0, 0, 612, 792}, 0);
  page.add(TextBoxType(test::sample_vbox(4)));
  page.add(sample_char("c", {10, 20, 16, 32}, "F", 12));
  const std::string exact_out =
      "<span style=\"position:absolute; color:blue; left:500px; top:230px; "
      "font-size:20px;\">5</span>\n"
      "<span style=\"position:absolute; border: cyan 1px solid; left:10px; top:810px; "
      "width:6px; height:12px;\"></span>\n"
      "<span style=\"position:absolute; color:black; left:10px; top:810px; "
      "font-size:12px;\">c</span>\n";
  const std::string normal_out =
      "<span style=\"position:absolute; color:blue; left:500px; top:230px; "
      "font-size:20px;\">5</span>\n"
      "<div style=\"position:absolute; border: textbox 1px solid; writing-mode:tb-rl; "
      "left:500px; top:230px; width:6px; height:12px;\">V\n</div>"
      "<span style=\"font-family: F; font-size:12px\">c</span>";
  struct Case {
    const char* mode;
    const std::string* expected;
  };
  // The mode name is matched with its case: Exact and the empty string both give normal output.
  const Case cases[] = {
      {"exact", &exact_out}, {"normal", &normal_out}, {"Exact", &normal_out}, {"", &normal_out}};
  for (const Case& c : cases) {
    std::string out;
    HTMLConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
    conv.set_layoutmode(c.mode);
    conv.set_showpageno(false);
    conv.set_rect_colors({{"char", "cyan"}});  // no "page", "textbox": no such borders
    conv.set_text_colors({{"char", "black"}, {"textbox", "blue"}});
    out.clear();
    // Passed without a move, because the loop draws the same page four times.
    conv.receive_layout(page);
    EXPECT_EQ(out, *c.expected) << c.mode;
  }
}

// A kind that is absent from a colour map loses that piece of markup altogether and does not fall
// back to a default colour. In exact mode this takes the text of the boxes with it.
TEST(HTMLConverter, MissingColoursWriteNothing) {
  std::string out;
  HTMLConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
  conv.set_layoutmode("exact");
  conv.set_rect_colors({});
  conv.set_text_colors({});
  conv.set_showpageno(false);
  LTPage page = test::sample_page_one();
  out.clear();
  conv.receive_layout(std::move(page));
  // What remains: the annotation, the image and the figure div with its
  // content (a char in exact mode, which is drawn only through the maps).
  EXPECT_EQ(out,
            " <img src=\"Im1\" border=\"1\" style=\"position:absolute; left:300px; top:491px;\" "
            "width=\"100\" height=\"50\" />\n"
            "<div style=\"position:absolute; border: figure 1px solid; writing-mode:lr-tb; "
            "left:50px; top:342px; width:100px; height:100px;\"></div>");
}

// NaN is written as 0 and values beyond int32 stop at its ends; converting such a double straight
// to int is undefined in C++. The wide image runs from -1e20 to 1e20, so its left edge and its
// width of 2e20 are both clamped, while its top is still 842 - 10 = 832. The quote in the first
// name is escaped because the name sits inside an attribute.
TEST(HTMLConverter, OddCoordinates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    LTItem item;
    const char* expected;
  };
  const Case cases[] = {
      {LTItem(LTImage::create("a\"b", {nan, 0, 10, nan}, {}, false, 8, {})),
       "<img src=\"a&quot;b\" border=\"1\" style=\"position:absolute; left:0px; top:0px;\" "
       "width=\"0\" height=\"0\" />\n"},
      {LTItem(LTImage::create("big", {-1e20, 0, 1e20, 10}, {}, false, 8, {})),
       "<img src=\"big\" border=\"1\" style=\"position:absolute; left:-2147483648px; "
       "top:832px;\" width=\"2147483647\" height=\"10\" />\n"},
      {LTItem(sample_char("n", {0, 0, 1, 1}, "F", nan)),
       "<span style=\"font-family: F; font-size:0px\">n</span>"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_of(c.item), c.expected);
}

TEST(HTMLConverter, FailingSinkDoesNotStopTheConversion) {
  // The counters live in the test and the sink gets pointers to them, because the sink itself is
  // handed over to the converter.
  int attempts = 0, flushes = 0;
  auto conv = HTMLConverter<test::FailingSink>::with_debug(
      test::FailingSink{&attempts, &flushes}, "utf-8", 1, std::nullopt, 1);
  conv.receive_layout(test::sample_page_one());
  conv.receive_layout(test::sample_page_two());
  conv.close();
  // So many attempts show that writing went on after the first failure.
  EXPECT_GT(attempts, 30);
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(conv.pageno, 3);
  // Start offset, page one, margin, page two, margin: 1784. Page state has to advance whether or
  // not the writes succeed.
  EXPECT_EQ(conv.yoffset, 50 + 792 + 50 + 842 + 50);
}

// A call per level would run out of stack at this depth, so groups and figures both have to be
// walked without recursion.
TEST(HTMLConverter, DeepNestingDoesNotRecurse) {
  constexpr int kDepth = 100000;
  std::string out;
  auto conv = HTMLConverter<BufferSink>::with_debug(BufferSink(out), "", 1, std::nullopt, 1);
  conv.set_showpageno(false);
  LTPage page = LTPage::create(1, {0, 0, 1, 1}, 0);
  // groups is an optional and gets a vector first, since push_back through an empty optional is
  // undefined.
  page.container.groups = std::vector<LTTextGroup>{};
  page.container.groups->push_back(test::nested_group(kDepth));
  out.clear();
  conv.receive_layout(std::move(page));
  size_t borders = 0;
  for (size_t p = out.find("border: red"); p != std::string::npos;
       p = out.find("border: red", p + 1))
    ++borders;
  EXPECT_EQ(borders, kDepth + 1u);

  LTItem fig = Owned<LTFigure>(test::nested_figure(kDepth));
  out.clear();
  // Rendered with no page around it, so out holds the markup of the figures alone and the closing
  // tags can be counted.
  conv.render_item(fig);
  EXPECT_NE(out.find("font-size:1px\">d</span></div></div>"), std::string::npos);
  size_t closes = 0;
  for (size_t p = out.find("</div>"); p != std::string::npos; p = out.find("</div>", p + 1))
    ++closes;
  EXPECT_EQ(closes, kDepth + 1u);
  test::dismantle(*std::get<Owned<LTFigure>>(fig));
}

}  // namespace
}  // namespace vostrel
