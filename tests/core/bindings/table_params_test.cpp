// Table settings, explicit lines, geometries and page objects read from
// Python values: the records they become.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arena/page_arena.h"
#include "bindings/python_env.h"
#include "lib/arg_convert.h"
#include "params/table_params.h"
#include "table/page_objects.h"

namespace vostrel::test {
namespace {

namespace py = pybind11;
using py_bind::params::parse_explicit_lines;
using py_bind::params::parse_page_geometries;
using py_bind::params::parse_table_settings;

TableSettings settings_of(const std::string& expr) { return parse_table_settings(py_eval(expr)); }

// An argument that was not passed and an explicit None are separate inputs with the same result.
// Unknown keys are ignored whatever their value: 'Snap_tolerance' shows that case matters, and
// 'text' without an underscore is not taken as a prefixed text key.
TEST(TableSettingsFromPython, NothingGivenMeansTheDefaults) {
  const TableSettings defaults = TableSettings::defaults();
  EXPECT_EQ(parse_table_settings(py_bind::absent()), defaults);
  for (const char* expr : {"None", "{}", "{'chars': object(), 'Snap_tolerance': 'x', 'text': None}"})
    EXPECT_EQ(settings_of(expr), defaults) << expr;
}

struct KeyCase {
  const char* dict;
  // Applies to a copy of the defaults the change that the dict should cause.
  std::function<void(TableSettings&)> expect;
};

// Numbers may come as int, float or bool, with True read as 1. Strategy names are stored as given,
// so 'anything' is no error at this stage. A key without an axis, such as 'snap_tolerance', sets
// both the x and the y field.
TEST(TableSettingsFromPython, EachKeySetsItsFields) {
  const std::vector<KeyCase> cases = {
      {"{'vertical_strategy': 'text'}", [](TableSettings& s) { s.vertical_strategy = "text"; }},
      {"{'horizontal_strategy': 'anything'}", [](TableSettings& s) { s.horizontal_strategy = "anything"; }},
      {"{'snap_tolerance': 1}", [](TableSettings& s) { s.snap_x_tolerance = s.snap_y_tolerance = 1; }},
      {"{'snap_x_tolerance': 1.5}", [](TableSettings& s) { s.snap_x_tolerance = 1.5; }},
      {"{'snap_y_tolerance': True}", [](TableSettings& s) { s.snap_y_tolerance = 1; }},
      {"{'join_tolerance': 2}", [](TableSettings& s) { s.join_x_tolerance = s.join_y_tolerance = 2; }},
      {"{'join_x_tolerance': 4}", [](TableSettings& s) { s.join_x_tolerance = 4; }},
      {"{'join_y_tolerance': 5}", [](TableSettings& s) { s.join_y_tolerance = 5; }},
      {"{'edge_min_length': 7}", [](TableSettings& s) { s.edge_min_length = 7; }},
      {"{'edge_min_length_prefilter': 0.5}", [](TableSettings& s) { s.edge_min_length_prefilter = 0.5; }},
      {"{'min_words_vertical': 9}", [](TableSettings& s) { s.min_words_vertical = 9; }},
      {"{'min_words_horizontal': True}", [](TableSettings& s) { s.min_words_horizontal = 1; }},
      {"{'intersection_tolerance': 6}",
       [](TableSettings& s) { s.intersection_x_tolerance = s.intersection_y_tolerance = 6; }},
      {"{'intersection_x_tolerance': 8}", [](TableSettings& s) { s.intersection_x_tolerance = 8; }},
      {"{'intersection_y_tolerance': 9}", [](TableSettings& s) { s.intersection_y_tolerance = 9; }},
      {"{'explicit_vertical_lines': [10, 20.5]}",
       [](TableSettings& s) {
         // Integers and floats alike become plain coordinates.
         s.explicit_vertical_lines = {ExplicitLine::coord(10), ExplicitLine::coord(20.5)};
       }},
      {"{'explicit_horizontal_lines': None}", [](TableSettings&) {}},
      {"{'explicit_horizontal_lines': [3]}",
       [](TableSettings& s) { s.explicit_horizontal_lines = {ExplicitLine::coord(3)}; }},
      {"{'text_settings': None, 'text_layout': None}", [](TableSettings&) {}},
      {"{'text_layout': True}", [](TableSettings& s) { s.text_settings.layout = true; }},
      {"{'text_settings': {'layout': True, 'x_tolerance': 1}}",
       [](TableSettings& s) {
         // Inside 'text_settings' the keys carry no prefix; 'text_layout' at the top level reaches
         // the same field as 'layout' does here.
         s.text_settings.layout = true;
         s.text_settings.x_tolerance = 1;
       }},
      {"{'text_keep_blank_chars': True, 'text_unknown': object()}",
       [](TableSettings& s) { s.text_settings.keep_blank_chars = true; }},
      {"{'text_char_dir_rotated': 'btt'}", [](TableSettings& s) { s.text_settings.char_dir_rotated = TextDir::Btt; }},
  };
  for (const KeyCase& c : cases) {
    TableSettings expected = TableSettings::defaults();
    c.expect(expected);
    // Comparing the whole record also catches a key that changes a field it should leave alone.
    EXPECT_EQ(settings_of(c.dict), expected) << c.dict;
  }
}

TEST(TableSettingsFromPython, EachTextKeySetsItsField) {
  const std::vector<std::pair<const char*, std::function<void(TextSettings&)>>> cases = {
      {"{'x_tolerance': 1}", [](TextSettings& t) { t.x_tolerance = 1; }},
      {"{'y_tolerance': 2}", [](TextSettings& t) { t.y_tolerance = 2; }},
      {"{'tolerance': 4}", [](TextSettings& t) { t.x_tolerance = t.y_tolerance = 4; }},
      {"{'x_tolerance_ratio': 0.5}", [](TextSettings& t) { t.x_tolerance_ratio = 0.5; }},
      {"{'y_tolerance_ratio': 2}", [](TextSettings& t) { t.y_tolerance_ratio = 2; }},
      {"{'keep_blank_chars': True}", [](TextSettings& t) { t.keep_blank_chars = true; }},
      {"{'use_text_flow': True}", [](TextSettings& t) { t.use_text_flow = true; }},
      {"{'vertical_ttb': False}", [](TextSettings& t) { t.vertical_ttb = false; }},
      {"{'horizontal_ltr': False}", [](TextSettings& t) { t.horizontal_ltr = false; }},
      {"{'expand_ligatures': False}", [](TextSettings& t) { t.expand_ligatures = false; }},
      {"{'layout': True}", [](TextSettings& t) { t.layout = true; }},
      {"{'line_dir': 'btt'}", [](TextSettings& t) { t.line_dir = TextDir::Btt; }},
      {"{'char_dir': 'rtl'}", [](TextSettings& t) { t.char_dir = TextDir::Rtl; }},
      {"{'line_dir_rotated': 'ltr'}", [](TextSettings& t) { t.line_dir_rotated = TextDir::Ltr; }},
      {"{'char_dir_rotated': 'ttb'}", [](TextSettings& t) { t.char_dir_rotated = TextDir::Ttb; }},
      {"{'split_at_punctuation': '.,'}", [](TextSettings& t) { t.split_at_punctuation = ".,"; }},
      {"{'other': object()}", [](TextSettings&) {}},
  };
  for (const auto& [dict, expect] : cases) {
    TableSettings expected = TableSettings::defaults();
    expect(expected.text_settings);
    // Each dict is nested under 'text_settings', so the keys are tested in their unprefixed form.
    // For example, {'tolerance': 4} must set both text tolerances to 4 and leave the table's own
    // tolerances at their defaults.
    EXPECT_EQ(settings_of(std::string("{'text_settings': ") + dict + "}"), expected) << dict;
  }
}

TEST(TableSettingsFromPython, LaterKeysOverrideEarlierOnes) {
  // Keys apply in dict order: 'snap_tolerance' sets both axes to 1, then 'snap_y_tolerance'
  // replaces y with 5.
  const TableSettings a = settings_of("{'snap_tolerance': 1, 'snap_y_tolerance': 5}");
  EXPECT_EQ(a.snap_x_tolerance, 1.0);
  EXPECT_EQ(a.snap_y_tolerance, 5.0);
  // With the order reversed, the 5 is overwritten when the general key sets both axes to 1.
  const TableSettings b = settings_of("{'snap_y_tolerance': 5, 'snap_tolerance': 1}");
  EXPECT_EQ(b.snap_x_tolerance, 1.0);
  EXPECT_EQ(b.snap_y_tolerance, 1.0);

  // Each prefixed key is a dict of its own: its tolerance applies to both axes.
  const TableSettings c = settings_of("{'text_x_tolerance': 1, 'text_tolerance': 2}");
  EXPECT_EQ(c.text_settings.x_tolerance, 2.0);
  EXPECT_EQ(c.text_settings.y_tolerance, 2.0);
  // Inside one dict, tolerance fills only the axes the dict leaves, in any order.
  for (const char* d : {"{'text_settings': {'x_tolerance': 1, 'tolerance': 2}}",
                        "{'text_settings': {'tolerance': 2, 'x_tolerance': 1}}",
                        "{'text_settings': {'tolerance': 9, 'x_tolerance': 1, 'tolerance': 2}}"}) {
    // In the last dict Python itself keeps just the final value of the repeated key, so the parser
    // sees 'tolerance' as 2 and never meets the 9. The specific x value of 1 holds in all three,
    // which leaves y to take the 2.
    const TableSettings s = settings_of(d);
    EXPECT_EQ(s.text_settings.x_tolerance, 1.0) << d;
    EXPECT_EQ(s.text_settings.y_tolerance, 2.0) << d;
  }
  // A dict subclass counts as a dict.
  EXPECT_EQ(settings_of("type('D', (dict,), {})(snap_x_tolerance=2)").snap_x_tolerance, 2.0);
}

// Both x values come first, then top and bottom, unlike BBox, which takes x0, top, x1, bottom. The
// type is fixed because lines given by the user carry "explicit_edge" even when their dict says
// 'line'.
EdgeObj edge(double x0, double x1, double top, double bottom, double w, double h, std::optional<Orientation> o) {
  return EdgeObj{x0, x1, top, bottom, w, h, o, "explicit_edge"};
}

// Without a given orientation, equal x values make an edge vertical and equal top and bottom make
// it horizontal; a given 'h' wins over the vertical shape. The diagonal row shows that 'V' is not
// accepted as vertical. A missing or unconvertible size comes from the coordinates: height 'x'
// with top and bottom both 4 gives 0, while the given width 3 is kept although x runs from 9 to 1.
TEST(ExplicitLinesFromPython, EveryItemKind) {
  const auto v = Orientation::Vertical;
  const auto hz = Orientation::Horizontal;
  const std::vector<std::pair<const char*, std::vector<ExplicitLine>>> cases = {
      {"None", {}},
      {"'abc'", {}},
      {"[10, 20.5, True]", {ExplicitLine::coord(10), ExplicitLine::coord(20.5), ExplicitLine::coord(1)}},
      {"[{'x0': 5, 'x1': 5, 'top': 0, 'bottom': 100}]", {ExplicitLine::edge(edge(5, 5, 0, 100, 0, 100, v))}},
      {"[{'x0': 5, 'x1': 5, 'top': 0, 'bottom': 100, 'orientation': 'h'}]",
       {ExplicitLine::edge(edge(5, 5, 0, 100, 0, 100, hz))}},
      {"[{'x0': 9, 'x1': 1, 'top': 4, 'bottom': 4, 'width': 3, 'height': 'x'}]",
       {ExplicitLine::edge(edge(9, 1, 4, 4, 3, 0, hz))}},
      {"[{'x0': 0, 'x1': 10, 'top': 0, 'bottom': 10, 'orientation': 'V', 'object_type': 'line'}]",
       {ExplicitLine::edge(edge(0, 10, 0, 10, 10, 10, std::nullopt))}},
      {"[{'x0': 5, 'x1': 5, 'top': 0, 'bottom': 100, 'object_type': 'rect'}]",
       {ExplicitLine::rect(BBox{5, 0, 5, 100})}},
      {"[{'pts': [(1, 2), (3, 4)], 'x0': 'ignored'}]", {ExplicitLine::curve({Point{1, 2}, Point{3, 4}})}},
      {"[{'x0': 5, 'x1': 5, 'top': 0}, 'text', None, [1, 2], {'x0': '5', 'x1': 5, 'top': 0, 'bottom': 1}]", {}},
  };
  // 'pts' takes precedence over box coordinates, so the bad 'x0' beside it does no harm. Items
  // that lack a coordinate, hold one as a string or are of another kind are skipped without an
  // error, which is why the last row yields an empty list.
  for (const auto& [expr, expected] : cases) EXPECT_EQ(parse_explicit_lines(py_eval(expr)), expected) << expr;
}

TEST(PageGeometriesFromPython, TupleAndDictForms) {
  // The positional form holds page box, media box, initial doctop and the crop flag, in that
  // order; the dict form names the same four and ignores other keys. Lists are accepted wherever
  // tuples are, both for a whole entry and for a box.
  const std::vector<PageGeometry> g = parse_page_geometries(py_eval(
      "[((0, 10, 600, 800), (0, 0, 612, 792), 0, False),"
      " {'page_bbox': (1, 2, 3, 4), 'mediabox': [5, 6, 7, 8], 'initial_doctop': 792, 'force_crop': True,"
      "  'other': None},"
      " [[0, 0, 1, 1], (0, 0, 2, 2), 3.5, True]]"));
  // The size is asserted, not just expected, because the lines below index into the vector.
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0], (PageGeometry{BBox{0, 10, 600, 800}, Rect{0, 0, 612, 792}, 0, false}));
  EXPECT_EQ(g[1], (PageGeometry{BBox{1, 2, 3, 4}, Rect{5, 6, 7, 8}, 792, true}));
  EXPECT_EQ(g[2], (PageGeometry{BBox{0, 0, 1, 1}, Rect{0, 0, 2, 2}, 3.5, true}));
  EXPECT_TRUE(parse_page_geometries(py_eval("()")).empty());
}

