/*
 * Builds layout trees by hand and checks what TextConverter writes for them, so no PDF is parsed
 * here. The small builders make glyphs, lines and empty pages; a test nests them into boxes or
 * figures, moves the page into receive_layout and ends with flush. Tests of the final text collect
 * it in a string, while others use sinks that record or refuse writes to show how the output is
 * split into pieces. The last test calls render_item directly, so its output has no page framing.
 */
#include "converter/text/text_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/text/buffer_sink.h"
#include "support/test_sinks.h"

namespace vostrel {
namespace {

LTChar make_char(const std::string& text, double x0, double y0) {
  return LTChar::builder({x0, y0, x0 + 5, y0 + 10}, text, "Helvetica", 10).build();
}

// Spaces and newlines go straight into elements as LTAnno and take no width; only glyphs advance
// x, by 5 each. The box is set last from the final x, so {"o", "k", "\n"} spans 10 to 20.
LTTextLineHorizontal make_line(const std::vector<std::string>& pieces, double y0) {
  auto line = LTTextLineHorizontal::create(0.1);
  double x = 10;
  for (const auto& p : pieces) {
    if (p == " " || p == "\n") {
      line.elements.emplace_back(std::in_place_type<LTAnno>, LTAnno{p});
    } else {
      line.add_element(Owned<LTChar>(make_char(p, x, y0)));
      x += 5;
    }
  }
  line.component = LTComponent::from_box({10, y0, x, y0 + 10});
  return line;
}

LTPage empty_page(int32_t pageid) { return LTPage::create(pageid, {0, 0, 612, 792}, 0); }

using test::FailingSink;
using test::RecordingSink;

// The sink writes into the local string through a reference, so the text is read only after flush.
std::string convert(std::vector<LTPage> pages, bool showpageno = false) {
  std::string out;
  TextConverter<BufferSink> conv(BufferSink(out), "utf-8", 1, std::nullopt, showpageno);
  for (auto& p : pages) conv.receive_layout(std::move(p));
  conv.flush();
  return out;
}

TEST(TextConverter, EmptyPageIsOnlyAFormFeed) {
  EXPECT_EQ(convert({empty_page(1)}), "\x0c");
  // The header shows the page's own id: the converter was started with page number 1, yet prints
  // 3.
  EXPECT_EQ(convert({empty_page(3)}, true), "Page 3\n\x0c");
  EXPECT_EQ(convert({empty_page(1), empty_page(2)}, true), "Page 1\n\x0cPage 2\n\x0c");
}

TEST(TextConverter, TextBoxTextThenNewlineThenFormFeed) {
  LTPage page = empty_page(1);
  auto box = LTTextBoxHorizontal::create();
  box.add(make_line({"H", "i", " ", "t", "h", "e", "r", "e", "\n"}, 700));
  box.add(make_line({"b", "y", "e", "\n"}, 680));
  page.add(TextBoxType(std::move(box)));
  // Each line brings its own newline, the box adds one more, and the form feed closes the page.
  EXPECT_EQ(convert({std::move(page)}), "Hi there\nbye\n\n\x0c");
}

// The rectangle writes nothing, the inner figure's y falls between x and z, and the bare line adds
// no newline, so B follows "ln" directly.
TEST(TextConverter, ItemsAreWrittenInPageOrderWithFiguresInPlace) {
  LTPage page = empty_page(2);
  page.add(make_char("A", 0, 0));
  page.add(LTRect::create(1, {0, 0, 50, 50}, true, false, false, std::nullopt, std::nullopt));
  LTFigure fig = LTFigure::create("Im1", {0, 0, 10, 10}, kIdentityMatrix);
  fig.add(make_char("x", 1, 1));
  LTFigure inner = LTFigure::create("Fm2", {0, 0, 10, 10}, kIdentityMatrix);
  inner.add(make_char("y", 2, 2));
  fig.add(Owned<LTFigure>(std::move(inner)));
  fig.add(LTAnno::create(" "));
  fig.add(make_char("z", 3, 3));
  page.add(Owned<LTFigure>(std::move(fig)));
  page.add(LTAnno::create("\n"));
  page.add(TextLineType(make_line({"l", "n"}, 100)));
  page.add(make_char("B", 0, 0));
  EXPECT_EQ(convert({std::move(page)}), "Axy z\nlnB\x0c");
}

TEST(TextConverter, OneWritePerPieceWithTheLineTextInDisplayOrder) {
  std::vector<std::string> writes;
  int flushes = 0;
  TextConverter<RecordingSink> conv(RecordingSink{&writes, &flushes}, "latin-1", 7, LAParams{},
                                    true);
  LTPage page = empty_page(4);
  auto box = LTTextBoxHorizontal::create();
  box.add(make_line({"o", "k", "\n"}, 10));
  page.add(TextBoxType(std::move(box)));
  // Hebrew "shalom" stored in logical order comes out in display order.
  page.add(TextLineType(make_line({"\xD7\xA9", "\xD7\x9C", "\xD7\x95", "\xD7\x9D"}, 50)));
  page.add(make_char("\xC3\xA9", 0, 0));  // written as UTF-8 whatever the codec says
  conv.receive_layout(std::move(page));
  conv.flush();
  const std::vector<std::string> expected = {
      "Page 4\n", "ok\n", "\n", "\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9", "\xC3\xA9", "\x0c"};
  EXPECT_EQ(writes, expected);
  // Ending a page does not flush; the one flush counted is the explicit call above.
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(conv.codec, "latin-1");
  EXPECT_EQ(conv.pageno, 7);
}

TEST(TextConverter, FailingSinkDoesNotStopTheConversion) {
  int attempts = 0;
  TextConverter<FailingSink> conv(FailingSink{&attempts}, "utf-8", 1, std::nullopt, false);
  LTPage page = empty_page(1);
  page.add(make_char("a", 0, 0));
  page.add(make_char("b", 0, 0));
  conv.receive_layout(std::move(page));
  conv.receive_layout(empty_page(2));
  conv.flush();
  EXPECT_EQ(attempts, 4);  // a, b, form feed, form feed
}

TEST(TextConverter, DeeplyNestedFiguresDoNotRecurse) {
  constexpr int kDepth = 100000;
  LTFigure fig = LTFigure::create("F", {0, 0, 1, 1}, kIdentityMatrix);
  fig.add(make_char("d", 0, 0));
  // Each round moves the nest so far into a new outer figure, leaving the glyph at the very
  // bottom.
  for (int i = 0; i < kDepth; ++i) {
    LTFigure outer = LTFigure::create("F", {0, 0, 1, 1}, kIdentityMatrix);
    outer.add(Owned<LTFigure>(std::move(fig)));
    fig = std::move(outer);
  }
  LTItem item = Owned<LTFigure>(std::move(fig));
  std::string out;
  TextConverter<BufferSink> conv(BufferSink(out), "utf-8", 1, std::nullopt, false);
  conv.render_item(item);
  EXPECT_EQ(out, "d");
  // Take the nest apart from the top, so the test itself does not recurse.
  std::unique_ptr<LTFigure> cur = std::get<Owned<LTFigure>>(item).release();
  while (cur && !cur->container.items.empty()) {
    auto* inner = std::get_if<Owned<LTFigure>>(&cur->container.items.front());
    // Detaching the child before cur is replaced means each figure is destroyed with an emptied
    // child slot. At the innermost figure the item is a glyph, so next is null and the loop ends.
    std::unique_ptr<LTFigure> next = inner ? inner->release() : nullptr;
    cur = std::move(next);
  }
}

}  // namespace
}  // namespace vostrel
