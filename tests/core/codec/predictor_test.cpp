#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "codec/predictor.h"

namespace vostrel {
namespace {

TEST(PngPredictor, PaethTiesPreferLeftThenUp) {
  EXPECT_EQ(paeth_predictor(10, 10, 10), 10);
  EXPECT_EQ(paeth_predictor(1, 2, 3), 1);    // p=0: left is nearest
  EXPECT_EQ(paeth_predictor(5, 9, 5), 9);    // p=9: up
  EXPECT_EQ(paeth_predictor(9, 5, 7), 7);    // p=7: upper-left
  EXPECT_EQ(paeth_predictor(200, 100, 150), 150);
}

TEST(PngPredictor, EachFilterType) {
  // Two rows of 3 columns, 1 colour, 8 bits; the first row is None.
  struct Case {
    uint8_t type;
    Bytes row2;
    Bytes expected2;
  } cases[] = {
      {0, {1, 2, 3}, {1, 2, 3}},
      {1, {1, 2, 3}, {1, 3, 6}},                      // Sub
      {2, {1, 2, 3}, {11, 22, 33}},                   // Up
      {3, {1, 2, 3}, {6, 2 + (6 + 20) / 2, 3 + (15 + 30) / 2}},  // Average
      {4, {1, 2, 3}, {11, 22, 33}},                   // Paeth picks up here
      {7, {1, 2, 3}, {1, 2, 3}},                      // unknown: copied
  };
  for (const auto& c : cases) {
    Bytes data{0, 10, 20, 30, c.type};
    data.insert(data.end(), c.row2.begin(), c.row2.end());
    Bytes out = apply_png_predictor(data, 3, 1, 8);
    Bytes expected{10, 20, 30};
    expected.insert(expected.end(), c.expected2.begin(), c.expected2.end());
    EXPECT_EQ(out, expected) << "type " << int{c.type};
  }
}

TEST(PngPredictor, FirstRowUsesZeroAbove) {
  EXPECT_EQ(apply_png_predictor(Bytes{3, 4, 6}, 2, 1, 8), (Bytes{4, 8}));   // Average: 4, 6+2
  EXPECT_EQ(apply_png_predictor(Bytes{4, 4, 6}, 2, 1, 8), (Bytes{4, 10}));  // Paeth = Sub
}

TEST(PngPredictor, SumsWrapModulo256) {
  EXPECT_EQ(apply_png_predictor(Bytes{0, 200, 2, 100}, 1, 1, 8), (Bytes{200, 44}));
}

TEST(PngPredictor, MultiBytePixels) {
  // 2 columns of RGB: Sub looks 3 bytes back.
  Bytes data{1, 1, 2, 3, 10, 10, 10};
  EXPECT_EQ(apply_png_predictor(data, 2, 3, 8), (Bytes{1, 2, 3, 11, 12, 13}));
}

TEST(PngPredictor, IncompleteRowsAreDropped) {
  // Two rows of 5 columns with one extra byte.
  Bytes data{2, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 9};
  EXPECT_EQ(apply_png_predictor(data, 5, 1, 8), (Bytes{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
}

TEST(PngPredictor, SubByteComponentsRoundRowUp) {
  // 10 columns of 1 bit: two data bytes per row.
  Bytes data{0, 0xAA, 0xC0, 2, 0x01, 0x01};
  EXPECT_EQ(apply_png_predictor(data, 10, 1, 1), (Bytes{0xAA, 0xC0, 0xAB, 0xC1}));
}

TEST(PngPredictor, UnusableParametersGiveNothingAndAllocateNothing) {
  const size_t huge = std::numeric_limits<size_t>::max();
  Bytes data{0, 1, 2, 3};
  EXPECT_TRUE(apply_png_predictor(data, 0, 1, 8).empty());
  EXPECT_TRUE(apply_png_predictor(data, huge, 1, 8).empty());                   // overflow
  EXPECT_TRUE(apply_png_predictor(data, size_t(-5), 1, 8).empty());            // negative /Columns
  EXPECT_TRUE(apply_png_predictor(data, 1u << 30, 1, 8).empty());              // row longer than data
  EXPECT_TRUE(apply_png_predictor(data, 1, huge / 2, huge / 2).empty());
  EXPECT_TRUE(apply_png_predictor(data, 4, 1, 8).empty());                      // row+type = 5 > 4
  EXPECT_EQ(apply_png_predictor(data, 3, 1, 8), (Bytes{1, 2, 3}));
}

TEST(TiffPredictor, EightAndSixteenBits) {
  EXPECT_EQ(apply_tiff_predictor(Bytes{1, 1, 1, 5, 5, 5}, 3, 1, 8), (Bytes{1, 2, 3, 5, 10, 15}));
  // RGB: differences per component.
  EXPECT_EQ(apply_tiff_predictor(Bytes{1, 2, 3, 1, 1, 1}, 2, 3, 8), (Bytes{1, 2, 3, 2, 3, 4}));
  // 16-bit: 0x00FF + 0x0001 carries into the high byte.
  EXPECT_EQ(apply_tiff_predictor(Bytes{0x00, 0xFF, 0x00, 0x01}, 2, 1, 16),
            (Bytes{0x00, 0xFF, 0x01, 0x00}));
  EXPECT_EQ(apply_tiff_predictor(Bytes{1, 1}, 2, 1, 4), (Bytes{1, 1}));
  EXPECT_EQ(apply_tiff_predictor(Bytes{1, 1}, size_t(-1), 3, 8), (Bytes{1, 1}));
}

}  // namespace
}  // namespace vostrel
