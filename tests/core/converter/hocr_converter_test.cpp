/*
 * Pins down the exact hOCR markup for sample pages and for small hand-made ones. Expected output
 * is assembled from header(), word() and kFooter, while words_of() cuts off the page wrapper so
 * that words can be compared alone. A word is state kept between items: chars open or extend it,
 * and a change of font, size or bottom edge, white space, an annotation, the end of the page or
 * close() writes it. The constructor already emits the header, so tests interested in later output
 * clear the string first.
 */
#include "converter/html/hocr_converter.h"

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

// The charset argument is a whole attribute with its leading space, or empty. The meta line does
// not vary with it.
std::string header(const std::string& charset) {
  return "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en'" + charset +
         ">\n"
         "<head>\n"
         "<title></title>\n"
         "<meta http-equiv='Content-Type' content='text/html;charset=utf-8' />\n"
         "<meta name='ocr-system' content='vostrel' />\n"
         "  <meta name='ocr-capabilities' content='ocr_page ocr_block ocr_line ocrx_word'/>\n"
         "</head>\n"
         "<body>\n";
}

constexpr char kFooter[] =
    "<!-- comment in the following line to debug -->\n"
    "<!--script src='https://unpkg.com/hocrjs'></script--></body></html>\n";

// Style is either empty or ends in "; ", since it is placed straight before the closing quote.
// Text must be given as it appears in the output, already escaped. The box is given in output
// coordinates, measured down from the top of the page.
std::string word(const std::string& font, const std::string& size, const std::string& style,
                 const std::string& bbox, const std::string& text) {
  return "<span style='font:\"" + font + "\"; font-size:" + size + "; " + style +
         "' class='ocrx_word' title='bbox " + bbox + "; x_font " + font + "; x_fsize " + size +
         "'>" + text + "</span>";
}

TEST(HOCRConverter, TwoPagesOfEveryItemKind) {
  std::string out;
  HOCRConverter<BufferSink> conv(BufferSink(out), "utf-8", 1, std::nullopt);
  conv.receive_layout(test::sample_page_one());
  conv.receive_layout(test::sample_page_two());
  conv.close();
  // Style strings keep their trailing space, which the converter writes too.
  const std::string bold = "font-weight: bold; ";
  const std::string expected = header(" charset='utf-8'") +
      "<div class='ocr_page' id='1' title='bbox 0 0 612 792'>\n"
      "<div class='ocr_block' id='0' title='bbox 100 80 118 106'>\n"
      "<span class='ocr_line' title='bbox 100 80 118 92'>" +
      word("ABCDEF+Times-Bold", "12", bold, "100 80 112 92", "Hi") + " " +
      word("ABCDEF+Times-Bold", "12", bold, "112 80 118 92", "&amp;") + "\n</span>\n"
      "<span class='ocr_line' title='bbox 100 94 112 106'>" +
      word("Times-Roman", "12", "", "100 94 112 106", "ok") + "\n</span>\n"
      "</div>\n"
      "<div class='ocr_block' id='1' title='bbox 500 180 506 192'>\n"
      "<span class='ocr_line' title='bbox 500 180 506 192'>" +
      word("Gothic", "9.96", "", "500 180 506 192", "V") + "\n</span>\n"
      "</div>\n"
      "<span class='ocr_line' title='bbox 20 680 32 692'>" +
      word("Courier", "10", "", "20 680 32 692", "xy") + "\n</span>\n" +
      word("XYZABC+Helvetica", "10.9", "", "40 731 47 742", "Q") + " " +
      // The figure's char is still a word at the page's end: written inside
      // the page, with its coordinates.
      word("Courier", "8", "", "60 374 65 382", "f") +
      "</div>\n"
      "<div class='ocr_page' id='2' title='bbox 0 0 595 842'>\n"
      "<div class='ocr_block' id='0' title='bbox 30 30 48 42'>\n"
      "<span class='ocr_line' title='bbox 30 30 48 42'>" +
      word("Times-Italic", "12", "font-style: italic; ", "30 30 48 42", "End") +
      "\n</span>\n"
      "</div>\n" +
      word("Courier", "8", "", "1 833 6 841", "z") + "</div>\n" + kFooter;
  EXPECT_EQ(out, expected);
  // Counting starts at 1 and each received page adds one. The page id in the markup follows this
  // counter, while the block ids come from the boxes and are 0 again on the second page.
  EXPECT_EQ(conv.pageno, 3);
}

TEST(HOCRConverter, HeaderWithAndWithoutCodec) {
  struct Case {
    const char* codec;
    std::string charset;
  };
  // An empty codec leaves the attribute out altogether.
  const Case cases[] = {{"", ""}, {"latin-1", " charset='latin-1'"}};
  for (const Case& c : cases) {
    std::string out;
    HOCRConverter<BufferSink> conv(BufferSink(out), c.codec, 1, std::nullopt);
    conv.close();
    EXPECT_EQ(out, header(c.charset) + kFooter) << c.codec;
  }
}

