/*
 * Pins the exact text XMLConverter writes for hand-built pages and items, and the order
 * textline_visual_order gives to the elements of a line. In most tests a BufferSink writes into a
 * local string: constructing the converter emits the header, receive_layout adds a page, close
 * adds the footer, and the string is compared with a literal. Tests of a single item go through
 * xml_of, which drops the header and calls render_item directly. The last tests cover a page sent
 * after close, a sink that fails, and nesting too deep for a recursive writer.
 */
#include "converter/xml/xml_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "converter/text/buffer_sink.h"
#include "converter/xml/textline_visual_order.h"
#include "sample_pages.h"
#include "support/test_sinks.h"

namespace vostrel {
namespace {

using test::sample_char;
using test::sample_line;

// Holds for the codec "utf-8" only; with an empty codec the encoding attribute is left out, as
// DeclarationAndPageFrame shows.
constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<pages>\n";

// What one item writes, without the document header.
std::string xml_of(const LTItem& item, bool stripcontrol = false) {
  // Declared before the converter, here and in the tests, because the sink keeps writing into this
  // string and locals are destroyed in reverse order.
  std::string out;
  auto conv =
      XMLConverter<BufferSink>::with_options(BufferSink(out), "", 1, std::nullopt, stripcontrol);
  // The constructor has already written the declaration and the opening pages tag, so they are
  // cleared here. close is not called, so no footer follows the item.
  out.clear();
  conv.render_item(item);
  return out;
}

TEST(XMLConverter, TwoPagesOfEveryItemKind) {
  std::string out;
  XMLConverter<BufferSink> conv(BufferSink(out), "utf-8", 1, LAParams{});
  conv.receive_layout(test::sample_page_one());
  conv.receive_layout(test::sample_page_two());
  conv.close();
  // Details worth keeping: an annotation is a text element without attributes, and size comes from
  // the character's own field rather than its box (the V is 12 units high but has size 9.960).
  // Inside layout, a textbox is repeated as an empty tag with only id and bbox, so the vertical
  // box loses its wmode there. Page two has no layout block.
  const std::string expected = std::string(kHeader) +
      "<page id=\"1\" bbox=\"0.000,0.000,612.000,792.000\" rotate=\"0\">\n"
      "<textbox id=\"0\" bbox=\"100.000,686.000,118.000,712.000\">\n"
      "<textline bbox=\"100.000,700.000,118.000,712.000\">\n"
      "<text font=\"ABCDEF+Times-Bold\" bbox=\"100.000,700.000,106.000,712.000\" size=\"12.000\">H</text>\n"
      "<text font=\"ABCDEF+Times-Bold\" bbox=\"106.000,700.000,112.000,712.000\" size=\"12.000\">i</text>\n"
      "<text> </text>\n"
      "<text font=\"ABCDEF+Times-Bold\" bbox=\"112.000,700.000,118.000,712.000\" size=\"12.000\">&amp;</text>\n"
      "<text>\n</text>\n"
      "</textline>\n"
      "<textline bbox=\"100.000,686.000,112.000,698.000\">\n"
      "<text font=\"Times-Roman\" bbox=\"100.000,686.000,106.000,698.000\" size=\"12.000\">o</text>\n"
      "<text font=\"Times-Roman\" bbox=\"106.000,686.000,112.000,698.000\" size=\"12.000\">k</text>\n"
      "<text>\n</text>\n"
      "</textline>\n"
      "</textbox>\n"
      "<textbox id=\"1\" bbox=\"500.000,600.000,506.000,612.000\" wmode=\"vertical\">\n"
      "<textline bbox=\"500.000,600.000,506.000,612.000\">\n"
      "<text font=\"Gothic\" bbox=\"500.000,600.000,506.000,612.000\" size=\"9.960\">V</text>\n"
      "<text>\n</text>\n"
      "</textline>\n"
      "</textbox>\n"
      "<textline bbox=\"20.000,100.000,32.000,112.000\">\n"
      "<text font=\"Courier\" bbox=\"20.000,100.000,26.000,112.000\" size=\"10.000\">x</text>\n"
      "<text font=\"Courier\" bbox=\"26.000,100.000,32.000,112.000\" size=\"10.000\">y</text>\n"
      "<text>\n</text>\n"
      "</textline>\n"
      "<text font=\"XYZABC+Helvetica\" bbox=\"40.000,50.000,47.500,60.900\" size=\"10.900\">Q</text>\n"
      "<text> </text>\n"
      "<line linewidth=\"1\" bbox=\"10.000,10.000,200.000,10.000\" />\n"
      "<rect linewidth=\"2\" bbox=\"10.000,20.000,60.000,70.000\" />\n"
      "<curve linewidth=\"0\" bbox=\"0.000,0.000,10.000,10.000\" "
      "pts=\"0.000,0.000,5.000,10.000,10.000,0.000\"/>\n"
      "<image width=\"100\" height=\"50\" />\n"
      "<figure name=\"Fm1\" bbox=\"50.000,400.000,150.000,500.000\">\n"
      "<text font=\"Courier\" bbox=\"60.000,410.000,65.000,418.000\" size=\"8.000\">f</text>\n"
      "</figure>\n"
      "<layout>\n"
      "<textgroup bbox=\"100.000,600.000,506.000,712.000\">\n"
      "<textbox id=\"0\" bbox=\"100.000,686.000,118.000,712.000\" />\n"
      "<textgroup bbox=\"500.000,600.000,506.000,612.000\">\n"
      "<textbox id=\"1\" bbox=\"500.000,600.000,506.000,612.000\" />\n"
      "</textgroup>\n"
      "</textgroup>\n"
      "</layout>\n"
      "</page>\n"
      "<page id=\"2\" bbox=\"0.000,0.000,595.000,842.000\" rotate=\"90\">\n"
      "<textbox id=\"0\" bbox=\"30.000,800.000,48.000,812.000\">\n"
      "<textline bbox=\"30.000,800.000,48.000,812.000\">\n"
      "<text font=\"Times-Italic\" bbox=\"30.000,800.000,36.000,812.000\" size=\"12.000\">E</text>\n"
      "<text font=\"Times-Italic\" bbox=\"36.000,800.000,42.000,812.000\" size=\"12.000\">n</text>\n"
      "<text font=\"Times-Italic\" bbox=\"42.000,800.000,48.000,812.000\" size=\"12.000\">d</text>\n"
      "<text>\n</text>\n"
      "</textline>\n"
      "</textbox>\n"
      "<figure name=\"Fm2\" bbox=\"0.000,0.000,10.000,10.000\">\n"
      "<text font=\"Courier\" bbox=\"1.000,1.000,6.000,9.000\" size=\"8.000\">z</text>\n"
      "</figure>\n"
      "</page>\n"
      "</pages>\n";
  EXPECT_EQ(out, expected);
}

TEST(XMLConverter, DeclarationAndPageFrame) {
  struct Case {
    const char* codec;
    bool groups;
    const char* expected;
  };
  const Case cases[] = {
      {"", false,
       "<?xml version=\"1.0\" ?>\n<pages>\n"
       "<page id=\"7\" bbox=\"0.000,0.000,10.000,20.000\" rotate=\"0\">\n</page>\n</pages>\n"},
      // The codec only names the encoding: the bytes stay UTF-8.
      {"latin-1", true,
       "<?xml version=\"1.0\" encoding=\"latin-1\" ?>\n<pages>\n"
       "<page id=\"7\" bbox=\"0.000,0.000,10.000,20.000\" rotate=\"0\">\n"
       "<layout>\n</layout>\n</page>\n</pages>\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    XMLConverter<BufferSink> conv(BufferSink(out), c.codec, 1, std::nullopt);
    LTPage page = LTPage::create(7, {0, 0, 10, 20}, 0);
    // An engaged but empty list still gives an empty layout element, whereas an unset optional
    // gives none. The two cases differ in this as well as in the codec.
    if (c.groups) page.container.groups = std::vector<LTTextGroup>{};
    conv.receive_layout(std::move(page));
    conv.close();
    EXPECT_EQ(out, c.expected) << c.codec;
  }
}

TEST(XMLConverter, NumberForms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto rect = [](double lw) {
    return LTItem(LTRect::create(lw, {0, 0, 1, 1}, true, false, false, std::nullopt,
                                 std::nullopt));
  };
  // The box stays one unit square, so only the size attribute varies between these cases.
  auto sized = [](double size) { return LTItem(sample_char("a", {0, 0, 1, 1}, "F", size)); };
  struct Case {
    LTItem item;
    const char* expected;
  };
  // Line widths and image dimensions are written as integers: cut towards zero (3.9 gives 3, -3.9
  // gives -3), NaN as 0, and 1e12 held at the largest 32-bit int. Sizes and coordinates keep three
  // rounded decimals, so 9.9996 becomes 10.000, -0.0004 keeps its sign as -0.000, and NaN is
  // spelled out. The image width is x1 - x0 = -2.5 - 0.5 = -3, so a reversed box gives a negative
  // number, not an error.
  const Case cases[] = {
      {rect(nan), "<rect linewidth=\"0\" bbox=\"0.000,0.000,1.000,1.000\" />\n"},
      {rect(3.9), "<rect linewidth=\"3\" bbox=\"0.000,0.000,1.000,1.000\" />\n"},
      {rect(-3.9), "<rect linewidth=\"-3\" bbox=\"0.000,0.000,1.000,1.000\" />\n"},
      {rect(1e12), "<rect linewidth=\"2147483647\" bbox=\"0.000,0.000,1.000,1.000\" />\n"},
      {sized(9.9996),
       "<text font=\"F\" bbox=\"0.000,0.000,1.000,1.000\" size=\"10.000\">a</text>\n"},
      {sized(12), "<text font=\"F\" bbox=\"0.000,0.000,1.000,1.000\" size=\"12.000\">a</text>\n"},
      {sized(-0.0004),
       "<text font=\"F\" bbox=\"0.000,0.000,1.000,1.000\" size=\"-0.000\">a</text>\n"},
      {sized(nan), "<text font=\"F\" bbox=\"0.000,0.000,1.000,1.000\" size=\"NaN\">a</text>\n"},
      {LTItem(sample_char("a", {nan, 0, 1, 1}, "F", 1)),
       "<text font=\"F\" bbox=\"NaN,0.000,1.000,1.000\" size=\"1.000\">a</text>\n"},
      {LTItem(LTImage::create("I", {0.5, 0, -2.5, 1e12}, {}, false, 8, {})),
       "<image width=\"-3\" height=\"2147483647\" />\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_of(c.item), c.expected);

  // Rotation belongs to the page tag, so it needs receive_layout rather than xml_of. It is
  // truncated like a line width, -270.7 giving -270, and a negative page id is kept.
  std::string out;
  XMLConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
  out.clear();
  conv.receive_layout(LTPage::create(-5, {0, 0, 1, 1}, 90.0));
  conv.receive_layout(LTPage::create(1, {0, 0, 1, 1}, -270.7));
  EXPECT_EQ(out,
            "<page id=\"-5\" bbox=\"0.000,0.000,1.000,1.000\" rotate=\"90\">\n</page>\n"
            "<page id=\"1\" bbox=\"0.000,0.000,1.000,1.000\" rotate=\"-270\">\n</page>\n");
}

TEST(XMLConverter, TextIsEscapedAndControlCharactersStrippedOnRequest) {
  // Mixes characters that must be escaped with control characters. Stripping removes 0x07 and 0x1F
  // but leaves tab, line feed and carriage return.
  const std::string text = "a\x07\t<b>\n\x1f'\"\r";
  struct Case {
    bool strip;
    std::string expected_text;
  };
  const Case cases[] = {
      {false, "a\x07\t&lt;b&gt;\n\x1f&#x27;&quot;\r"},
      {true, "a\t&lt;b&gt;\n&#x27;&quot;\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xml_of(LTItem(LTAnno::create(text)), c.strip),
              "<text>" + c.expected_text + "</text>\n");
    // The same text must come out alike from a character and from an annotation; the ampersand in
    // the font name checks that attributes are escaped too.
    EXPECT_EQ(xml_of(LTItem(sample_char(text, {0, 0, 1, 1}, "A&B", 1)), c.strip),
              "<text font=\"A&amp;B\" bbox=\"0.000,0.000,1.000,1.000\" size=\"1.000\">" +
                  c.expected_text + "</text>\n");
  }
  // The setter changes what is written afterwards.
  std::string out;
  XMLConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
  out.clear();
  // write_text puts out bare text with no surrounding element. The first 0x01 is written before
  // the setter runs and stays; the second is dropped.
  conv.write_text("x\x01");
  conv.set_stripcontrol(true);
  conv.write_text("y\x01");
  EXPECT_EQ(out, "x\x01y");
}

TEST(XMLConverter, NamesFromThePdfAreEscaped) {
  LTFigure fig = LTFigure::create("a\"b<c", {0, 0, 1, 1}, kIdentityMatrix);
  // An unescaped quote in this font name would close the attribute, and the rest would be read as
  // markup.
  fig.add(sample_char("x", {0, 0, 1, 1}, "F\"><x>", 1));
  EXPECT_EQ(xml_of(LTItem(Owned<LTFigure>(std::move(fig)))),
            "<figure name=\"a&quot;b&lt;c\" bbox=\"0.000,0.000,1.000,1.000\">\n"
            "<text font=\"F&quot;&gt;&lt;x&gt;\" bbox=\"0.000,0.000,1.000,1.000\" "
            "size=\"1.000\">x</text>\n"
            "</figure>\n");
}

TEST(XMLConverter, PresentationFormsAreNormalised) {
  // ARABIC LETTER ALEF ISOLATED FORM (U+FE8D) becomes ALEF (U+0627).
  EXPECT_EQ(xml_of(LTItem(LTAnno::create("\xEF\xBA\x8D"))), "<text>\xD8\xA7</text>\n");
}

// The texts of a line's elements in the order the writer puts them.
std::vector<std::string> ordered_texts(const std::vector<std::string>& pieces) {
  std::vector<TextLineElement> elements;
  double x = 0;
  for (const auto& p : pieces) {
    // Spaces, line feeds and empty pieces become annotations, which have no box, so x advances
    // only for real characters and these sit side by side, one unit wide each.
    if (p == " " || p == "\n" || p.empty()) {
      elements.emplace_back(LTAnno::create(p));
    } else {
      elements.emplace_back(Owned<LTChar>(sample_char(p, {x, 0, x + 1, 1}, "F", 1)));
      x += 1;
    }
  }
  std::vector<std::string> out;
  for (size_t i : textline_visual_order(elements)) out.emplace_back(element_text(elements[i]));
  return out;
}

TEST(XMLConverter, VisualOrderOfLineElements) {
  // Hebrew letters alef, bet, gimel, shin, lamed, vav, final mem.
  const std::string A = "\xD7\x90", B = "\xD7\x91", G = "\xD7\x92";
  // Each constant is one character of two UTF-8 bytes, so SH + L below makes a single element
  // holding two characters.
  const std::string SH = "\xD7\xA9", L = "\xD7\x9C", V = "\xD7\x95", M = "\xD7\x9D";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> expected;
  };
  // With one character per element, only the Hebrew run turns round: a, space, alef, bet, gimel
  // shows as a, space, gimel, bet, alef. Elements of several characters cannot be matched one by
  // one. For shin-lamed, vav-mem the visual text is the whole line reversed, so the elements swap
  // places while each keeps its own text. In "ab", space, alef, bet only the tail is reversed, so
  // the stored order stands.
  const Case cases[] = {
      {"left to right stays", {"a", "b", " ", "c", "\n"}, {"a", "b", " ", "c", "\n"}},
      {"only line feeds", {"\n", "\n", "\n"}, {"\n", "\n", "\n"}},
      {"empty line", {}, {}},
      {"right to left reversed, tail kept last", {SH, L, V, M, "\n", "\n"},
       {M, V, L, SH, "\n", "\n"}},
      {"mixed run", {"a", " ", A, B, G}, {"a", " ", G, B, A}},
      // A two-character element: the body reverses as a whole when the
      // visual text is the exact reversal of the line text.
      {"ligature in a reversed line", {SH + L, V + M}, {V + M, SH + L}},
      // ... and stays in stored order when it is not.
      {"ligature in a mixed line", {"ab", " ", A, B}, {"ab", " ", A, B}},
      // An empty annotation stops the character mapping; the line text is still
      // reversed as a whole.
      {"empty element", {A, "", B}, {B, "", A}},
  };
  for (const Case& c : cases) EXPECT_EQ(ordered_texts(c.pieces), c.expected) << c.name;
}

TEST(XMLConverter, RepeatedCharactersAreTakenInStoredOrder) {
  // alef bet alef gimel shows as gimel alef bet alef. Each alef of the visual
  // text takes the next alef stored, so the chars come out as the stored
  // 4th, 1st, 2nd and 3rd (a plain reversal would give 4th, 3rd, 2nd, 1st).
  const std::string A = "\xD7\x90", B = "\xD7\x91", G = "\xD7\x92";
  auto line = sample_line<LTTextLineHorizontal>({A, B, A, G, "\n"}, 0, 0, "F", 1);
  const std::string out = xml_of(LTItem(TextLineType(std::move(line))));
  std::vector<size_t> at;
  // The two alefs have the same text, so only x0 tells which one was taken: stored characters 1 to
  // 4 start at 0, 6, 12 and 18. Starting the search key at the font name keeps the textline's own
  // bbox from matching.
  for (const char* x0 : {"18.000", "0.000", "6.000", "12.000"})
    at.push_back(out.find(std::string("F\" bbox=\"") + x0 + ","));
  // Checking the last position is enough: npos is the largest size_t, so an earlier miss fails one
  // of the comparisons below.
  ASSERT_NE(at[3], std::string::npos);
  EXPECT_LT(at[0], at[1]);
  EXPECT_LT(at[1], at[2]);
  EXPECT_LT(at[2], at[3]);
  EXPECT_LT(at[3], out.find("<text>\n</text>\n</textline>\n"));
}

TEST(XMLConverter, PageAfterCloseFollowsTheFooter) {
  std::string out;
  XMLConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
  conv.close();
  conv.receive_layout(LTPage::create(1, {0, 0, 1, 1}, 0));
  // close does not seal the converter: a later page is still written, and no second footer follows
  // it. Cutting at the footer leaves the header out of the comparison.
  EXPECT_EQ(out.substr(out.find("</pages>")),
            "</pages>\n<page id=\"1\" bbox=\"0.000,0.000,1.000,1.000\" rotate=\"0\">\n</page>\n");
}

TEST(XMLConverter, FailingSinkDoesNotStopTheConversion) {
  int attempts = 0, flushes = 0;
  // The counters are passed as pointers because the converter takes the sink itself, and the test
  // must read them afterwards.
  XMLConverter<test::FailingSink> conv(test::FailingSink{&attempts, &flushes}, "utf-8", 1,
                                       std::nullopt);
  conv.receive_layout(test::sample_page_one());
  conv.close();
  // A loose lower bound, as the number of writes per page is not fixed. It only shows that the
  // converter went on long after the first write.
  EXPECT_GT(attempts, 40);
  EXPECT_EQ(flushes, 1);
}

TEST(XMLConverter, DeepNestingDoesNotRecurse) {
  constexpr int kDepth = 100000;
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  // Group trees are destroyed flat, so the page can go through receive_layout.
  LTPage page = LTPage::create(1, {0, 0, 1, 1}, 0);
  // The optional must be engaged before push_back can go through it.
  page.container.groups = std::vector<LTTextGroup>{};
  page.container.groups->push_back(test::nested_group(kDepth));
  std::string out;
  XMLConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
  conv.receive_layout(std::move(page));
  // The trailing space in the search text limits the match to opening tags with attributes. The
  // helper nests kDepth levels around one innermost group, hence the extra one.
  EXPECT_EQ(count(out, "<textgroup "), kDepth + 1u);
  EXPECT_EQ(count(out, "</textgroup>"), kDepth + 1u);

  LTItem fig = Owned<LTFigure>(test::nested_figure(kDepth));
  const std::string figs = xml_of(fig);
  EXPECT_EQ(count(figs, "<figure "), kDepth + 1u);
  EXPECT_EQ(count(figs, "</figure>"), kDepth + 1u);
  EXPECT_NE(figs.find(">d</text>\n</figure>\n</figure>\n"), std::string::npos);
  // xml_of only borrows the figure, so the whole nesting is still alive here and is taken apart
  // before the destructor of fig runs. The checks above are EXPECT rather than ASSERT, so a
  // failing one still reaches this call.
  test::dismantle(*std::get<Owned<LTFigure>>(fig));
}

}  // namespace
}  // namespace vostrel
