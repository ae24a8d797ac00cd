// CCITTG4Parser: decodes two-dimensional (Group 4, T.6) fax coding, with the
// uncompressed mode of T.4, fed with bytes in any number of pieces. It rebuilds
// the picture line by line as pixel values (1 white, 0 black).
//
// The line steps (do_vertical, do_pass, do_horizontal, do_uncompressed,
// flush_line) and the position, colour and lines are public so that a caller
// can drive the parser one step at a time. No step reads or writes outside a
// line, whatever width, line or position it is given: reads past the end of
// the reference line stop a search as the line's end does, writes past the end
// of the current line are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/huff_tree.h"
#include "model/shared_bytes.h"

namespace vostrel {

enum class ParseState : uint8_t {
  Mode,          // a mode code is expected
  Horiz1,        // the first run length of horizontal mode
  Horiz2,        // the second run length
  Uncompressed,  // uncompressed-mode codes
};

class CCITTG4Parser {
 public:
  using Pixel = int8_t;
  using Line = std::vector<Pixel>;
  static constexpr Pixel kWhite = 1;
  static constexpr Pixel kBlack = 0;

  struct CompletedLine {
    size_t y = 0;
    Line bits;
    bool operator==(const CompletedLine&) const = default;
  };

  // Takes each line as it completes, before the next one starts.
  using LineSink = std::function<void(size_t y, std::span<const Pixel> bits)>;

  explicit CCITTG4Parser(size_t width, bool bytealign = false);

  size_t width() const { return width_; }
  // Stored for callers; no decoding step reads it.
  bool bytealign() const { return bytealign_; }

  // Back to the start of line 0 with an all-white reference line; drops the
  // lines not yet taken.
  void reset();
  // The current line becomes the reference line; a new all-white line starts.
  void reset_line();

  const Line& curline() const { return curline_; }
  // Replaces the current line; it may have another length than `width`.
  void set_curline(Line line) {
    curline_ = std::move(line);
    cur_white_from_ = curline_.size();
  }
  const Line& refline() const { return refline_; }

  Pixel color() const { return color_; }
  void set_color(Pixel c) { color_ = c; }
  // The position a0: the next pixel to be coded, -1 before the first.
  int64_t curpos() const { return curpos_; }
  void set_curpos(int64_t pos) { curpos_ = pos; }

  size_t y() const { return y_; }
  ParseState state() const { return state_; }
  size_t n1() const { return n1_; }
  size_t n2() const { return n2_; }

  // Decodes the bits, most significant first. The state carries over, so a
  // code may be split between calls. Returns false when an end-of-block code
  // ended the call (the rest of the data is dropped; nothing more decodes
  // until reset).
  bool feedbytes(ByteView data);

  // The line steps. They move `curpos` and `color` and write `curline` but do
  // not complete a line; decoding calls flush_line after them.
  void do_vertical(int32_t dx);
  void do_pass();
  void do_horizontal(size_t n1, size_t n2);
  // Writes one pixel per digit from `curpos` on, completing the line when it
  // is full; digits at a position outside the line are dropped.
  void do_uncompressed(std::string_view bits);

  // Completes the line when `curpos` lies outside 0..width - 1.
  void flush_line();

  // The pixels before `curpos` (clamped to the line), one digit each.
  std::string get_bits() const;

  // While a sink is set, completed lines go to it instead of the list below,
  // without being copied. An empty sink restores the list.
  void set_line_sink(LineSink sink);

  bool has_completed_lines() const { return !completed_.empty(); }
  // Removes and returns the completed lines, in order.
  std::vector<CompletedLine> take_completed_lines();

 private:
  enum class Step : uint8_t { Continue, EndOfBlock };

  Step feed_bit(int bit);
  Step handle(const ccitt::HuffValue& value);
  void enter(const ccitt::HuffTree& tree);
  const ccitt::HuffTree& run_tree(Pixel color) const;

  int64_t find_b1() const;
  int64_t find_b2(int64_t b1) const;
  // find_other_pixel over the reference line, skipping its white tail.
  size_t find_other_on_refline(size_t from, Pixel c) const;
  // Sets the pixels [from, to) that lie inside the current line.
  void fill(int64_t from, int64_t to, Pixel color);

  size_t width_;
  bool bytealign_;
  Line curline_;
  Line refline_;
  // Every pixel of the line from here on is white (a tail known without
  // looking): blank lines and the blank right margin then cost nothing to
  // clear or to search.
  size_t cur_white_from_ = 0;
  size_t ref_white_from_ = 0;
  int64_t curpos_ = -1;
  Pixel color_ = kWhite;
  size_t y_ = 0;
  ParseState state_ = ParseState::Mode;
  const ccitt::HuffTree* tree_;
  ccitt::HuffTree::NodeId node_ = ccitt::HuffTree::kRoot;
  size_t n1_ = 0;
  size_t n2_ = 0;
  std::vector<CompletedLine> completed_;
  LineSink sink_;
};

}  // namespace vostrel
