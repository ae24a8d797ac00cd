/*
 * Runs short content streams through PDFPageInterpreter and checks what comes out, either as the
 * calls a recording device logged or as the graphics and text state left when the page ends. Most
 * tests go through PageRun, whose body() gives the log without the page set-up and end lines.
 * Tables pair a content string with its expected result, and the DeviceCalls fixture is shared by
 * the graphics state, painting and text showing tables. The last two tests build oversized content
 * to reach the interpreter's limits on operands, operators and saved states.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_device.h"

namespace vostrel {
namespace {

using test::PageRun;
using Lines = std::vector<std::string>;

// ---- Page set-up ----

struct PageCase {
  // With no box the page is laid out as 0 0 612 792.
  std::optional<PageBox> box;
  int64_t rotate;
  double user_unit;
  // The whole expected begin_page line; the initial ctm line is derived from it.
  std::string begin;
};

class PageMatrix : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageMatrix, BeginPageAndInitialCtm) {
  const PageCase& c = GetParam();
  PDFPage page;
  page.pageid = 3;
  page.mediabox = c.box;
  page.rotate = c.rotate;
  page.user_unit = c.user_unit;
  PDFResourceManager rsrc;
  test::RecordingDevice dev;
  PDFPageInterpreter<test::RecordingDevice> interp(rsrc, dev);
  interp.process_page(page, nullptr);
  // The checks below index the log, so a wrong length has to stop the test here.
  ASSERT_EQ(dev.log.size(), 3u);
  EXPECT_EQ(dev.log[0], c.begin);
  // Skips the bracket and the blank after it, leaving just the matrix: "begin_page 3 [0 0 612 792]
  // 0 -1 1 0 0 612" calls for "ctm 0 -1 1 0 0 612". Both calls must therefore carry the same
  // matrix.
  EXPECT_EQ(dev.log[1], "ctm " + c.begin.substr(c.begin.find(']') + 2));
  EXPECT_EQ(dev.log[2], "end_page 3");
}

// The offsets bring a corner of the box to the origin when the user unit is 1. With box 10 20 110
// 220 turned by 90, the corner (110, 20) maps to (20 - 20, -110 + 110) = (0, 0). The user unit
// multiplies the first four entries and leaves the offsets as they are. Rotations of -90 and 360
// give the same matrix as 0.
INSTANTIATE_TEST_SUITE_P(
    Rotations, PageMatrix,
    ::testing::Values(
        PageCase{PageBox{0, 0, 612, 792}, 0, 1.0, "begin_page 3 [0 0 612 792] 1 0 0 1 0 0"},
        PageCase{PageBox{0, 0, 612, 792}, 90, 1.0, "begin_page 3 [0 0 612 792] 0 -1 1 0 0 612"},
        PageCase{PageBox{0, 0, 612, 792}, 180, 1.0, "begin_page 3 [0 0 612 792] -1 0 0 -1 612 792"},
        PageCase{PageBox{0, 0, 612, 792}, 270, 1.0, "begin_page 3 [0 0 612 792] 0 1 -1 0 792 0"},
        PageCase{PageBox{0, 0, 612, 792}, -90, 1.0, "begin_page 3 [0 0 612 792] 1 0 0 1 0 0"},
        PageCase{PageBox{0, 0, 612, 792}, 360, 1.0, "begin_page 3 [0 0 612 792] 1 0 0 1 0 0"},
        PageCase{PageBox{10, 20, 110, 220}, 0, 1.0, "begin_page 3 [10 20 110 220] 1 0 0 1 -10 -20"},
        PageCase{PageBox{10, 20, 110, 220}, 90, 1.0, "begin_page 3 [10 20 110 220] 0 -1 1 0 -20 110"},
        PageCase{PageBox{10, 20, 110, 220}, 180, 1.0, "begin_page 3 [10 20 110 220] -1 0 0 -1 110 220"},
        PageCase{PageBox{10, 20, 110, 220}, 270, 1.0, "begin_page 3 [10 20 110 220] 0 1 -1 0 220 -10"},
        PageCase{PageBox{10, 10, 100, 100}, 0, 2.0, "begin_page 3 [10 10 100 100] 2 0 0 2 -10 -10"},
        PageCase{PageBox{10, 10, 100, 100}, 90, 2.0, "begin_page 3 [10 10 100 100] 0 -2 2 0 -10 100"},
        PageCase{PageBox{10, 10, 100, 100}, 270, 0.5, "begin_page 3 [10 10 100 100] 0 0.5 -0.5 0 100 -10"},
        PageCase{std::nullopt, 0, 1.0, "begin_page 3 [0 0 612 792] 1 0 0 1 0 0"}));

TEST(Interpreter, EmptyContentGivesOnlyPageCalls) {
  PageRun r("");
  EXPECT_EQ(r.dev.log, (Lines{"begin_page 7 [0 0 612 792] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0", "end_page 7"}));
}

// Uses the plain PDFDevice, so the test shows that its own handlers can take these calls without
// being overridden.
TEST(Interpreter, DefaultDeviceAcceptsEveryCall) {
  PDFResourceManager rsrc;
  PDFDevice dev;
  PDFPageInterpreter<PDFDevice> interp(rsrc, dev);
  interp.process_page(test::make_page("q 1 0 0 1 5 5 cm 0 0 m 1 1 l S BT (a) Tj ET /P BMC EMC "
                                      "BI /W 1 /H 1 ID x EI Q"),
                      nullptr);
  // One BI ... EI pair was read, so the id has moved to 1, and the closing Q has undone the cm.
  EXPECT_EQ(interp.inline_image_id(), 1u);
  EXPECT_EQ(interp.ctm(), Matrix::identity());
}

// ---- Operand rules, q/Q/cm and painting: device calls per content ----

struct OpsCase {
  std::string content;
  // Calls expected between page set-up and page end, in order; an empty list means the operators
  // were skipped or touched only state.
  Lines calls;
};

class DeviceCalls : public ::testing::TestWithParam<OpsCase> {};

TEST_P(DeviceCalls, Content) {
  PageRun r(GetParam().content);
  EXPECT_EQ(r.body(), GetParam().calls);
}

// An operator takes its operands from the end of the stack, so seven numbers before cm lose the
// first one. The new matrix applies before the old: scaling by 2 and then moving by 10 20 gives
// offsets 20 40. Q logs the restored matrix even if it did not change, and logs nothing once no
// saved state is left.
INSTANTIATE_TEST_SUITE_P(
    GraphicsState, DeviceCalls,
    ::testing::Values(
        OpsCase{"1 0 0 1 10 20 cm", {"ctm 1 0 0 1 10 20"}},
        OpsCase{"2 0 0 2 0 0 cm 1 0 0 1 10 20 cm", {"ctm 2 0 0 2 0 0", "ctm 2 0 0 2 20 40"}},
        OpsCase{"1 2 3 4 5 6 7 cm", {"ctm 2 3 4 5 6 7"}},
        OpsCase{"1 2 3 4 5 cm", {}},
        OpsCase{"1 2 3 4 5 (x) cm", {}},
        OpsCase{"Q", {}},
        OpsCase{"q 2 0 0 2 0 0 cm Q", {"ctm 2 0 0 2 0 0", "ctm 1 0 0 1 0 0"}},
        OpsCase{"q q 3 0 0 3 0 0 cm Q Q Q", {"ctm 3 0 0 3 0 0", "ctm 1 0 0 1 0 0", "ctm 1 0 0 1 0 0"}},
        OpsCase{"1 0 0 1 5 5 null cm", {}},
        OpsCase{"W n 0 0 m W* n", {}}));

// The three flags stand for stroke, fill and even-odd. Painting or n empties the path, so a later
// v has no current point and takes 0 0 as its first control point. Operand checks differ by
// operator: re reads a string as 0, while l is skipped if one of its two operands is no number.
// For "1 2 3 4 5 re" the last four count, giving corners 2 3, 6 3, 6 8 and 2 8. The path is not
// part of the state that q saves, so it survives Q.
INSTANTIATE_TEST_SUITE_P(
    Painting, DeviceCalls,
    ::testing::Values(
        OpsCase{"10 20 m 30 40 l S", {"paint S-- [m 10 20 l 30 40]"}},
        OpsCase{"0 0 m 10 0 l s", {"paint S-- [m 0 0 l 10 0 h]"}},
        OpsCase{"0 0 m 10 0 l f", {"paint -F- [m 0 0 l 10 0]"}},
        OpsCase{"0 0 m F", {"paint -F- [m 0 0]"}},
        OpsCase{"0 0 m f*", {"paint -FE [m 0 0]"}},
        OpsCase{"0 0 m B", {"paint SF- [m 0 0]"}},
        OpsCase{"0 0 m B*", {"paint SFE [m 0 0]"}},
        OpsCase{"0 0 m 10 0 l b", {"paint SF- [m 0 0 l 10 0 h]"}},
        OpsCase{"0 0 m b*", {"paint SFE [m 0 0 h]"}},
        OpsCase{"S", {"paint S-- []"}},
        OpsCase{"s", {"paint S-- [h]"}},
        OpsCase{"0 0 10 10 re n S", {"paint S-- []"}},
        OpsCase{"0 0 m h h S", {"paint S-- [m 0 0 h h]"}},
        OpsCase{"1 2 3 4 5 6 c S", {"paint S-- [c 1 2 3 4 5 6]"}},
        OpsCase{"1 2 m 3 4 5 6 v S", {"paint S-- [m 1 2 c 1 2 3 4 5 6]"}},
        OpsCase{"3 4 5 6 v S", {"paint S-- [c 0 0 3 4 5 6]"}},
        OpsCase{"1 1 m S 3 4 5 6 v S", {"paint S-- [m 1 1]", "paint S-- [c 0 0 3 4 5 6]"}},
        OpsCase{"1 2 5 6 y S", {"paint S-- [c 1 2 5 6 5 6]"}},
        OpsCase{"1 2 3 4 5 re S", {"paint S-- [m 2 3 l 6 3 l 6 8 l 2 8 h]"}},
        OpsCase{"10 (a) 30 40 re S", {"paint S-- [m 10 0 l 40 0 l 40 40 l 10 40 h]"}},
        OpsCase{"10 20 30 re S", {"paint S-- []"}},
        OpsCase{"0 0 -5 -5 re S", {"paint S-- [m 0 0 l -5 0 l -5 -5 l 0 -5 h]"}},
        OpsCase{"5 l 1 (x) l 1 2 l S", {"paint S-- [l 1 2]"}},
        OpsCase{"1 2 3 4 5 c 1 2 3 v 1 2 3 y S", {"paint S-- []"}},
        OpsCase{"0 0 m 5 5 l q 1 0 0 1 9 9 cm Q S", {"ctm 1 0 0 1 9 9", "ctm 1 0 0 1 0 0",
                                                      "paint S-- [m 0 0 l 5 5]"}},
        OpsCase{"1 2 m null 3 4 l S", {"paint S-- [m 1 2 l 3 4]"}},
        OpsCase{"1 2 m 3 null l S", {"paint S-- [m 1 2]"}},
        OpsCase{"1 2 m 3 4 F1 l S", {"paint S-- [m 1 2]"}}));

// ---- Line style ----

TEST(Interpreter, LineStyleOperators) {
  struct Case {
    std::string content;
    double linewidth;
    // Stays empty until an operator sets it, which tells "never set" from a style of 0.
    std::optional<int32_t> cap, join;
  };
  // The width is scaled by the matrix in force when w runs, so a cm after it changes nothing.
  // Styles written as reals lose their fraction towards zero, 1.7 to 1 and -2.9 to -2, and are
  // clamped to the 32-bit range. Integers keep their low 32 bits instead: 4294967297 is 2^32 + 1
  // and becomes 1.
  const Case cases[] = {
      {"5 w", 5, {}, {}},
      {"2 0 0 2 0 0 cm 5 w", 10, {}, {}},
      {"0 3 -3 0 0 0 cm 5 w", 15, {}, {}},
      {"5 w 2 0 0 2 0 0 cm", 5, {}, {}},
      {"null 5 w", 5, {}, {}},
      {"7 w 5 null w", 7, {}, {}},
      {"1 J 2 j", 0, 1, 2},
      {"1.7 J -2.9 j", 0, 1, -2},
      {"/Butt J (x) j", 0, {}, {}},
      {"4294967297 J 1e99 j", 0, 1, {}},
      {"9999999999.0 J -9999999999.0 j", 0, 2147483647, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    PageRun r(c.content);
    const auto& gs = r.interp.graphicstate();
    EXPECT_EQ(gs.linewidth, c.linewidth) << c.content;
    EXPECT_EQ(gs.linecap, c.cap) << c.content;
    EXPECT_EQ(gs.linejoin, c.join) << c.content;
  }
}

TEST(Interpreter, DashIntentFlatnessMiterAndGs) {
  using Dash = std::optional<std::pair<std::vector<double>, double>>;
  struct Case {
    std::string content;
    Dash dash;
  };
  // Only numbers directly inside the array count; names, strings and nested arrays are passed
  // over. An operand that is no array gives an empty pattern, and a phase that is no number
  // becomes 0. With a single operand d is skipped and the dash stays unset.
  const Case cases[] = {
      {"[3 2] 1 d", Dash{{{3, 2}, 1}}},
      {"5 1 d", Dash{{{}, 1}}},
      {"[3] d", std::nullopt},
      {"[3 /x 2.5] (p) d", Dash{{{3, 2.5}, 0}}},
      {"[3 [1] (s) 2] 0.5 d", Dash{{{3, 2}, 0.5}}},
  };
  for (const auto& c : cases) {
    PageRun r(c.content);
    EXPECT_EQ(r.interp.graphicstate().dash, c.dash) << c.content;
  }
  PageRun r("/Perceptual ri 0.5 i 4 M /GS1 gs");
  const auto& gs = r.interp.graphicstate();
  EXPECT_EQ(gs.intent, std::optional<std::string>("Perceptual"));
  EXPECT_EQ(gs.flatness, std::optional<double>(0.5));
  EXPECT_EQ(gs.miterlimit, std::optional<double>(4));
  // These operators only change state, so the device hears nothing.
  EXPECT_TRUE(r.body().empty());
}

// The device sees the state as it was at each paint. The second one comes after Q, so width 9 and
// gray 0.5 are gone again, while width 3, set before q, remains.
TEST(Interpreter, PaintedPathCarriesTheGraphicState) {
  PageRun r("3 w 1 0 0 RG 0 0 m S q 0.5 g 9 w Q 0 0 m f");
  ASSERT_EQ(r.dev.painted_states.size(), 2u);
  EXPECT_EQ(r.dev.painted_states[0].linewidth, 3);
  EXPECT_EQ(r.dev.painted_states[0].scolor, Color::rgb(1, 0, 0));
  EXPECT_EQ(r.dev.painted_states[1].linewidth, 3);
  EXPECT_EQ(r.dev.painted_states[1].ncolor, Color::gray(0));
}

// ---- Colours ----

TEST(Interpreter, ColourOperators) {
  // Colour and space name are checked apart because some operators change one without the other.
  struct Case {
    std::string content;
    Color scolor;
    std::string scs;
    Color ncolor;
    std::string ncs;
  };
  // G, RG, K and their lower-case forms set both colour and space. SC, SCN, sc and scn choose the
  // colour by the count of numbers, 1, 3 or 4, and leave the space name alone, so "0 0 0 rg 0.5
  // sc" ends with a gray colour under DeviceRGB. Two or five numbers change nothing. Values
  // outside 0 to 1 are kept unclamped, and rg reads a string as 0.
  const Case cases[] = {
      {"", Color::gray(0), "DeviceGray", Color::gray(0), "DeviceGray"},
      {"0.5 G 0.25 g", Color::gray(0.5), "DeviceGray", Color::gray(0.25), "DeviceGray"},
      {"1 0 0 RG", Color::rgb(1, 0, 0), "DeviceRGB", Color::gray(0), "DeviceGray"},
      {"1 0 RG", Color::gray(0), "DeviceGray", Color::gray(0), "DeviceGray"},
      {"0 1 (x) rg", Color::gray(0), "DeviceGray", Color::rgb(0, 1, 0), "DeviceRGB"},
      {"0.1 0.2 0.3 0.4 K 1 2 3 4 k", Color::cmyk(0.1, 0.2, 0.3, 0.4), "DeviceCMYK", Color::cmyk(1, 2, 3, 4),
       "DeviceCMYK"},
      {"2 -1 5 rg", Color::gray(0), "DeviceGray", Color::rgb(2, -1, 5), "DeviceRGB"},
      {"0.5 SC 0.1 0.2 0.3 sc", Color::gray(0.5), "DeviceGray", Color::rgb(0.1, 0.2, 0.3), "DeviceGray"},
      {"0.1 0.2 0.3 0.4 SCN /P1 0.5 scn", Color::cmyk(0.1, 0.2, 0.3, 0.4), "DeviceGray", Color::gray(0.5),
       "DeviceGray"},
      {"0.2 0.4 sc", Color::gray(0), "DeviceGray", Color::gray(0), "DeviceGray"},
      {"0.1 0.2 0.3 0.4 0.5 scn /P SCN", Color::gray(0), "DeviceGray", Color::gray(0), "DeviceGray"},
      {"0 0 0 rg 0.5 sc", Color::gray(0), "DeviceGray", Color::gray(0.5), "DeviceRGB"},
      {"/DeviceRGB cs 1 0 0 sc", Color::gray(0), "DeviceGray", Color::rgb(1, 0, 0), "DeviceGray"},
      {"q 1 g Q", Color::gray(0), "DeviceGray", Color::gray(0), "DeviceGray"},
  };
  for (const auto& c : cases) {
    PageRun r(c.content);
    const auto& gs = r.interp.graphicstate();
    EXPECT_EQ(gs.scolor, c.scolor) << c.content;
    EXPECT_EQ(gs.scs.name, c.scs) << c.content;
    EXPECT_EQ(gs.ncolor, c.ncolor) << c.content;
    EXPECT_EQ(gs.ncs.name, c.ncs) << c.content;
  }
  PageRun r("1 0 0 0 k");
  EXPECT_EQ(r.interp.graphicstate().ncs.ncomponents, 4u);
}

// ---- Text ----

TEST(Interpreter, TextStateOperators) {
  struct Case {
    std::string content;
    std::array<double, 6> matrix;
    double leading;
  };
  // TL stores its operand negated, whereas TD stores its vertical move as given. T* adds that
  // leading through the text matrix: 700 - 14 = 686 in the first row, and under the quarter turn a
  // step of -10 moves x by -1 * -10 = 10. Td is scaled the same way, 10 + 2 * 5 = 20. BT resets
  // the matrix, and Q brings back the one saved by q.
  const Case cases[] = {
      {"BT 1 0 0 1 72 700 Tm 14 TL T*", {1, 0, 0, 1, 72, 686}, -14},
      {"0 -12 TD", {1, 0, 0, 1, 0, -12}, -12},
      {"0 -12 TD T*", {1, 0, 0, 1, 0, -24}, -12},
      {"2 0 0 2 10 10 Tm 5 5 Td", {2, 0, 0, 2, 20, 20}, 0},
      {"0 1 -1 0 0 0 Tm 10 TL T*", {0, 1, -1, 0, 10, 0}, -10},
      {"1 0 0 1 5 5 Tm BT", {1, 0, 0, 1, 0, 0}, 0},
      {"1 2 3 4 5 Tm 1 Td", {1, 0, 0, 1, 0, 0}, 0},
      {"BT 1 0 0 1 0 0 Tm q 1 0 0 1 50 50 Tm Q", {1, 0, 0, 1, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    PageRun r(c.content);
    EXPECT_EQ(r.interp.textstate().matrix, c.matrix) << c.content;
    EXPECT_EQ(r.interp.textstate().leading, c.leading) << c.content;
  }

  PageRun p("1 Tc 2 Tw 80 Tz 3 Ts 7 Tr 4 TL /F9 10 Tf BT ET");
  const PDFTextState& ts = p.interp.textstate();
  EXPECT_EQ(ts.charspace, 1);
  EXPECT_EQ(ts.wordspace, 2);
  EXPECT_EQ(ts.scaling, 80);
  EXPECT_EQ(ts.rise, 3);
  EXPECT_EQ(ts.render, 7);
  EXPECT_EQ(ts.leading, -4);  // BT keeps it
  EXPECT_EQ(ts.fontname, std::optional<std::string>("F9"));
  EXPECT_EQ(ts.fontsize, 10);
  // Name and size are stored even though no font object is attached.
  EXPECT_EQ(ts.font, nullptr);

  // Tf needs two operands and is skipped with one. Given two, it accepts wrong types: a string in
  // the name's place yields an empty name, and a size that is no number leaves 12 on a fresh run.
  PageRun q("/F1 Tf");
  EXPECT_FALSE(q.interp.textstate().fontname.has_value());
  PageRun s("(x) 12 Tf");
  EXPECT_EQ(s.interp.textstate().fontname, std::optional<std::string>(""));
  EXPECT_EQ(s.interp.textstate().fontsize, 12);
  PageRun t("/F2 (big) Tf");
  EXPECT_EQ(t.interp.textstate().fontname, std::optional<std::string>("F2"));
  EXPECT_EQ(t.interp.textstate().fontsize, 12);
  PageRun u("F1 12 Tf");  // a bare word empties the stack first
  EXPECT_FALSE(u.interp.textstate().fontname.has_value());
}

// Tj wants a string and TJ an array; the wrong kind shows nothing. Within an array only strings
// and numbers reach the device, so names and whole nested containers vanish together with the
// strings inside them. The double quote needs three operands, and shows an empty string if the
// last one is a number.
INSTANTIATE_TEST_SUITE_P(
    TextShows, DeviceCalls,
    ::testing::Values(
        OpsCase{"(abc) Tj", {"show [(abc)]"}},
        OpsCase{"[(a) -120 (b) /X 2.5] TJ", {"show [(a) -120 (b) 2.5]"}},
        OpsCase{"[] TJ", {"show []"}},
        OpsCase{"(a) TJ [(a)] Tj /N Tj Tj", {}},
        OpsCase{"(x) '", {"show [(x)]"}},
        OpsCase{"1 2 (x) \"", {"show [(x)]"}},
        OpsCase{"1 2 3 \"", {"show [()]"}},
        OpsCase{"2 (x) \"", {}},
        OpsCase{"<00410042> Tj", {"show [(\\x00A\\x00B)]"}},
        // Arrays holding containers or words take the general token road.
        OpsCase{"[(a) [9 (n)] (b) <</K 1>> -5] TJ", {"show [(a) (b) -5]"}},
        OpsCase{"[(a) {(p) q} true (b)] TJ", {"show [(a) (b)]"}},
        // A wrong closer drops the open array; the string after it is no array.
        OpsCase{"[(a) 1 >> (b)] TJ", {}},
        // Only the top array is shown, read from its own place.
        OpsCase{"(zz) [(x) 7] [(y) 3 (w)] TJ", {"show [(y) 3 (w)]"}},
        OpsCase{"[(a)] TJ [(b) 2] TJ", {"show [(a)]", "show [(b) 2]"}}));

// Four shows give four recorded states, one for each show operator including both quote forms.
TEST(Interpreter, ShowsPassTheTextStateAndKeepNoPositionOfTheirOwn) {
  PageRun r("BT 1 0 0 1 72 700 Tm 12 TL (ab) Tj [(c) 5] TJ T* (d) ' 1 2 (e) \" ET");
  ASSERT_EQ(r.dev.shown_states.size(), 4u);
  const auto& s = r.dev.shown_states;
  // The device's write-back continues the line; a line operator resets it.
  EXPECT_EQ(s[0].linematrix, (std::array<double, 2>{0, 0}));
  EXPECT_EQ(s[1].linematrix, (std::array<double, 2>{10, 0}));
  EXPECT_EQ(s[1].matrix, (std::array<double, 6>{1, 0, 0, 1, 72, 700}));
  // T* and the single quote each step down by the leading of 12, so the line is at 700 - 24 = 676;
  // the double quote then takes it to 664.
  EXPECT_EQ(s[2].linematrix, (std::array<double, 2>{0, 0}));
  EXPECT_EQ(s[2].matrix, (std::array<double, 6>{1, 0, 0, 1, 72, 676}));
  EXPECT_EQ(s[3].matrix, (std::array<double, 6>{1, 0, 0, 1, 72, 664}));
  // The double quote's first two operands set word and character spacing, in that order, before
  // the show.
  EXPECT_EQ(s[3].wordspace, 1);
  EXPECT_EQ(s[3].charspace, 2);
  // The skipped ' does not move to the next line.
  PageRun k("12 TL 5 '");
  // Had the line moved, the last entry would be -12.
  EXPECT_EQ(k.interp.textstate().matrix, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
}

// ---- Tokens that reach no operator ----

TEST(Interpreter, OperandsWithoutOperatorAndUnknownWordsAreDropped) {
  // The unknown word takes 1 2 off the stack with it, and the trailing 7 8 meet no operator before
  // the content ends.
  PageRun r("1 2 foo 3 4 m 5 6 l S 7 8");
  EXPECT_EQ(r.body(), (Lines{"paint S-- [m 3 4 l 5 6]"}));
  // None of d0, sh, BX, EX and MP logs a call or disturbs the path being built around them.
  PageRun d("1 2 d0 3 4 m sh BX EX 1 1 l MP S");
  EXPECT_EQ(d.body(), (Lines{"paint S-- [m 3 4 l 1 1]"}));
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

TEST(Interpreter, OperandsPastTheBoundAreDroppedAndCharged) {
  // The operator sees the operands kept: the last ones written are gone.
  std::string content;
  // Fills the stack exactly, so the four numbers that follow find no room. re then reads the last
  // four kept, all 5, which gives the corners 5 5, 10 5, 10 10 and 5 10.
  for (size_t i = 0; i < kMaxOperands; ++i) content += "5 ";
  content += "1 2 3 4 re S";
  EXPECT_EQ(test::PageRun(content).body(), (Lines{"paint S-- [m 5 5 l 10 5 l 10 10 l 5 10 h]"}));
  // Dropped operands count against the page's operator budget.
  std::string flood(2 * (kMaxOperands + kMaxOperatorsPerPage + 1), ' ');
  // Writes a 1 at every other place, which makes kMaxOperands + kMaxOperatorsPerPage + 1 operands.
  // The first kMaxOperands fit and the rest are dropped, one more than the budget allows, so the
  // page stops before re and S.
  for (size_t i = 0; i < flood.size(); i += 2) flood[i] = '1';
  EXPECT_EQ(test::PageRun(flood + "0 0 1 1 re S").body(), Lines{});
}

TEST(Interpreter, SavedStatesAreBoundedButStayBalanced) {
  // Past the bound q saves nothing, yet each Q still matches one q.
  std::string content = "2 0 0 2 0 0 cm q 3 0 0 3 0 0 cm";
  // One state is already saved, so of these only kMaxSavedStates - 1 find room and six are merely
  // counted. The same number of Q operators follows, and the extra Q after them matches the very
  // first q.
  for (size_t i = 0; i < kMaxSavedStates + 5; ++i) content += " q";
  for (size_t i = 0; i < kMaxSavedStates + 5; ++i) content += " Q";
  content += " Q";
  test::PageRun r(content);
  EXPECT_EQ(r.interp.ctm(), (Matrix{2, 0, 0, 2, 0, 0}));
  EXPECT_TRUE(r.interp.gstack().empty());
  // The last entry is end_page, so the one before it is the final matrix restored.
  EXPECT_EQ(r.dev.log[r.dev.log.size() - 2], "ctm 2 0 0 2 0 0");
}

}  // namespace
}  // namespace vostrel
