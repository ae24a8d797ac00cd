// Table settings and their defaults, the page-skipping rule, the real-key
// equality of maps and the union box of a table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "layout/table/key_f64.h"
#include "layout/table/table.h"
#include "layout/table/table_ids.h"
#include "layout/table/table_settings.h"

namespace vostrel {
namespace {

// Builds settings, keys and boxes by hand and checks them directly, with no page or characters
// involved. The settings tests fix the starting values, show that a copy shares nothing with its
// source, and run the skip rule through a table of cases. The key tests then fix which doubles and
// boxes count as the same map entry, and the last test folds cells into one box. Only the two
// constants are shared, so the tests can run in any order.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(TableSettingsTest, DefaultsFieldByField) {
  const TableSettings s = TableSettings::defaults();
  EXPECT_EQ(s.probe_policy, TableProbePolicy::Auto);
  EXPECT_EQ(s.vertical_strategy, "lines");
  EXPECT_EQ(s.horizontal_strategy, "lines");
  EXPECT_TRUE(s.explicit_vertical_lines.empty());
  EXPECT_TRUE(s.explicit_horizontal_lines.empty());
  EXPECT_EQ(s.snap_x_tolerance, 3.0);
  EXPECT_EQ(s.snap_y_tolerance, 3.0);
  EXPECT_EQ(s.join_x_tolerance, 3.0);
  EXPECT_EQ(s.join_y_tolerance, 3.0);
  EXPECT_EQ(s.edge_min_length, 3.0);
  EXPECT_EQ(s.edge_min_length_prefilter, 1.0);
  EXPECT_EQ(s.min_words_vertical, 3u);
  EXPECT_EQ(s.min_words_horizontal, 1u);
  EXPECT_EQ(s.intersection_x_tolerance, 3.0);
  EXPECT_EQ(s.intersection_y_tolerance, 3.0);

