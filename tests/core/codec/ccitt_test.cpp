#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/ccitt_code_tables.h"
#include "codec/ccitt_fax_decoder.h"
#include "codec/ccitt_g4_parser.h"
#include "codec/flate.h"
#include "codec_test_support.h"

namespace vostrel {
namespace {

using test::bits_to_bytes;
using Line = CCITTG4Parser::Line;

Bytes decode(size_t width, const Bytes& data, bool reversed = false) {
  CCITTFaxDecoder d(width, false, reversed);
  d.feedbytes(data);
  return d.close();
}

TEST(CcittTrees, HoldEveryCodeOnce) {
  EXPECT_EQ(ccitt::mode_tree().leaf_count(), 18u);
  EXPECT_EQ(ccitt::white_tree().leaf_count(), 104u);
  EXPECT_EQ(ccitt::black_tree().leaf_count(), 104u);
  EXPECT_EQ(ccitt::uncompressed_tree().leaf_count(), 14u);
}

TEST(CcittTrees, ConflictingCodesAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"1", "10"},   // through a leaf
      {"10", "1"},   // ending on a branch
      {"01", "01"},  // the same code twice
  };
  for (const auto& [first, second] : cases) {
    ccitt::HuffTree t;
    t.add(ccitt::HuffValue::of_run(1), first);
    try {
      t.add(ccitt::HuffValue::of_run(2), second);
      ADD_FAILURE() << first << " then " << second;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "Conflicting Huffman codes");
    }
  }
}

// Hand-coded data: mode codes and run lengths written out bit by bit.
TEST(CcittDecoder, HandCodedLines) {
  struct Case {
    const char* what;
    size_t width;
    const char* bits;
    Bytes packed;
    Bytes packed_reversed;
  };
  const Case cases[] = {
      // V0 against the all-white reference line (b1 is the line's end); the
      // seven 0 bits after it start longer mode codes and give nothing.
      {"one all-white line", 8, "1", {0xFF}, {0x00}},
      {"a width that is not a multiple of 8", 13, "1", {0xFF, 0xF8}, {0x00, 0x00}},
      {"horizontal: white 3, black 5", 8, "001 1000 0011", {0xE0}, {0x1F}},
      {"a run past the line's end is cut and completes the line", 8, "001 0111 0000111", {0xC0}, {0x3F}},
      {"make-up and terminating codes add up", 80, "001 11011 00110101 10 1",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0xFF},
       {0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0}},
      // Line 0: H white 3 black 2, V0. Line 1 against it: V0, VR1, V0.
      // Line 2: pass then V0. Line 3: VL3 then V0.
      {"vertical and pass modes", 8, "001 1000 11 1  1 011 1  0001 1  0000010 1",
       {0xE7, 0xE3, 0xFF, 0xF8}, {0x18, 0x1C, 0x00, 0x07}},
      // H white 2 black 0, uncompressed mode: "1", "01", exit "T00" (colour
      // black, one black pixel), then V0 fills the rest with black.
      {"uncompressed mode", 8, "001 0111 0000110111 0000001111 1 01 00000011 1", {0xE8}, {0x17}},
      // No mode code goes on 0000000 1: the 1 is dropped and the next bits go on
      // from the seven 0 bits, where the next 1 leads nowhere too.
      {"bits that start no code are dropped", 8, "00000001 1", {}, {}},
      {"nothing after the end-of-block code", 8, "000000000001000000000001 1 1 1", {}, {}},
  };
  for (const Case& c : cases) {
    const Bytes data = bits_to_bytes(c.bits);
    EXPECT_EQ(decode(c.width, data), c.packed) << c.what;
    EXPECT_EQ(decode(c.width, data, true), c.packed_reversed) << c.what;
    // Any split of the data over several calls gives the same lines.
    for (size_t i = 0; i <= data.size(); ++i) {
      for (size_t j = i; j <= data.size(); ++j) {
        CCITTFaxDecoder d(c.width);
        d.feedbytes(ByteView(data).subspan(0, i));
        d.feedbytes(ByteView(data).subspan(i, j - i));
        d.feedbytes(ByteView(data).subspan(j));
        EXPECT_EQ(d.close(), c.packed) << c.what << " split at " << i << ", " << j;
      }
    }
  }
}

