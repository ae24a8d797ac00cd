/*
 * Checks the value types that carry PDF drawing state: graphics state, text state, colours and the
 * table of predefined colour spaces. The state tests first pin the defaults, then change a copy
 * and look at the original, which must stay as it was, although the font object itself is shared
 * between copies. The colour tests flatten nested patterns to the components of the innermost
 * colour.
 */
#include <gtest/gtest.h>

#include "font/pdf_cid_font.h"
#include "font_test_util.h"
#include "model/color.h"
#include "model/pdf_color_space.h"
#include "model/pdf_graphic_state.h"
#include "model/pdf_text_state.h"

namespace vostrel {
namespace {

TEST(GraphicStateTest, DefaultsAndDeepCopy) {
  PDFGraphicState gs;
  EXPECT_EQ(gs.linewidth, 0.0);
  EXPECT_FALSE(gs.linecap || gs.linejoin || gs.miterlimit || gs.dash || gs.intent || gs.flatness);
  EXPECT_EQ(gs.scolor, Color::gray(0.0));
  EXPECT_EQ(gs.ncolor, Color::gray(0.0));
  EXPECT_EQ(gs.scs, PDFColorSpace("DeviceGray", 1));
  EXPECT_EQ(gs.ncs, PDFColorSpace("DeviceGray", 1));

  // Both values own nested data, a vector and a base colour inside a pattern, so a shallow copy
  // would show up here. If the base were shared, setting g to 1 in the copy would turn the
  // original's components into 1, 1, 0.
  gs.dash = std::make_pair(std::vector<double>{3, 1}, 0.5);
  gs.ncolor = Color::pattern_uncolored(Color::rgb(1, 0, 0), "P1");
  PDFGraphicState copy = gs.copy();
  copy.dash->first.push_back(9);
  std::get<Color::Rgb>(std::get<Color::PatternUncolored>(copy.ncolor.value()).base->value()).g = 1;
  EXPECT_EQ(gs.dash->first, (std::vector<double>{3, 1}));
  EXPECT_EQ(gs.ncolor.to_vec(), (std::vector<double>{1, 0, 0}));
}

TEST(TextStateTest, DefaultsResetAndSharedFont) {
  PDFTextState ts;
  EXPECT_EQ(ts.scaling, 100.0);
  EXPECT_EQ(ts.render, 0);
  EXPECT_EQ(ts.matrix, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(ts.linematrix, (std::array<double, 2>{0, 0}));
  EXPECT_FALSE(ts.font);

  // The shared pointer is made in place and kept nowhere else, so after the copy below exactly two
  // owners remain. A copy that cloned the font would leave the count at 1 and the pointers
  // different.
  ts.font = std::make_shared<const PDFCIDFont>(PDFCIDFont::create(PDFDict{}, std::nullopt));
  ts.fontname = "F1";
  ts.fontsize = 12;
  PDFTextState copy = ts.copy();
  copy.fontsize = 8;
  copy.matrix[4] = 100;
  EXPECT_EQ(ts.fontsize, 12);
  EXPECT_EQ(ts.matrix[4], 0);
  EXPECT_EQ(copy.font.get(), ts.font.get());
  EXPECT_EQ(ts.font.use_count(), 2);
  EXPECT_EQ(copy.fontname, std::optional<std::string>("F1"));

  copy.matrix = {2, 0, 0, 2, 5, 5};
  copy.linematrix = {3, 4};
  // Reset restores the two matrices but leaves the font size of 8 alone.
  copy.reset();
  EXPECT_EQ(copy.matrix, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(copy.linematrix, (std::array<double, 2>{0, 0}));
  EXPECT_EQ(copy.fontsize, 8);
}

TEST(ColorTest, ToVec) {
  EXPECT_EQ(Color::gray(0.5).to_vec(), (std::vector<double>{0.5}));
  EXPECT_EQ(Color::rgb(0.1, 0.2, 0.3).to_vec(), (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(Color::cmyk(0.1, 0.2, 0.3, 0.4).to_vec(), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
  EXPECT_TRUE(Color::pattern_colored("P1").to_vec().empty());
  // Flattening follows the base colours down to the innermost one, here red, and pattern names add
  // nothing. When the chain ends in a coloured pattern there are no components, so the result is
  // empty.
  Color nested = Color::pattern_uncolored(Color::pattern_uncolored(Color::rgb(1, 0, 0), "P2"), "P1");
  EXPECT_EQ(nested.to_vec(), (std::vector<double>{1, 0, 0}));
  EXPECT_TRUE(Color::pattern_uncolored(Color::pattern_colored("Q"), "P").to_vec().empty());
}

TEST(ColorTest, DeepPatternChainIsDestroyedWithoutRecursion) {
  Color c = Color::gray(1);
  // Moving keeps each step cheap, since a deep copy would duplicate the whole chain every time.
  // The result is 200000 nested colours; a destructor that recursed through them could exhaust the
  // stack when c leaves scope, and so could a recursive to_vec.
  for (int i = 0; i < 200000; ++i) c = Color::pattern_uncolored(std::move(c), "P");
  EXPECT_EQ(c.to_vec(), (std::vector<double>{1}));
}

TEST(ColorSpaceTest, PredefinedTable) {
  const auto& t = PREDEFINED_COLORSPACE();
  EXPECT_EQ(t.size(), 9u);
  EXPECT_EQ(find_predefined_colorspace("DeviceCMYK")->ncomponents, 4u);
  EXPECT_EQ(find_predefined_colorspace("Lab")->ncomponents, 3u);
  EXPECT_EQ(find_predefined_colorspace("Pattern")->ncomponents, 1u);
  // ICCBased and DeviceN take their component count from parameters in the document, so no fixed
  // entry can describe them and the lookup gives null.
  EXPECT_EQ(find_predefined_colorspace("ICCBased"), nullptr);
  EXPECT_EQ(find_predefined_colorspace("DeviceN"), nullptr);
  EXPECT_EQ(find_predefined_colorspace("DeviceGray")->name, "DeviceGray");
}

}  // namespace
}  // namespace vostrel