// The words written for chars handed in one after another on a page of
// height 792, then a closing "\n" annotation.
std::string words_of(const std::vector<LTChar>& chars, bool stripcontrol = false) {
  std::string out;
  auto conv = HOCRConverter<BufferSink>::with_options(BufferSink(out), "", 1, std::nullopt,
                                                      stripcontrol);
  LTPage page = LTPage::create(1, {0, 0, 612, 792}, 0);
  for (const auto& c : chars) page.add(c);
  // The annotation ends the pending word and supplies the newline with which the expected page end
  // begins.
  page.add(LTAnno::create("\n"));
  // Drops the header, so that the output starts at the page's div.
  out.clear();
  conv.receive_layout(std::move(page));
  const std::string start = "<div class='ocr_page' id='1' title='bbox 0 0 612 792'>\n";
  const std::string end = "\n</div>\n";
  EXPECT_EQ(out.substr(0, start.size()), start);
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  return out.substr(start.size(), out.size() - start.size() - end.size());
}

TEST(HOCRConverter, WordGrouping) {
  // The two boxes touch at x = 16. On a page 792 high, bottom 700 and top 712 become 92 and 80, so
  // both chars together give "10 80 22 92".
  const Box4 a = {10, 700, 16, 712};
  const Box4 b = {16, 700, 22, 712};
  // Moves bottom and top together, so the height stays the same and only the position can cause a
  // break.
  auto moved = [](Box4 box, double dy) {
    box[1] += dy;
    box[3] += dy;
    return box;
  };
  struct Case {
    const char* name;
    std::vector<LTChar> chars;
    std::string expected;
  };
  // The pairs 0.0005 and 0.002 lie on either side of the tolerance for the bottom edge. Raised by
  // 0.002, the top becomes 792 - 712.002 = 79.998, written as 79, so coordinates are cut down, not
  // rounded. Raised by 0.0005, the second char would also reach 79, yet the word says 80: it keeps
  // the top of its first char. A NaN size fails every comparison with the tolerance and so cannot
  // break a word. In the last case the two Hebrew letters swap places and the trailing no-break
  // space is trimmed.
  const Case cases[] = {
      {"one word",
       {sample_char("H", a, "F", 12), sample_char("i", b, "F", 12)},
       word("F", "12", "", "10 80 22 92", "Hi")},
      {"bottom 0.0005 higher continues",
       {sample_char("H", a, "F", 12), sample_char("i", moved(b, 0.0005), "F", 12)},
       word("F", "12", "", "10 80 22 92", "Hi")},
      {"bottom 0.002 higher breaks",
       {sample_char("H", a, "F", 12), sample_char("i", moved(b, 0.002), "F", 12)},
       word("F", "12", "", "10 80 16 92", "H") + word("F", "12", "", "16 79 22 91", "i")},
      {"size change breaks",
       {sample_char("H", a, "F", 12), sample_char("i", b, "F", 12.002)},
       word("F", "12", "", "10 80 16 92", "H") + word("F", "12.002", "", "16 80 22 92", "i")},
      {"NaN size never breaks",
       {sample_char("H", a, "F", std::numeric_limits<double>::quiet_NaN()),
        sample_char("i", b, "F", 12)},
       word("F", "NaN", "", "10 80 22 92", "Hi")},
      {"font change breaks and styles",
       {sample_char("H", a, "ABCDEF+Times-Roman", 12),
        sample_char("i", b, "ABCDEF+Times-Bold", 12)},
       word("ABCDEF+Times-Roman", "12", "", "10 80 16 92", "H") +
           word("ABCDEF+Times-Bold", "12", "font-weight: bold; ", "16 80 22 92", "i")},
      {"bold italic",
       {sample_char("x", a, "Foo-BoldItalic", 9.96)},
       word("Foo-BoldItalic", "9.96", "font-style: italic; font-weight: bold; ", "10 80 16 92",
            "x")},
      {"substring tests are case-sensitive",
       {sample_char("x", a, "bolditalic", 12)},
       word("bolditalic", "12", "", "10 80 16 92", "x")},
      {"space inside a word ends it and is written raw",
       {sample_char("a", a, "F", 12), sample_char(" ", b, "F", 12),
        sample_char("b", {22, 700, 28, 712}, "F", 12)},
       word("F", "12", "", "10 80 16 92", "a") + " " + word("F", "12", "", "22 80 28 92", "b")},
      {"a leading space starts a word of no text",
       {sample_char(" ", a, "F", 12), sample_char(" ", b, "F", 12)},
       word("F", "12", "", "10 80 16 92", "") + " "},
      {"word text is trimmed, escaped and reordered",
       {sample_char("<", a, "F", 12), sample_char("a", b, "F", 12),
        sample_char("\xD7\x90", {22, 700, 28, 712}, "F", 12),
        sample_char("\xD7\x91\xC2\xA0", {28, 700, 34, 712}, "F", 12)},
       word("F", "12", "", "10 80 34 92", "&lt;a\xD7\x91\xD7\x90")},
  };
  for (const Case& c : cases) EXPECT_EQ(words_of(c.chars), c.expected) << c.name;
}