TEST(CcittParser, CompletedLinesCarryTheirNumbers) {
  CCITTG4Parser p(8);
  p.feedbytes(bits_to_bytes("001 1000 11 1  1 011 1"));
  const auto lines = p.take_completed_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (CCITTG4Parser::CompletedLine{0, {1, 1, 1, 0, 0, 1, 1, 1}}));
  EXPECT_EQ(lines[1], (CCITTG4Parser::CompletedLine{1, {1, 1, 1, 0, 0, 0, 1, 1}}));
  EXPECT_EQ(p.refline(), lines[1].bits);
  EXPECT_TRUE(p.take_completed_lines().empty());
  EXPECT_EQ(p.y(), 2u);
}

TEST(CcittParser, EndOfBlockHoldsUntilReset) {
  CCITTG4Parser p(8);
  EXPECT_FALSE(p.feedbytes(bits_to_bytes("000000000001000000000001")));
  EXPECT_FALSE(p.feedbytes(Bytes{0x80}));
  EXPECT_TRUE(p.take_completed_lines().empty());
  p.reset();
  EXPECT_TRUE(p.feedbytes(Bytes{0x80}));
  EXPECT_EQ(p.take_completed_lines().size(), 1u);
}

TEST(CcittParser, ResetDropsLinesAndState) {
  CCITTG4Parser p(8);
  p.feedbytes(bits_to_bytes("001 1000 11 1  001"));  // one line, then inside horizontal mode
  EXPECT_EQ(p.state(), ParseState::Horiz1);
  p.reset();
  EXPECT_EQ(p.state(), ParseState::Mode);
  EXPECT_EQ(p.y(), 0u);
  EXPECT_EQ(p.curpos(), -1);
  EXPECT_EQ(p.refline(), Line(8, 1));
  EXPECT_TRUE(p.take_completed_lines().empty());
}

// The steps driven one at a time, as a caller of the parser may.
TEST(CcittParser, LineSteps) {
  CCITTG4Parser p(8);
  p.do_horizontal(3, 2);
  EXPECT_EQ(p.get_bits(), "11100");
  EXPECT_EQ(p.curpos(), 5);

  // Pass: b1 and b2 are the two changes of the reference line 11 00 1111.
  p.reset();
  p.set_curline({1, 1, 0, 0, 1, 1, 1, 1});
  p.reset_line();
  p.set_color(1);
  p.do_pass();
  EXPECT_EQ(p.curpos(), 4);
  EXPECT_EQ(p.get_bits(), "1111");
  EXPECT_EQ(p.color(), 1);

  // A vertical target left of the line's start ends the line.
  p.reset();
  p.set_curline({0, 0, 0, 0, 1, 1, 1, 1});
  p.reset_line();
  p.do_vertical(-1);  // b1 = 0
  EXPECT_EQ(p.curpos(), 8);
  EXPECT_EQ(p.color(), 0);
  EXPECT_EQ(p.curline(), Line(8, 1));

  // Uncompressed pixels at the start of a line (position -1) are dropped.
  p.reset();
  p.do_uncompressed("0101");
  EXPECT_EQ(p.curpos(), -1);
  EXPECT_EQ(p.curline(), Line(8, 1));

  // A run that fills the line completes it; what is left is dropped.
  CCITTG4Parser q(4);
  q.set_curpos(0);
  q.do_uncompressed("010011");
  const auto lines = q.take_completed_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].bits, (Line{0, 1, 0, 0}));
  EXPECT_EQ(q.curpos(), -1);
  EXPECT_EQ(q.curline(), Line(4, 1));
}

