#include "codec/ccitt_g4_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "codec/ccitt_code_tables.h"
#include "codec/pixel_words.h"

namespace vostrel {
namespace {

using ccitt::HuffTree;
using ccitt::HuffValue;
using ccitt::kEveryByte;
using ccitt::load_le64;
using ccitt::Mode;

// Run lengths below this are terminating codes; longer ones are make-up codes
// that the next code adds to.
constexpr int32_t kFirstMakeUpRun = 64;

constexpr int64_t kMaxPos = std::numeric_limits<int64_t>::max();

CCITTG4Parser::Pixel other(CCITTG4Parser::Pixel c) { return static_cast<CCITTG4Parser::Pixel>(1 - c); }

int64_t line_size(const CCITTG4Parser::Line& line) { return static_cast<int64_t>(line.size()); }

// The first pixel at or after `from` of colour c, or the line's size.
size_t find_pixel(const CCITTG4Parser::Line& line, size_t from, CCITTG4Parser::Pixel c) {
  if (from >= line.size()) return line.size();
  const void* hit = std::memchr(line.data() + from, static_cast<unsigned char>(c), line.size() - from);
  return hit ? static_cast<size_t>(static_cast<const CCITTG4Parser::Pixel*>(hit) - line.data()) : line.size();
}

// The first pixel in [from, size) not of colour c, or `size`. Eight pixels
// per step: long runs are common in fax images.
size_t find_other_pixel(const CCITTG4Parser::Line& line, size_t from, size_t size, CCITTG4Parser::Pixel c) {
  const uint64_t all_c = kEveryByte * static_cast<uint8_t>(c);
  size_t x = from;
  for (; x + 8 <= size; x += 8) {
    const uint64_t diff = load_le64(line.data() + x) ^ all_c;
    if (diff != 0) return x + static_cast<size_t>(std::countr_zero(diff)) / 8;
  }
  for (; x < size; ++x) {
    if (line[x] != c) return x;
  }
  return size;
}

}  // namespace

CCITTG4Parser::CCITTG4Parser(size_t width, bool bytealign)
    : width_(width),
      bytealign_(bytealign),
      curline_(width, kWhite),
      refline_(width, kWhite),
      tree_(&ccitt::mode_tree()) {
  reset();
}

void CCITTG4Parser::reset() {
  y_ = 0;
  curline_.assign(width_, kWhite);
  cur_white_from_ = 0;
  reset_line();
  state_ = ParseState::Mode;
  enter(ccitt::mode_tree());
  completed_.clear();
}

void CCITTG4Parser::reset_line() {
  refline_.swap(curline_);
  std::swap(ref_white_from_, cur_white_from_);
  // Only the part before the known white tail needs whitening.
  if (curline_.size() == width_) std::fill_n(curline_.begin(), std::min(cur_white_from_, width_), kWhite);
  else curline_.assign(width_, kWhite);
  cur_white_from_ = 0;
  curpos_ = -1;
  color_ = kWhite;
}

void CCITTG4Parser::enter(const HuffTree& tree) {
  tree_ = &tree;
  node_ = HuffTree::kRoot;
}

const HuffTree& CCITTG4Parser::run_tree(Pixel color) const {
  return color == kWhite ? ccitt::white_tree() : ccitt::black_tree();
}

bool CCITTG4Parser::feedbytes(ByteView data) {
  for (uint8_t byte : data) {
    for (int shift = 7; shift >= 0; --shift) {
      if (feed_bit((byte >> shift) & 1) == Step::EndOfBlock) return false;
    }
  }
  return true;
}

CCITTG4Parser::Step CCITTG4Parser::feed_bit(int bit) {
  const HuffTree::Step s = tree_->step(node_, bit);
  switch (s.kind) {
    case HuffTree::NodeKind::Empty:
      return Step::Continue;  // no code starts this way: the bit is dropped
    case HuffTree::NodeKind::Branch:
      node_ = s.node;
      return Step::Continue;
    case HuffTree::NodeKind::Leaf:
      break;
  }
  return handle(*s.value);
}

// Values the state does not expect, and extension codes, are ignored: the
// current node stays at the branch above the leaf.
CCITTG4Parser::Step CCITTG4Parser::handle(const HuffValue& v) {
  switch (state_) {
    case ParseState::Mode:
      if (v.kind != HuffValue::Kind::Mode) return Step::Continue;
      switch (v.mode.kind) {
        case Mode::Kind::Vertical:
          do_vertical(v.mode.value);
          flush_line();
          enter(ccitt::mode_tree());
          break;
        case Mode::Kind::Pass:
          do_pass();
          flush_line();
          enter(ccitt::mode_tree());
          break;
        case Mode::Kind::Horizontal:
          n1_ = 0;
          state_ = ParseState::Horiz1;
          enter(run_tree(color_));
          break;
        case Mode::Kind::Uncompressed:
          state_ = ParseState::Uncompressed;
          enter(ccitt::uncompressed_tree());
          break;
        case Mode::Kind::Extension:
          break;
        case Mode::Kind::Eofb:
          // The node stays above the end-of-block leaf: from here on a 1 bit
          // ends the call again and a 0 bit leads nowhere, until reset.
          return Step::EndOfBlock;
      }
      return Step::Continue;
    case ParseState::Horiz1:
    case ParseState::Horiz2: {
      if (v.kind != HuffValue::Kind::Int) return Step::Continue;
      const size_t n = static_cast<size_t>(v.run);
      size_t& total = state_ == ParseState::Horiz1 ? n1_ : n2_;
      // Make-up codes can repeat without end; the sum saturates.
      total = total > std::numeric_limits<size_t>::max() - n ? std::numeric_limits<size_t>::max() : total + n;
      if (v.run >= kFirstMakeUpRun) {
        enter(run_tree(color_));
      } else if (state_ == ParseState::Horiz1) {
        n2_ = 0;
        color_ = other(color_);
        state_ = ParseState::Horiz2;
        enter(run_tree(color_));
      } else {
        state_ = ParseState::Mode;
        color_ = other(color_);
        do_horizontal(n1_, n2_);
        flush_line();
        enter(ccitt::mode_tree());
      }
      return Step::Continue;
    }
    case ParseState::Uncompressed:
      if (v.kind != HuffValue::Kind::Uncompressed) return Step::Continue;
      if (!v.text.empty() && v.text[0] == 'T') {
        state_ = ParseState::Mode;
        color_ = static_cast<Pixel>(v.text[1] - '0');
        do_uncompressed(std::string_view(v.text).substr(2));
        enter(ccitt::mode_tree());
      } else {
        do_uncompressed(v.text);
        enter(ccitt::uncompressed_tree());
      }
      return Step::Continue;
  }
  return Step::Continue;
}

// b1: the first changing element of the reference line right of a0 whose
// colour is the opposite of a0's.
int64_t CCITTG4Parser::find_b1() const {
  const int64_t len = line_size(refline_);
  const Pixel c = color_;
  if (curpos_ >= len) return curpos_ == kMaxPos ? kMaxPos : curpos_ + 1;
  const int64_t start = std::max<int64_t>(curpos_, -1) + 1;
  if (start == 0 && len > 0 && c == kWhite && refline_[0] != c) return 0;
  // The first x >= max(start, 1) with pixel x - 1 of colour c and pixel x not.
  const size_t from = static_cast<size_t>(std::max<int64_t>(start, 1) - 1);
  const size_t at_c = find_pixel(refline_, from, c);
  return at_c == refline_.size() ? len : static_cast<int64_t>(find_other_on_refline(at_c + 1, c));
}

// b2: the next changing element after b1 (back to a0's colour).
int64_t CCITTG4Parser::find_b2(int64_t b1) const {
  const int64_t len = line_size(refline_);
  const Pixel c = color_;
  if (b1 >= len) return b1;
  if (b1 == 0 && c == kBlack && refline_[0] == c) return 0;
  // The first x >= max(b1, 1) with pixel x - 1 not of colour c and pixel x of it.
  const size_t from = static_cast<size_t>(std::max<int64_t>(b1, 1) - 1);
  const size_t other_c = find_other_on_refline(from, c);
  return other_c == refline_.size() ? len : static_cast<int64_t>(find_pixel(refline_, other_c + 1, c));
}

size_t CCITTG4Parser::find_other_on_refline(size_t from, Pixel c) const {
  const size_t size = refline_.size();
  const size_t white_from = std::min(ref_white_from_, size);
  if (from < white_from) {
    const size_t x = find_other_pixel(refline_, from, white_from, c);
    if (x < white_from) return x;
    from = white_from;
  }
  if (from >= size) return size;
  return c == kWhite ? size : from;
}

void CCITTG4Parser::fill(int64_t from, int64_t to, Pixel color) {
  from = std::max<int64_t>(from, 0);
  to = std::min(to, line_size(curline_));
  if (from >= to) return;
  if (color == kWhite) {
    // The white tail is white already.
    to = std::min(to, static_cast<int64_t>(std::min(cur_white_from_, curline_.size())));
    if (from < to) std::fill(curline_.begin() + from, curline_.begin() + to, color);
    return;
  }
  std::fill(curline_.begin() + from, curline_.begin() + to, color);
  cur_white_from_ = std::max(cur_white_from_, static_cast<size_t>(to));
}

void CCITTG4Parser::do_vertical(int32_t dx) {
  const int64_t b1 = find_b1();
  const int64_t width = static_cast<int64_t>(std::min<size_t>(width_, kMaxPos));
  int64_t x1 = b1 > kMaxPos - 3 ? b1 : b1 + dx;
  // A target left of the line's start (only corrupt data makes one) ends the
  // line, as a target past its end does.
  if (x1 < 0 || x1 > width) x1 = width;
  const int64_t x0 = std::max<int64_t>(curpos_, 0);
  if (x1 < x0) fill(x1, x0, color_);
  else fill(x0, x1, color_);
  curpos_ = x1;
  color_ = other(color_);
}

void CCITTG4Parser::do_pass() {
  const int64_t b2 = find_b2(find_b1());
  fill(std::max<int64_t>(curpos_, 0), b2, color_);
  curpos_ = b2;
}

void CCITTG4Parser::do_horizontal(size_t n1, size_t n2) {
  int64_t x = std::max<int64_t>(curpos_, 0);
  const int64_t size = line_size(curline_);
  auto run = [&](size_t n, Pixel c) {
    if (x >= size) return;
    const int64_t k = static_cast<int64_t>(std::min<uint64_t>(n, static_cast<uint64_t>(size - x)));
    fill(x, x + k, c);
    x += k;
  };
  run(n1, color_);
  run(n2, other(color_));
  curpos_ = x;
}

void CCITTG4Parser::do_uncompressed(std::string_view bits) {
  for (char ch : bits) {
    if (curpos_ < 0 || curpos_ >= line_size(curline_)) continue;  // dropped
    const auto x = static_cast<size_t>(curpos_);
    curline_[x] = static_cast<Pixel>(ch - '0');
    if (curline_[x] != kWhite) cur_white_from_ = std::max(cur_white_from_, x + 1);
    ++curpos_;
    flush_line();
  }
}

void CCITTG4Parser::flush_line() {
  if (curpos_ >= 0 && static_cast<uint64_t>(curpos_) < width_) return;
  if (sink_) sink_(y_, curline_);
  else completed_.push_back(CompletedLine{y_, curline_});
  ++y_;
  reset_line();
}

std::string CCITTG4Parser::get_bits() const {
  const int64_t n = std::clamp<int64_t>(curpos_, 0, line_size(curline_));
  std::string s;
  s.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const int v = curline_[static_cast<size_t>(i)];
    if (v >= 0 && v <= 9) s += static_cast<char>('0' + v);
    else s += std::to_string(v);
  }
  return s;
}

void CCITTG4Parser::set_line_sink(LineSink sink) { sink_ = std::move(sink); }

std::vector<CCITTG4Parser::CompletedLine> CCITTG4Parser::take_completed_lines() {
  std::vector<CompletedLine> out;
  out.swap(completed_);
  return out;
}

}  // namespace vostrel