// Character text is looked up through the arena, so the caller must keep the same arena alive
// while it reads the result.
py_bind::table::PageObjects objects_of(const std::string& expr, PageArena& arena, double initial_doctop = 0) {
  return py_bind::table::read_page_objects(py_eval(expr), initial_doctop, arena);
}

TEST(PageObjectsFromPython, CharactersWithTheirDefaults) {
  PageArena arena;
  const auto page = objects_of(
      "{'char': ["
      " {'text': 'a', 'x0': 1, 'x1': 3, 'top': 20, 'bottom': 10},"
      " {'text': b'b\\xff', 'x0': 0, 'x1': 1, 'top': 0, 'bottom': 1, 'doctop': 7, 'width': 9, 'height': 8,"
      "  'size': 12, 'upright': False},"
      " {'text': 'c', 'x0': 0, 'x1': 1, 'top': 0, 'bottom': 1, 'upright': 0, 'size': 'big'},"
      " {'x0': 0, 'x1': 1, 'top': 0, 'bottom': 1},"
      " {'text': 'd', 'x0': '0', 'x1': 1, 'top': 0, 'bottom': 1},"
      " {'text': 5, 'x0': 0, 'x1': 1, 'top': 0, 'bottom': 1},"
      " ('text', 'e')],"
      " 'chars': None}",
      arena, 100);
  // Seven entries go in and three come out. Dropped without an error are the one with no text, the
  // one whose x0 is a string, the one whose text is a number and the tuple.
  ASSERT_EQ(page.chars.size(), 3u);
  const CharObj& a = page.chars[0];
  EXPECT_EQ(arena.resolve(a.text), "a");
  // A missing doctop is the page's initial doctop plus top: 100 + 20 = 120.
  EXPECT_EQ(a.doctop, 120.0);
  EXPECT_EQ(a.width, 2.0);
  // Expected positive although this character has top 20 and bottom 10, where bottom minus top
  // would be -10.
  EXPECT_EQ(a.height, 10.0);
  EXPECT_EQ(a.size, 0.0);
  EXPECT_TRUE(a.upright);
  const CharObj& b = page.chars[1];
  // Text may also be bytes; the byte 0xff is not valid UTF-8 and becomes U+FFFD.
  EXPECT_EQ(arena.resolve(b.text), "b\xEF\xBF\xBD");
  // Given values are taken as they are: doctop stays 7 without the page's 100 added, and width
  // stays 9 although x1 - x0 is 1.
  EXPECT_EQ((std::vector<double>{b.doctop, b.width, b.height, b.size}), (std::vector<double>{7, 9, 8, 12}));
  EXPECT_FALSE(b.upright);
  // upright counts only as a bool; a size that does not convert is missing.
  EXPECT_TRUE(page.chars[2].upright);
  EXPECT_EQ(page.chars[2].size, 0.0);
  EXPECT_TRUE(page.edges.empty());
}

