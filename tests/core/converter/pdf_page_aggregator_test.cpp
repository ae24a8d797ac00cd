/*
 * Calls the page devices directly, with no PDF or interpreter between, and checks what each one
 * keeps. One shared routine plays a fixed page into either the aggregator or the table collector,
 * and the tests then compare item order, boxes, colours and marked content. Results are read only
 * after end_page, and taking one leaves the device empty. The arena is declared ahead of the
 * device in each test that needs one, so it outlives it. The edge probe is fed paths by hand, as
 * it yields a flag and no page.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arena/page_arena.h"
#include "converter/base/pdf_edge_probe.h"
#include "converter/base/pdf_page_aggregator.h"
#include "converter/base/pdf_table_collector.h"

namespace vostrel {
namespace {

// Wraps the characters as raw string bytes, the form in which a show operator's operand reaches a
// device.
PDFTextSeqItem str(std::string_view s) {
  return PDFTextSeqItem::bytes(Bytes(s.begin(), s.end()));
}

// The closing segment does not stop this from being classed as a line, and it still counts in the
// stored path, which has three segments.
const std::vector<PathSegment> kLine{PathSegment::move_to(10, 10), PathSegment::line_to(20, 10),
                                     PathSegment::close_path()};
const std::vector<PathSegment> kRect{PathSegment::move_to(0, 0), PathSegment::line_to(30, 0),
                                     PathSegment::line_to(30, 20), PathSegment::line_to(0, 20),
                                     PathSegment::close_path()};

// Drives a device through one page the way the interpreter does: a marked
// section around text and a rectangle, a line outside it, and an image figure.
template <class Device>
void draw_page(Device& dev, uint32_t pageid) {
  // Stroking and non-stroking colours use different spaces and component counts, so a device that
  // mixed them up would fail the checks. The non-stroking space is left at its default, which is
  // reported as DeviceGray.
  PDFGraphicState gs;
  gs.linewidth = 2;
  gs.scolor = Color::cmyk(0, 0, 0, 1);
  gs.scs = PDFColorSpace("DeviceCMYK", 4);
  gs.ncolor = Color::gray(0.5);
  // No font is set, so the characters report the font name "unknown".
  PDFTextState ts;
  ts.fontsize = 10;
  ts.matrix = {1, 0, 0, 1, 72, 700};

  dev.begin_page(pageid, Rect{0, 0, 612, 792}, Matrix::identity());
  dev.set_ctm(Matrix::identity());
  PDFStackDict props;
  props.emplace("MCID", PDFStackValue::make_int(4));
  dev.begin_tag(PSLiteral(std::string_view("P")), &props);
  std::vector<PDFTextSeqItem> seq{str("Hi")};
  // Two characters come from this one string, so a page holds five items: H, i, the rectangle, the
  // line and the figure.
  dev.render_string(ts, seq, gs.ncs, gs);
  dev.paint_path(gs, true, true, false, kRect);
  dev.end_tag();
  // Drawn after end_tag, so this path must carry no id.
  dev.paint_path(gs, true, false, false, kLine);
  // Must be set before begin_figure, since the figure's unit square is placed through the current
  // matrix: it becomes (200, 300) to (300, 350).
  dev.set_ctm(Matrix{100, 0, 0, 50, 200, 300});
  dev.begin_figure("Im1", Rect{0, 0, 1, 1}, Matrix::identity());
  PDFDict attrs;
  attrs.emplace("Width", PDFObject::make_int(4));
  attrs.emplace("Height", PDFObject::make_int(2));
  attrs.emplace("ColorSpace", PDFObject::make_name("DeviceRGB"));
  attrs.emplace("BitsPerComponent", PDFObject::make_int(8));
  // 4 by 2 pixels with three one-byte components take 24 bytes.
  dev.render_image("Im1", PDFStream(attrs, Bytes(24, 0)));
  dev.end_figure("Im1");
  dev.end_page(pageid);
}

TEST(PDFPageAggregatorTest, NoResultBeforeAPageEnds) {
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 1, arena);
  // Ending a page that was never begun must be harmless and must not leave an empty page behind as
  // a result.
  dev.end_page(5);  // no page open
  EXPECT_FALSE(dev.result.has_value());
  try {
    (void)dev.get_result();
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No result available");
  }
}

TEST(PDFPageAggregatorTest, WithoutParametersThePageKeepsItsRawItems) {
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 3, arena);
  draw_page(dev, 99);
  const LTPage& page = dev.get_result();
  EXPECT_EQ(page.pageid, 3);  // the device's number, not the page object's
  EXPECT_EQ(page.bbox(), (Box4{0, 0, 612, 792}));
  EXPECT_FALSE(page.container.groups.has_value());
  const auto& items = page.container.items;
  ASSERT_EQ(items.size(), 5u);

  const LTChar& h = std::get<LTChar>(items[0]);
  EXPECT_EQ(h.text, "H");
  EXPECT_EQ(h.fontname(), "unknown");
  // The text matrix puts the baseline start at (72, 700). At size 10 the box is 10 high and begins
  // 2.5 below the baseline, and the glyph is 6 wide.
  EXPECT_EQ(h.bbox(), (Box4{72, 697.5, 78, 707.5}));
  EXPECT_EQ(h.mcid(), 4);
  EXPECT_EQ(h.tag(), "P");
  EXPECT_EQ(h.ncs(), "DeviceGray");
  EXPECT_EQ(h.scs(), "DeviceCMYK");
  EXPECT_EQ(h.non_stroking_color(), (std::vector<double>{0.5}));
  EXPECT_EQ(h.stroking_color(), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(std::get<LTChar>(items[1]).text, "i");

  const LTRect& r = std::get<LTRect>(items[2]);
  EXPECT_EQ(r.bbox(), (Box4{0, 0, 30, 20}));
  EXPECT_EQ(r.curve.linewidth(), 2);
  EXPECT_TRUE(r.curve.fill);
  EXPECT_EQ(r.curve.get_mcid(), 4);
  EXPECT_EQ(r.curve.tag(), "P");
  EXPECT_EQ(r.curve.stroking_color(), (std::vector<double>{0, 0, 0, 1}));

  const LTLine& l = std::get<LTLine>(items[3]);
  EXPECT_EQ(l.p0(), (LTPoint{10, 10}));
  EXPECT_EQ(l.p1(), (LTPoint{20, 10}));
  EXPECT_FALSE(l.curve.get_mcid().has_value());
  // The item keeps its source segments beside the two end points, with the close included.
  ASSERT_TRUE(l.curve.original_path().has_value());
  EXPECT_EQ(l.curve.original_path()->size(), 3u);

  const LTFigure& fig = *std::get<Owned<LTFigure>>(items[4]);
  EXPECT_EQ(fig.name, "Im1");
  EXPECT_EQ(fig.bbox(), (Box4{200, 300, 300, 350}));
  ASSERT_EQ(fig.container.items.size(), 1u);
  const LTImage& im = std::get<LTImage>(fig.container.items[0]);
  EXPECT_EQ(im.bbox(), (Box4{200, 300, 300, 350}));
  EXPECT_EQ(im.srcsize.first, 4);
  EXPECT_EQ(im.srcsize.second, 2);
  EXPECT_EQ(im.bits, 8);
  EXPECT_EQ(im.colorspace, (std::vector<std::string>{"DeviceRGB"}));
}

// Numbering starts at the constructor's value and goes up by one per page, whatever ids begin_page
// receives: 10 and 11 become 1 and 2. The second page replaces the first.
TEST(PDFPageAggregatorTest, TwoPagesKeepTheSecondNumberedOneHigher) {
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 1, arena);
  draw_page(dev, 10);
  draw_page(dev, 11);
  EXPECT_EQ(dev.get_result().pageid, 2);
  std::optional<LTPage> taken = dev.take_result();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->pageid, 2);
  // Taking the page moves it out, so the device holds no result until another page ends.
  EXPECT_FALSE(dev.result.has_value());
}

TEST(PDFPageAggregatorTest, WithParametersCharactersAreGroupedIntoBoxes) {
  PageArena arena;
  LAParams params;
  params.boxes_flow = std::nullopt;
  PDFPageAggregator dev(params, 1, arena);
  draw_page(dev, 1);
  const auto& items = dev.get_result().container.items;
  ASSERT_FALSE(items.empty());
  // Grouping must leave no loose character at the top level. Characters inside the figure are not
  // looked at here.
  for (const LTItem& it : items) EXPECT_FALSE(std::holds_alternative<LTChar>(it));
  ASSERT_TRUE(std::holds_alternative<TextBoxType>(items[0]));
}

TEST(PDFPageAggregatorTest, ImageWriterSeesEveryRecordedImage) {
  // Records what the device passes to an image writer and answers with a fixed file name.
  struct Sink : ImageExportSink {
    Result<std::string> export_image(std::string_view name, const PDFStream&,
                                     std::pair<std::optional<int32_t>, std::optional<int32_t>>,
                                     int32_t, const std::vector<std::string>& cs,
                                     const ImageColorSpace*) override {
      // The name arrives as a view, so it is copied into an owned string that can be read after
      // the call.
      names.emplace_back(name);
      spaces = cs;
      return std::string("Im1_1.bmp");
    }
    std::vector<std::string> names;
    std::vector<std::string> spaces;
  };
  // The test keeps its own share of the sink so it can inspect it once the page is drawn.
  auto sink = std::make_shared<Sink>();
  PageArena arena;
  PDFPageAggregator dev(std::nullopt, 1, sink, arena);
  draw_page(dev, 1);
  EXPECT_EQ(sink->names, (std::vector<std::string>{"Im1"}));
  EXPECT_EQ(sink->spaces, (std::vector<std::string>{"DeviceRGB"}));
}

TEST(PDFTableCollectorTest, KeepsTheArenaPageWithoutMarkedContent) {
  PageArena arena;
  PDFTableCollector dev(std::nullopt, 1, arena);
  EXPECT_FALSE(dev.take_result().has_value());
  draw_page(dev, 1);
  std::optional<ArenaPage> page = dev.take_result();
  ASSERT_TRUE(page.has_value());
  // A page can be taken once; the second call finds nothing.
  EXPECT_FALSE(dev.take_result().has_value());
  ASSERT_EQ(page->items.size(), 5u);
  const ArenaChar* h = page->items[0].get_if<ArenaChar>();
  ASSERT_NE(h, nullptr);
  // Arena characters hold a handle to their text, which has to be resolved through the device's
  // lookup.
  EXPECT_EQ(dev.lookup().resolve(h->text), "H");
  EXPECT_FALSE(h->mcid.has_value());
  EXPECT_FALSE(h->tag.has_value());
  const ArenaRect* r = page->items[2].get_if<ArenaRect>();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->mcid.has_value());
  EXPECT_FALSE(r->tag.has_value());
  EXPECT_NE(page->items[4].get_if<ArenaFigure>(), nullptr);
}

// The item cap is shared by paths and text. Ten lines too many are offered and then a string, and
// all of the surplus is dropped without an error while the page still ends normally.
TEST(PDFTableCollectorTest, CollectsNoMoreThanThePageBudget) {
  constexpr std::size_t kMax = PDFLayoutAnalyzer::kMaxItemsPerPage;
  PageArena arena;
  PDFTableCollector dev(std::nullopt, 1, arena);
  PDFGraphicState gs;
  PDFTextState ts;
  ts.fontsize = 10;
  std::vector<PDFTextSeqItem> seq{str("late")};
  dev.begin_page(1, Rect{0, 0, 612, 792}, Matrix::identity());
  for (std::size_t i = 0; i < kMax + 10; ++i) dev.paint_path(gs, true, false, false, kLine);
  dev.render_string(ts, seq, gs.ncs, gs);
  dev.end_page(1);
  std::optional<ArenaPage> page = dev.take_result();
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->items.size(), kMax);
  // Had the late string been let in, a character would be last; a line here shows that the first
  // items are the ones kept.
  EXPECT_NE(page->items.back().get_if<ArenaLine>(), nullptr);
}

TEST(PDFEdgeProbeTest, OnlyLinesAndCurvesCount) {
  PDFGraphicState gs;
  PDFTextState ts;
  std::vector<PDFTextSeqItem> seq{str("text")};
  struct Case {
    const char* what;
    std::vector<PathSegment> path;
    bool edges;
  };
  // The first two paths contain no drawn segment; the last two contain one each, straight and
  // curved.
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"move and close", {PathSegment::move_to(1, 1), PathSegment::close_path()}, false},
      {"line", {PathSegment::move_to(1, 1), PathSegment::line_to(2, 2)}, true},
      {"curve", {PathSegment::move_to(1, 1), PathSegment::curve_to(1, 2, 3, 4, 5, 6)}, true},
  };
  for (const Case& c : cases) {
    PDFEdgeProbe probe;
    EXPECT_FALSE(probe.ctm.has_value());
    probe.begin_page(1, Rect{0, 0, 10, 10}, Matrix::identity());
    probe.set_ctm(Matrix{2, 0, 0, 2, 0, 0});
    // Text goes in ahead of the path, so the cases that expect no edges also prove that text does
    // not raise the flag.
    probe.render_string(ts, seq, gs.ncs, gs);
    probe.paint_path(gs, false, false, false, c.path);  // flags play no part
    EXPECT_EQ(probe.has_edges, c.edges) << c.what;
    EXPECT_EQ(probe.ctm, (Matrix{2, 0, 0, 2, 0, 0}));
    // A lone move neither sets the flag nor clears one set earlier.
    probe.paint_path(gs, true, true, false, std::vector{PathSegment::move_to(0, 0)});
    EXPECT_EQ(probe.has_edges, c.edges) << c.what;  // once set, it stays
  }
}

}  // namespace
}  // namespace vostrel