// However a line's pixels were written, the line after it starts all white,
// and the steps on it see the finished line as it was.
TEST(CcittParser, ANewLineStartsWhiteWhateverTheLastOneHeld) {
  struct Case {
    const char* what;
    std::function<void(CCITTG4Parser&)> write;  // writes and completes line 0
    Line line0;
    int64_t b1;  // where V0 from the start of line 1 goes, against line 0
  };
  const Case cases[] = {
      {"horizontal mode, black to the end",
       [](CCITTG4Parser& p) { p.do_horizontal(3, 9); },
       {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"vertical mode in black",
       [](CCITTG4Parser& p) {
         p.set_color(0);
         p.do_vertical(0);
       },
       Line(12, 0), 0},
      {"uncompressed pixels, the last one black",
       [](CCITTG4Parser& p) {
         p.set_curpos(0);
         p.do_uncompressed("111111111110");
       },
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 11},
      {"white written over black",
       [](CCITTG4Parser& p) {
         p.set_color(0);
         p.do_horizontal(5, 0);
         p.set_curpos(2);
         p.set_color(1);
         p.do_horizontal(3, 0);
         p.set_curpos(12);
       },
       {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
      {"a line set by the caller",
       [](CCITTG4Parser& p) {
         p.set_curline({1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0});
         p.set_curpos(12);
       },
       {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    CCITTG4Parser p(12);
    c.write(p);
    if (!p.has_completed_lines()) p.flush_line();  // uncompressed pixels complete the line themselves
    const auto lines = p.take_completed_lines();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0].bits, c.line0) << c.what;
    EXPECT_EQ(p.refline(), c.line0) << c.what;
    EXPECT_EQ(p.curline(), Line(12, 1)) << c.what;
    p.do_vertical(0);
    EXPECT_EQ(p.curpos(), c.b1) << c.what;
    EXPECT_EQ(p.get_bits(), std::string(static_cast<size_t>(c.b1), '1')) << c.what;
    // Completing line 1 in black leaves line 2 white too.
    p.set_color(0);
    p.do_horizontal(12, 0);
    p.flush_line();
    EXPECT_EQ(p.curline(), Line(12, 1)) << c.what;
  }
}

// Widths, lines and positions that decoding never makes but a caller can set:
// no step reads or writes outside a line.
TEST(CcittParser, StepsStayInsideTheLines) {
  constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
  struct Case {
    size_t width;
    size_t curline_size;
    int64_t curpos;
  };
  const Case cases[] = {
      {0, 0, -1}, {0, 0, 0},   {1, 1, -1},  {8, 3, -1},   {8, 3, 2},    {8, 12, 9},
      {8, 8, -7}, {8, 8, 100}, {8, 8, kFar}, {8, 8, kFar - 1}, {13, 0, 5}, {8, 8, 8},
  };
  for (const Case& c : cases) {
    for (int step = 0; step < 6; ++step) {
      CCITTG4Parser p(c.width);
      p.set_curline(Line(c.curline_size, 0));
      p.set_curpos(c.curpos);
      switch (step) {
        case 0: p.do_vertical(-3); break;
        case 1: p.do_vertical(3); break;
        case 2: p.do_pass(); break;
        case 3: p.do_horizontal(5, 5000); break;
        case 4: p.do_uncompressed("10101"); break;
        case 5: p.flush_line(); break;
      }
      const std::string bits = p.get_bits();
      if (p.take_completed_lines().empty()) {
        EXPECT_EQ(p.curline().size(), c.curline_size);
        EXPECT_LE(bits.size(), c.curline_size);
      } else {
        EXPECT_EQ(p.curline().size(), c.width);
      }
    }
  }
  // Concrete results: writes stop at the line's end, get_bits is clamped.
  CCITTG4Parser p(8);
  p.set_curline(Line(3, 1));
  p.set_color(0);
  p.do_horizontal(5, 5);
  EXPECT_EQ(p.curpos(), 3);
  EXPECT_EQ(p.get_bits(), "000");
  p.set_curpos(100);
  EXPECT_EQ(p.get_bits(), "000");
  p.set_curpos(-5);
  EXPECT_EQ(p.get_bits(), "");
  // Width 0: every mode code completes an empty line.
  CCITTG4Parser zero(0);
  zero.feedbytes(Bytes{0xFF});
  EXPECT_EQ(zero.take_completed_lines().size(), 8u);
}

// The reference bitmap holds runs of every length from 0 to 2560 of both
// colours, each alone on a row after an all-white row (so tiffcp coded them in
// horizontal mode), then text-like rows; tiffcp coded it as one Group 4 strip
// (see tests/fixtures/README.md). TIFF stores white as 0, hence `reversed`.
TEST(CcittDecoder, DecodesTheStripOfAStandardEncoder) {
  const auto bitmap = test::read_tiff_strip(test::read_fixture("codec/g4-bitmap.tif"));
  const auto strip = test::read_tiff_strip(test::read_fixture("codec/g4-strip.tif"));
  ASSERT_EQ(bitmap.compression, 8u);  // deflate
  ASSERT_EQ(strip.compression, 4u);   // Group 4
  ASSERT_EQ(strip.width, bitmap.width);
  const Bytes rows = flate_decode(bitmap.data);
  const size_t row_bytes = (bitmap.width + 7) / 8;
  ASSERT_EQ(rows.size(), row_bytes * bitmap.height);

  const Bytes decoded = decode(strip.width, strip.data, true);
  ASSERT_EQ(decoded.size(), rows.size());
  for (size_t y = 0; y < bitmap.height; ++y) {
    const auto at = static_cast<long>(y * row_bytes);
    ASSERT_TRUE(std::equal(rows.begin() + at, rows.begin() + at + static_cast<long>(row_bytes), decoded.begin() + at))
        << "row " << y;
  }

  // Fed in random pieces, the same bytes.
  std::mt19937 rng(1142);
  CCITTFaxDecoder pieces(strip.width, false, true);
  for (size_t pos = 0; pos < strip.data.size();) {
    const size_t n = std::min<size_t>(strip.data.size() - pos, rng() % 40);
    pieces.feedbytes(ByteView(strip.data).subspan(pos, n));
    pos += n;
  }
  EXPECT_EQ(pieces.close(), rows);
}

// Any pixel value other than the one that leaves its bit clear sets it, at
// every position of a byte and in a line's last, partial byte.
TEST(CcittDecoder, OutputLinePacksEveryPixel) {
  std::mt19937 rng(28);
  for (bool reversed : {false, true}) {
    for (size_t n = 0; n <= 40; ++n) {
      std::vector<CCITTG4Parser::Pixel> bits(n);
      for (auto& b : bits) b = static_cast<CCITTG4Parser::Pixel>(rng() % 4 == 0 ? static_cast<int>(rng() % 256) - 128 : rng() % 2);
      Bytes expected((n + 7) / 8, 0);
      for (size_t i = 0; i < n; ++i) {
        if (bits[i] != (reversed ? 1 : 0)) expected[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
      }
      CCITTFaxDecoder d(n, false, reversed);
      d.output_line(0, bits);
      EXPECT_EQ(d.close(), expected) << "n " << n << " reversed " << reversed;
    }
  }
}

// Lines completed by step calls on the decoder's parser go out with the next
// data, before the lines that data completes, and count towards the cap.
TEST(CcittDecoder, LinesCompletedByStepsGoOutBeforeTheNextData) {
  for (std::optional<size_t> cap : {std::optional<size_t>(), std::optional<size_t>(1)}) {
    CCITTFaxDecoder d(8, false, false, cap);
    d.parser().do_horizontal(3, 5);  // white 3, black 5: the line is full
    d.parser().flush_line();
    EXPECT_TRUE(d.close().empty());
    d.feedbytes(bits_to_bytes("001 0111 0010"));  // horizontal: white 2, black 6
    EXPECT_EQ(d.close(), cap ? Bytes{0xE0} : (Bytes{0xE0, 0xC0}));
    EXPECT_EQ(d.stopped_at_limit(), cap.has_value());
    EXPECT_FALSE(d.parser().has_completed_lines());
  }
}

TEST(CcittDecoder, CloseCopiesAndKeepsTheDecoderUsable) {
  CCITTFaxDecoder d(8);
  d.feedbytes(Bytes{0x80});
  EXPECT_EQ(d.close(), Bytes{0xFF});
  EXPECT_EQ(d.close(), Bytes{0xFF});
  d.parser().reset();  // the seven 0 bits after the code left a code open
  d.feedbytes(bits_to_bytes("001 1000 0011"));
  EXPECT_EQ(d.close(), (Bytes{0xFF, 0xE0}));
}

}  // namespace
}  // namespace vostrel