TEST(HOCRConverter, ControlCharactersAreStrippedOnRequest) {
  struct Case {
    bool strip;
    std::string expected;
  };
  // A control char joins the word; a vertical tab is white space, ends the
  // word and is written raw, as the annotation is.
  const Case cases[] = {
      {false, word("F", "12", "", "10 80 22 92", "a\x01") + "\x0b" + "\x01\n"},
      {true, word("F", "12", "", "10 80 22 92", "a") + "\n"},
  };
  // Stripping affects the text but not the geometry: the word box reaches x = 22 in both cases,
  // because the control char at 16 to 22 was added to the word before its text was filtered.
  for (const Case& c : cases) {
    std::string out;
    auto conv =
        HOCRConverter<BufferSink>::with_options(BufferSink(out), "", 1, std::nullopt, c.strip);
    LTPage page = LTPage::create(1, {0, 0, 612, 792}, 0);
    page.add(sample_char("a", {10, 700, 16, 712}, "F", 12));
    page.add(sample_char("\x01", {16, 700, 22, 712}, "F", 12));
    page.add(sample_char("\x0b", {22, 700, 28, 712}, "F", 12));
    page.add(LTAnno::create("\x01\n"));
    // The header was written on construction; what is compared starts with the page.
    out.clear();
    conv.receive_layout(std::move(page));
    const std::string start = "<div class='ocr_page' id='1' title='bbox 0 0 612 792'>\n";
    EXPECT_EQ(out, start + c.expected + "</div>\n") << c.strip;
  }
}

TEST(HOCRConverter, PendingWordAtCloseAndAcrossCalls) {
  std::string out;
  HOCRConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
  out.clear();
  // A char handed in alone stays pending until close, which writes it
  // before the footer.
  conv.render_item(LTItem(sample_char("w", {1, 2, 3, 4}, "F", 12)));
  // Nothing may be written yet, as the next char could still extend the word and widen its box.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(conv.within_chars);
  conv.close();
  // No page has been received, so the page height is still 0 and the flip only negates: top 4
  // gives -4 and bottom 2 gives -2.
  EXPECT_EQ(out, word("F", "12", "", "1 -4 3 -2", "w") + kFooter);
  EXPECT_FALSE(conv.within_chars);
}

TEST(HOCRConverter, BlockIdIsTheIndexAsStored) {
  // The negative value shows that the index is printed with its sign, not clamped or replaced.
  for (int32_t index : {0, 5, -1}) {
    std::string out;
    HOCRConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
    out.clear();
    conv.render_item(LTItem(TextBoxType(test::sample_vbox(index))));
    // Only the opening tag is compared, up to the first newline. As no page was received, the box
    // from 600 to 612 appears as -612 to -600.
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "<div class='ocr_block' id='" + std::to_string(index) +
                  "' title='bbox 500 -612 506 -600'>");
  }
}

TEST(HOCRConverter, FailingSinkDoesNotStopTheConversion) {
  // The counters live outside the sink, which is handed over to the converter, so the totals can
  // be read afterwards.
  int attempts = 0, flushes = 0;
  auto conv = HOCRConverter<test::FailingSink>::with_options(
      test::FailingSink{&attempts, &flushes}, "utf-8", 1, std::nullopt, true);
  conv.receive_layout(test::sample_page_one());
  conv.render_item(LTItem(sample_char("w", {1, 2, 3, 4}, "F", 12)));
  conv.close();
  // A count this high shows that writing goes on after the first failure.
  EXPECT_GT(attempts, 30);
  EXPECT_EQ(flushes, 1);
  // The state advances as it would with a working sink: the pending word is closed and the page
  // counter has moved from 1 to 2.
  EXPECT_FALSE(conv.within_chars);
  EXPECT_EQ(conv.pageno, 2);
}

TEST(HOCRConverter, DeepNestingDoesNotRecurse) {
  // Deep enough that one call frame per level would be likely to exhaust the stack.
  constexpr int kDepth = 100000;
  std::string out;
  HOCRConverter<BufferSink> conv(BufferSink(out), "", 1, std::nullopt);
  LTItem fig = Owned<LTFigure>(test::nested_figure(kDepth));
  out.clear();
  conv.render_item(fig);
  // The innermost char is still pending after the figure; the annotation forces it out and adds
  // the newline.
  conv.render_item(LTItem(LTAnno::create("\n")));
  // The nested figures add no markup of their own, so a single word is the whole output.
  EXPECT_EQ(out, word("Courier", "1", "", "0 -1 1 0", "d") + "\n");
  test::dismantle(*std::get<Owned<LTFigure>>(fig));
}

}  // namespace
}  // namespace vostrel
