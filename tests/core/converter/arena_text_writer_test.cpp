// The text read straight from arena records must be the bytes the converter
// writes for the same page materialised and analysed in full.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arena/arena_page.h"
#include "arena/page_arena.h"
#include "converter/text/arena_text_writer.h"
#include "converter/text/buffer_sink.h"
#include "converter/text/text_converter.h"
#include "layout/arena/materialize.h"

namespace vostrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds arena records by hand. Strings, colours and item lists all come from the one context it
// refers to, so that context must outlive the maker and is also the one to use for reading the
// page.
class PageMaker {
 public:
  explicit PageMaker(ArenaContext& ctx) : ctx_(ctx) {}

  ArenaPage page() {
    ArenaPage p;
    p.pageid = 1;
    p.bbox = {0, 0, 612, 792};
    p.items = ArenaItemList(ctx_.bump());
    return p;
  }

  // Size and advance are derived from the box, so a degenerate box carries through: zero width
  // gives a zero advance, and a NaN corner gives a NaN size or advance.
  ArenaChar glyph(std::string_view text, double x0, double y0, double x1, double y1) {
    ArenaChar c;
    c.bbox = {x0, y0, x1, y1};
    c.text = ctx_.intern(text);
    c.fontname = ctx_.intern("F1");
    c.size = y1 - y0;
    c.adv = x1 - x0;
    c.ncolor = ctx_.intern_color(std::vector<double>{0});
    c.scolor = ctx_.intern_color(std::vector<double>{0});
    return c;
  }

  // One glyph per UTF-8 character of `text`, left to right from (x, y).
  void run(ArenaItemList& items, std::string_view text, double x, double y, double w = 6,
           double h = 10) {
    for (size_t i = 0; i < text.size();) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so n grows past them: D7 A9 becomes
      // one glyph of two bytes, not two glyphs.
      size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      items.push_back(glyph(text.substr(i, n), x, y, x + w, y + h));
      x += w;
      i += n;
    }
  }

  // One glyph per character, top to bottom from (x, y).
  void column(ArenaItemList& items, std::string_view text, double x, double y) {
    for (char ch : text) {
      // Here y is the top edge. Starting at 700, the first box spans 690 to 700 and the next 680
      // to 690, so the boxes touch.
      items.push_back(glyph(std::string_view(&ch, 1), x, y - 10, x + 10, y));
      y -= 10;
    }
  }

  // The matrix is the identity and the item list starts empty; callers fill it before moving the
  // figure into its parent.
  ArenaFigure figure() {
    ArenaFigure f;
    f.name = ctx_.intern("Fm0");
    f.bbox = {0, 0, 100, 100};
    f.matrix = {1, 0, 0, 1, 0, 0};
    f.items = ArenaItemList(ctx_.bump());
    return f;
  }

 private:
  ArenaContext& ctx_;
};

// One page to build and compare. The build function gets an empty page and adds items in drawing
// order, which need not be reading order.
struct Case {
  const char* name;
  std::function<void(PageMaker&, ArenaPage&)> build;
  const char* must_contain;  // a piece of the expected text, so the case is not vacuous
};