  const TextSettings& t = s.text_settings;
  EXPECT_EQ(t.x_tolerance, 3.0);
  EXPECT_EQ(t.y_tolerance, 3.0);
  EXPECT_FALSE(t.x_tolerance_ratio.has_value());
  EXPECT_FALSE(t.y_tolerance_ratio.has_value());
  EXPECT_FALSE(t.keep_blank_chars);
  EXPECT_FALSE(t.use_text_flow);
  EXPECT_TRUE(t.vertical_ttb);
  EXPECT_TRUE(t.horizontal_ltr);
  EXPECT_EQ(t.line_dir, TextDir::Ttb);
  EXPECT_EQ(t.char_dir, TextDir::Ltr);
  EXPECT_FALSE(t.line_dir_rotated.has_value());
  EXPECT_FALSE(t.char_dir_rotated.has_value());
  EXPECT_EQ(t.split_at_punctuation, "");
  EXPECT_TRUE(t.expand_ligatures);
  EXPECT_FALSE(t.layout);
  // Compared as a whole, the nested settings must equal a freshly built TextSettings, so
  // defaults() may not diverge from the member defaults.
  EXPECT_EQ(t, TextSettings{});
}

TEST(TableSettingsTest, CopiesAreDeep) {
  TableSettings a;
  a.explicit_vertical_lines.push_back(ExplicitLine::curve({{0, 0}, {0, 10}}));
  TableSettings b = a;
  // Writes through the copy: if the two shared their points, a's x would turn into 5 as well.
  // std::get throws if the line does not hold a Curve.
  std::get<ExplicitLine::Curve>(b.explicit_vertical_lines[0].value).points[0].x = 5;
  b.text_settings.split_at_punctuation = ",";
  EXPECT_EQ(std::get<ExplicitLine::Curve>(a.explicit_vertical_lines[0].value).points[0].x, 0);
  EXPECT_EQ(a.text_settings.split_at_punctuation, "");
}

// The strategy texts are compared byte for byte, so only an exact "text"
// keeps a page without edges under Auto.
TEST(TableSettingsTest, SkipRuleByPolicyAndStrategy) {
  struct Case {
    TableProbePolicy policy;
    const char* vertical;
    const char* horizontal;
    bool has_edges;
    bool skip;
  };
  // A page with edges is kept under each policy. Without edges, Auto skips unless either strategy
  // is "text", Always skips even with "text", and Never keeps the page.
  const Case cases[] = {
      {TableProbePolicy::Auto, "lines", "lines", true, false},
      {TableProbePolicy::Always, "lines", "lines", true, false},
      {TableProbePolicy::Never, "lines", "lines", true, false},
      {TableProbePolicy::Auto, "lines", "lines", false, true},
      {TableProbePolicy::Auto, "text", "lines", false, false},
      {TableProbePolicy::Auto, "lines", "text", false, false},
      {TableProbePolicy::Auto, "Text", "lines", false, true},
      {TableProbePolicy::Auto, "text ", "lines", false, true},
      {TableProbePolicy::Auto, "explicit", "explicit", false, true},
      {TableProbePolicy::Always, "text", "text", false, true},
      {TableProbePolicy::Never, "lines", "lines", false, false},
  };
  for (const Case& c : cases) {
    TableSettings s;
    s.probe_policy = c.policy;
    s.vertical_strategy = c.vertical;
    s.horizontal_strategy = c.horizontal;
    EXPECT_EQ(should_skip_tables(s, c.has_edges), c.skip)
        << static_cast<int>(c.policy) << " '" << c.vertical << "' '" << c.horizontal << "' "
        << c.has_edges;
  }
  TableSettings s;
  s.vertical_strategy = "LINES";
  EXPECT_FALSE(uses_text_strategy(s));
  // The explicit length 5 keeps the trailing NUL in the string; built from the literal alone it
  // would stop at four characters and match "text".
  s.horizontal_strategy = std::string("text\0", 5);
  EXPECT_FALSE(uses_text_strategy(s));
}

TEST(KeyF64Test, ZerosShareAKeyAndSoDoNaNs) {
  std::unordered_map<KeyF64, int, KeyF64Hash> hashed;
  hashed[KeyF64(0.0)] = 1;
  hashed[KeyF64(-0.0)] = 2;
  hashed[KeyF64(kNaN)] = 3;
  hashed[KeyF64(-kNaN)] = 4;
  // bit_cast keeps this exact bit pattern, which differs from kNaN's, so hashing or comparing raw
  // bits would give NaN more than one entry.
  hashed[KeyF64(std::bit_cast<double>(0x7FF0000000000001ULL))] = 5;  // a signalling NaN
  hashed[KeyF64(1.0)] = 6;
  // Six writes leave three entries, for zero, NaN and 1.0, and the last write to each wins: 2 for
  // zero, 5 for NaN.
  ASSERT_EQ(hashed.size(), 3u);
  EXPECT_EQ(hashed[KeyF64(0.0)], 2);
  EXPECT_EQ(hashed[KeyF64(kNaN)], 5);

  std::map<KeyF64, int, KeyF64Less> ordered;
  // Plain < is no valid map order once NaN is present, so the comparator must place it: here after
  // +infinity. Seven values fold into five keys, with zero and NaN counted twice.
  for (double v : {kNaN, 2.0, -kInf, -0.0, kInf, 0.0, -kNaN}) ordered[KeyF64(v)] += 1;
  std::vector<double> keys;
  std::vector<int> counts;
  for (const auto& [k, n] : ordered) {
    keys.push_back(k.value);
    counts.push_back(n);
  }
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0], -kInf);
  // Since -0.0 == 0.0, this accepts either sign for the stored zero.
  EXPECT_EQ(keys[1], 0.0);
  EXPECT_EQ(keys[2], 2.0);
  EXPECT_EQ(keys[3], kInf);
  EXPECT_TRUE(std::isnan(keys[4]));
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 1, 2}));
}

TEST(BBoxKeyTest, BitIdenticalBoxesOnly) {
  const BBox a{0.0, 1.0, 2.0, 3.0};
  EXPECT_EQ(BBoxKey::of(a), BBoxKey::of(BBox{0.0, 1.0, 2.0, 3.0}));
  // Equal keys must also hash equally, or an unordered map would miss the entry.
  EXPECT_EQ(BBoxKeyHash{}(BBoxKey::of(a)), BBoxKeyHash{}(BBoxKey::of(BBox{0.0, 1.0, 2.0, 3.0})));
  // Unlike KeyF64, the box key tells -0.0 from 0.0.
  EXPECT_FALSE(BBoxKey::of(a) == BBoxKey::of(BBox{-0.0, 1.0, 2.0, 3.0}));
}

TEST(TableBBoxTest, UnionSkipsNaNSidesAndEmptyIsInverted) {
  // With no cells the minima stay at +infinity and the maxima at -infinity, so the first real side
  // replaces them.
  EXPECT_EQ(Table{}.bbox(), (BBox{kInf, kInf, -kInf, -kInf}));
  // A NaN side drops out alone, not its whole box: the second cell still supplies top 5 and right
  // side 50, while the third gives left 0 and bottom 45.
  const Table t{{BBox{10, 20, 30, 40}, BBox{kNaN, 5, 50, kNaN}, BBox{0, 25, 5, 45}}};
  EXPECT_EQ(t.bbox(), (BBox{0, 5, 50, 45}));
  // Nothing reorders a box given upside down.
  EXPECT_EQ((BBox{0, 10, 5, 4}).height(), -6);
}

}  // namespace
}  // namespace vostrel