// Same field order as edge(), but with a free type, since edges read from a page record which kind
// of object they came from.
EdgeObj made(double x0, double x1, double top, double bottom, double w, double h, std::optional<Orientation> o,
             const char* type) {
  return EdgeObj{x0, x1, top, bottom, w, h, o, type};
}

// The output order is lines, then rectangles, then curves, whatever the order of the dict. A line
// keeps a given height (3, where its coordinates differ by 0.5), but rectangle edges are measured
// from the corners, so the given width 1 is ignored and the top edge is 100 wide.
TEST(PageObjectsFromPython, LinesRectanglesAndCurvesInKeyOrder) {
  const auto hz = Orientation::Horizontal;
  const auto v = Orientation::Vertical;
  PageArena arena;
  // Given in another order than they are read.
  const auto page = objects_of(
      "{'curve': ["
      "  {'pts': [(0, 0), (10, 0), (10, 5), (0, 9)]},"
      "  {'pts': [[1, 1], [2, 2]], 'path': [('m', (10, 20)), ('l', (30, 20))]},"
      "  {'path': [[(1, 2), (3, 2)], ('c', (0, 0), [4, 4], (9, 9))]},"
      "  {'pts': [(1, 1)], 'path': 7}],"
      " 'rect': [{'x0': 10, 'x1': 110, 'top': 50, 'bottom': 80, 'width': 1}],"
      " 'line': [{'x0': 0, 'x1': 100, 'top': 50.0, 'bottom': 50.0},"
      "          {'x0': 5, 'x1': 5, 'top': 50.0, 'bottom': 50.5, 'height': 3}]}",
      arena);
  // A rectangle gives its top, bottom, left and right edge, in that order. A curve gives one edge
  // per pair of neighbouring points and is not closed, so four points make three edges. From (10,
  // 5) to (0, 9) the x values are sorted to 0 and 10, and as neither axis is constant there is no
  // orientation. The last curve has a single point, hence no pair and no edge.
  const std::vector<EdgeObj> expected = {
      made(0, 100, 50, 50, 100, 0, hz, "line"),
      made(5, 5, 50, 50.5, 0, 3, v, "line"),
      made(10, 110, 50, 50, 100, 0, hz, "rect_edge"),
      made(10, 110, 80, 80, 100, 0, hz, "rect_edge"),
      made(10, 10, 50, 80, 0, 30, v, "rect_edge"),
      made(110, 110, 50, 80, 0, 30, v, "rect_edge"),
      made(0, 10, 0, 0, 10, 0, hz, "curve_edge"),
      made(10, 10, 0, 5, 0, 5, v, "curve_edge"),
      made(0, 10, 5, 9, 10, 4, std::nullopt, "curve_edge"),
      // "pts" of lists give no points, so "path" is read.
      made(10, 30, 20, 20, 20, 0, hz, "curve_edge"),
      // Segment elements: a first element that is a point counts; lists never do.
      made(1, 3, 2, 2, 2, 0, hz, "curve_edge"),
      made(0, 3, 0, 2, 3, 2, std::nullopt, "curve_edge"),
      made(0, 9, 0, 9, 9, 9, std::nullopt, "curve_edge"),
  };
  // Stops the test on a wrong count, since the loop below indexes both vectors by the same i.
  ASSERT_EQ(page.edges.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(page.edges[i], expected[i]) << i;
}

// The smaller and the larger x are both taken from the one usable value, so x0 and x1 are 4 and no
// NaN reaches the edge.
TEST(PageObjectsFromPython, CurveEndsWithNanTakeTheOtherCoordinate) {
  PageArena arena;
  const auto page = objects_of("{'curve': [{'pts': [(float('nan'), 1), (4, 6)]}]}", arena);
  ASSERT_EQ(page.edges.size(), 1u);
  EXPECT_EQ(page.edges[0].x0, 4.0);
  EXPECT_EQ(page.edges[0].x1, 4.0);
  EXPECT_EQ(page.edges[0].top, 1.0);
  // The finished edge has equal x values, yet it is not vertical: NaN never compares equal to 4,
  // so the two ends do not count as sharing an x.
  EXPECT_FALSE(page.edges[0].orientation.has_value());
}

}  // namespace
}  // namespace vostrel::test