std::vector<Case> cases() {
  return {
      {"empty page", [](PageMaker&, ArenaPage&) {}, "\x0c"},
      {"two columns, word gaps and a blank line",
       [](PageMaker& m, ArenaPage& p) {
         // Rows are 14 apart and glyphs 10 high, which leaves a gap of 4 between lines. The last
         // row holds nothing but spaces.
         const char* rows[] = {"alpha beta", "gamma", "delta  eps", "   "};
         for (int col = 0; col < 2; ++col) {
           for (int row = 0; row < 4; ++row) m.run(p.items, rows[row], 50 + 280 * col, 700 - 14 * row);
         }
       },
       "alpha beta\ngamma"},
      {"lines drawn bottom to top",
       [](PageMaker& m, ArenaPage& p) {
         // Row 0 sits at y = 100 and row 4 at y = 148, so the line drawn last is the topmost on
         // the page.
         for (int row = 0; row < 5; ++row) m.run(p.items, "line" + std::to_string(row), 72, 100 + 12 * row);
       },
       "line4"},
      {"figures nested, images and shapes between the text",
       [](PageMaker& m, ArenaPage& p) {
         m.run(p.items, "before", 72, 700);
         ArenaFigure outer = m.figure();
         m.run(outer.items, "in", 10, 10);
         ArenaFigure inner = m.figure();
         m.run(inner.items, "deep", 20, 20);
         // The inner figure goes in between the two runs of the outer one, so the expected text
         // "indeepout" checks both the depth-first order and that no separator appears between
         // figures.
         outer.items.push_back(std::move(inner));
         m.run(outer.items, "out", 30, 30);
         p.items.push_back(std::move(outer));
         ArenaRect r;
         r.bbox = {0, 0, 5, 5};
         p.items.push_back(r);
         m.run(p.items, "after", 72, 400);
       },
       "indeepout"},
      {"only figures hold text",
       [](PageMaker& m, ArenaPage& p) {
         // With no text outside the figure, its characters are followed directly by the form feed,
         // without a newline.
         ArenaFigure f = m.figure();
         m.run(f.items, "xyz", 10, 10);
         p.items.push_back(std::move(f));
       },
       "xyz\x0c"},
      {"vertical writing and horizontal lines",
       [](PageMaker& m, ArenaPage& p) {
         // The second column lies to the left of the first, as vertical text is read. Only the
         // last parameter set turns on vertical detection, so the same page is also compared
         // without it.
         m.column(p.items, "tate", 500, 700);
         m.column(p.items, "gaki", 480, 700);
         m.run(p.items, "yoko line", 72, 300);
       },
       "yoko line"},
      {"right-to-left and presentation forms",
       [](PageMaker& m, ArenaPage& p) {
         m.run(p.items, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc", 72, 700);
         // The first character is U+FEF7, a single ligature glyph that compatibility normalisation
         // expands to two letters.
         m.run(p.items, "\xEF\xBB\xB7x", 72, 650);
       },
       "abc"},
      {"zero-width and NaN boxes",
       [](PageMaker& m, ArenaPage& p) {
         // Since run() advances by the glyph width, a width of 0 stacks all four glyphs at x = 72.
         m.run(p.items, "thin", 72, 700, 0, 10);
         m.run(p.items, "ok text", 72, 600);
         // One box has a NaN left edge and the other a NaN bottom edge. Comparisons with NaN are
         // false, so both paths have to make the same choices when ordering and grouping such
         // boxes.
         p.items.push_back(m.glyph("n", kNaN, 500, 80, 510));
         p.items.push_back(m.glyph("m", 72, kNaN, 80, 510));
         m.run(p.items, "tail", 72, 450);
       },
       "ok text"},
      {"many small boxes grouped hierarchically",
       [](PageMaker& m, ArenaPage& p) {
         for (int k = 0; k < 30; ++k) {
           // Six columns by five rows, with neighbours lowered by 0, 7 or 14 so that they do not
           // line up. For k = 7 the word starts at x = 115, y = 613.
           m.run(p.items, "w" + std::to_string(k), 20 + (k % 6) * 95, 760 - (k / 6) * 140 - (k % 3) * 7);
         }
       },
       "w29"},
  };
}

// The reference path: materialises and analyses the page, then converts the result. It takes the
// page by value and consumes it.
std::string through_layout_objects(ArenaPage page, const ArenaLookup& arena,
                                   const LAParams& lp) {
  std::string out;
  TextConverter<BufferSink> conv(BufferSink(out), "utf-8", 1, lp, false);
  conv.receive_layout(materialize_analyzed(std::move(page), arena, lp));
  return out;
}

TEST(ArenaTextWriter, SameBytesAsTheMaterialisedPage) {
  // Set 0 keeps the defaults. The others cover an unset boxes_flow, the values -1 and 1, and
  // vertical detection with a value in between.
  std::vector<LAParams> params(5);
  params[1].boxes_flow = std::nullopt;
  params[2].boxes_flow = -1.0;
  params[3].boxes_flow = 1.0;
  params[4].detect_vertical = true;
  params[4].boxes_flow = 0.25;
  for (const Case& c : cases()) {
    for (size_t k = 0; k < params.size(); ++k) {
      SCOPED_TRACE(std::string(c.name) + ", parameter set " + std::to_string(k));
      // Every combination builds its own arena and page, because the reference path below consumes
      // the page.
      PageArena arena;
      ArenaContext ctx(arena);
      PageMaker maker(ctx);
      ArenaPage page = maker.page();
      c.build(maker, page);
      std::string direct;
      direct = "kept:";  // the writer appends
      // This has to run before the page is moved into through_layout_objects.
      write_arena_page_text(page, ctx, params[k], direct);
      const std::string expected = through_layout_objects(std::move(page), ctx, params[k]);
      EXPECT_EQ(direct, "kept:" + expected);
      EXPECT_NE(expected.find(c.must_contain), std::string::npos) << expected;
    }
  }
}

}  // namespace
}  // namespace vostrel
