/*
 * Carries out the content operators that change only interpreter state: the op_ methods take
 * operands from the top of the stack through the pop helpers, so in reverse of the written order,
 * then update the matrix, path, text state or graphic state. An operator that is short of operands
 * returns with that state unchanged. q and Q save and restore the matrix and both states, while
 * snapshot_state and restore_fields carry a wider set, with path, fonts and resources, around a
 * form. begin_page_job resets the per-page budgets and reset_state the drawing state, so both come
 * before a page's operators.
 */
#include "interp/pdf_page_interpreter_base.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "font/pdf_cid_font.h"
#include "parser/ps_base_parser.h"

namespace vostrel {

// An unset variable or any other value, "true" for instance, counts as off. The null test has to
// come first, since strcmp needs a real string.
bool read_debug_xobj_env() {
  const char* v = std::getenv("VOSTREL_DEBUG_XOBJ");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// ---- Operand pops ----

namespace {

using OperandKind = ContentOperand::Kind;

// A non-number gives nullopt so that callers can skip it or replace it. An Int beyond 2^53 in size
// may be rounded, as a double holds 53 significant bits.
std::optional<double> number_of(const ContentOperand& o) {
  if (o.kind() == OperandKind::Int) return static_cast<double>(o.int_value());
  if (o.kind() == OperandKind::Real) return o.real_value();
  return std::nullopt;
}

// Removes the top operand; true, with its value in `out`, when it was a
// number. The path operators take most operands of a page through here: an
// optional<double> returned from a call is written and read back through
// memory in two sizes, which stalls the processor on every operand.
inline bool take_number(PDFPageInterpreterBase::OperandStack& st, double& out) {
  // On false `out` is not written, so callers must not read it; a misfit operand is removed all
  // the same.
  if (st.empty()) return false;
  const std::optional<double> v = number_of(st.back());  // inlined here: no optional returned
  st.pop_back();
  if (v) out = *v;
  return v.has_value();
}

// Two numbers, y on top, as pop_point takes them.
inline bool take_point(PDFPageInterpreterBase::OperandStack& st, double& x, double& y) {
  // The size test comes first so that a lone operand is not consumed. If y turns out not to be a
  // number, x stays on the stack.
  return st.size() >= 2 && take_number(st, y) && take_number(st, x);
}

// Appends a segment made in the path's own memory: one made aside and
// copied in is written in pieces and read back whole, which stalls.
inline void add_segment(std::vector<PathSegment>& path, PathSegment::Kind kind, double x,
                        double y) {
  // The reference is valid only until the path grows again, so the fields are filled in at once.
  PathSegment& s = path.emplace_back();
  s.kind = kind;
  s.x = x;
  s.y = y;
}

}  // namespace

std::optional<double> PDFPageInterpreterBase::pop_number(OperandStack& st) {
  double v;
  if (!take_number(st, v)) return std::nullopt;
  return v;
}

std::optional<int32_t> PDFPageInterpreterBase::pop_int(OperandStack& st) {
  if (st.empty()) return std::nullopt;
  std::optional<int32_t> v;
  // This refers to the operand on the stack itself, so the pop has to wait until the value has
  // been read.
  const ContentOperand& t = st.back();
  if (t.kind() == OperandKind::Int) {
    // Integers wrap where reals are clamped: 4294967301 gives 5.
    v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t.int_value())));  // low 32 bits
  } else if (t.kind() == OperandKind::Real) {
    double d = t.real_value();
    // NaN and out-of-range values are settled before the cast, because converting them to int32_t
    // is undefined behaviour. Infinities end up at the limits through the two comparisons.
    if (std::isnan(d))
      v = 0;
    else if (d <= -2147483648.0)
      v = std::numeric_limits<int32_t>::min();
    else if (d >= 2147483647.0)
      v = std::numeric_limits<int32_t>::max();
    else
      v = static_cast<int32_t>(d);  // truncates toward zero
  }
  st.pop_back();
  return v;
}

std::optional<std::string> PDFPageInterpreterBase::pop_name(OperandStack& st) {
  if (st.empty()) return std::nullopt;
  std::optional<std::string> v;
  if (st.back().kind() == OperandKind::Name) v = st.name_text(st.back());
  st.pop_back();
  return v;
}

std::optional<PSToken> PDFPageInterpreterBase::pop_literal(OperandStack& st) {
  if (st.empty()) return std::nullopt;
  std::optional<PSToken> v;
  if (st.back().kind() == OperandKind::Name) v = st.to_token(st.back());
  st.pop_back();
  return v;
}

std::optional<ByteView> PDFPageInterpreterBase::pop_string(OperandStack& st) {
  if (st.empty()) return std::nullopt;
  std::optional<ByteView> v;
  const ContentOperand& t = st.back();
  // A string can come as a String operand or inside a parser token; either way the result is a
  // view, not a copy.
  if (t.kind() == OperandKind::String)
    v = st.bytes_of(t);
  else if (t.kind() == OperandKind::Token && st.token(t).is_string())
    v = ByteView(*st.token(t).string_if());
  st.pop_back();
  return v;
}

std::optional<std::vector<double>> PDFPageInterpreterBase::pop_array(OperandStack& st) {
  if (st.empty()) return std::nullopt;
  std::optional<std::vector<double>> v;
  const ContentOperand& t = st.back();
  if (t.kind() == OperandKind::Array) {
    // Created before the loop so that an empty array gives an empty vector and only a non-array
    // gives nullopt. Items that are not numbers are skipped: [1 /A 2] gives 1 and 2.
    v.emplace();
    for (const ContentOperand& e : st.array_items(t))
      if (auto n = number_of(e)) v->push_back(*n);
  } else if (const PSTokenArray* a = t.kind() == OperandKind::Token ? st.token(t).array_if() : nullptr) {
    v.emplace();
    for (const PSToken& e : *a) {
      if (const int64_t* i = e.int_if())
        v->push_back(static_cast<double>(*i));
      else if (const double* r = e.real_if())
        v->push_back(*r);
    }
  }
  st.pop_back();
  return v;
}

bool PDFPageInterpreterBase::pop_text_seq(OperandStack& st, std::vector<PDFTextSeqItem>& out) {
  // Cleared before any test, so a failed call leaves no items of an earlier operator behind.
  out.clear();
  if (st.empty()) return false;
  bool ok = false;
  const ContentOperand& t = st.back();
  if (t.kind() == OperandKind::Array) {
    // Success means that the operand was an array, even one without a usable item; items that are
    // neither numbers nor strings are skipped.
    ok = true;
    for (const ContentOperand& e : st.array_items(t)) {
      if (auto n = number_of(e))
        out.push_back(PDFTextSeqItem::number(*n));
      else if (e.kind() == OperandKind::String)
        out.push_back(PDFTextSeqItem::view(st.bytes_of(e)));
    }
  } else if (const PSTokenArray* a = t.kind() == OperandKind::Token ? st.token(t).array_if() : nullptr) {
    ok = true;
    for (const PSToken& e : *a) {
      if (const int64_t* i = e.int_if())
        out.push_back(PDFTextSeqItem::number(static_cast<double>(*i)));
      else if (const double* r = e.real_if())
        out.push_back(PDFTextSeqItem::number(*r));
      else if (const Bytes* b = e.string_if())
        out.push_back(PDFTextSeqItem::view(ByteView(*b)));
    }
  }
  // The items view the stack's bytes: its top stays in place until the
  // loop empties the stack after the operator.
  st.pop_back();
  return ok;
}

std::optional<Point> PDFPageInterpreterBase::pop_point(OperandStack& st) {
  double x, y;
  if (!take_point(st, x, y)) return std::nullopt;
  return Point{x, y};
}

std::optional<Matrix> PDFPageInterpreterBase::pop_matrix(OperandStack& st) {
  if (st.size() < 6) return std::nullopt;
  double v[6];
  // Filled from the back because the last operand is on top: for `1 0 0 1 50 70`, v[5] takes 70
  // first and v[4] then takes 50. A misfit ends the loop with the operands above it already gone.
  for (int k = 5; k >= 0; --k) {
    if (!take_number(st, v[k])) return std::nullopt;
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::vector<double> PDFPageInterpreterBase::parse_color_components(const OperandStack& st) {
  std::vector<double> out;
  // Reads the operands in place, without removing them, and skips a name among them: `0.1 0.2 0.3
  // /P1` gives three components.
  for (const ContentOperand& t : st)
    if (auto n = number_of(t)) out.push_back(*n);
  return out;
}

namespace {

const PDFColorSpace& device_space(std::string_view name) {
  // Static so that the reference returned for an unknown name stays valid after the call.
  static const PDFColorSpace fallback;
  const PDFColorSpace* cs = find_predefined_colorspace(name);
  return cs ? *cs : fallback;
}

// Count-then-default: a number operand, or 0.0.
double number_or_zero(PDFPageInterpreterBase::OperandStack& st) {
  // Callers check the operand count first. A misfit then becomes 0 but still uses up its slot, so
  // the operands below it keep their places.
  double v;
  return take_number(st, v) ? v : 0.0;
}

}  // namespace

// ---- Page set-up and state ----

Matrix PDFPageInterpreterBase::page_matrix(const Rect& box, int64_t rotate, double user_unit) {
  // The offsets bring the turned box back to the origin. For a box from (0, 0) to (612, 792) and
  // 90 degrees, (x, y) goes to (y, 612 - x), which fills 792 by 612. Only the exact values 90, 180
  // and 270 turn the page.
  Matrix m;
  switch (rotate) {
    case 90: m = Matrix{0, -1, 1, 0, -box.y0, box.x1}; break;
    case 180: m = Matrix{-1, 0, 0, -1, box.x1, box.y1}; break;
    case 270: m = Matrix{0, 1, -1, 0, box.y1, -box.x0}; break;
    default: m = Matrix{1, 0, 0, 1, -box.x0, -box.y0}; break;
  }
  if (user_unit != 1.0) m = mult_matrix(Matrix{user_unit, 0, 0, user_unit, 0, 0}, m);
  return m;
}

void PDFPageInterpreterBase::begin_page_job(const PDFDocument* doc) {
  doc_ = doc;
  // A value given through set_debug_xobj wins over the environment.
  debug_on_ = debug_xobj_ ? *debug_xobj_ : read_debug_xobj_env();
  form_bytes_ = 0;
  operators_ = 0;
  // Zero makes the page's first charge_operators call look at the cancel token; later looks follow
  // at the set interval.
  next_cancel_check_ = 0;
  stopped_ = false;
  operands_dropped_ = false;
  font_builds_ = 0;
  // The keys are object references, which mean nothing in another document.
  page_fonts_.clear();
}

// Leaves fontmap_, resources_ and xobjmap_ alone; only the drawing state starts afresh.
void PDFPageInterpreterBase::reset_state(const Matrix& ctm) {
  gstack_.clear();
  // Has to go together with the stack: a count left over would swallow as many Q operators of the
  // next run.
  gstack_overflow_ = 0;
  ctm_ = ctm;
  textstate_ = PDFTextState();
  graphicstate_ = PDFGraphicState();
  curpath_.clear();
  current_point_.reset();
}

PDFPageInterpreterBase::InterpreterState PDFPageInterpreterBase::snapshot_state() {
  // The containers are moved out, but the matrix, both states and the current point are copied, so
  // they remain in force for the form to start from.
  InterpreterState s{std::move(gstack_),
                     gstack_overflow_,
                     ctm_,
                     textstate_.copy(),
                     graphicstate_.copy(),
                     std::move(curpath_),
                     current_point_,
                     std::move(fontmap_),
                     std::move(resources_),
                     std::move(xobjmap_)};
  // A moved-from container has no specified content, so each is emptied explicitly. With gstack_
  // empty, a surplus Q inside the form cannot pop a state saved by its caller.
  gstack_.clear();
  gstack_overflow_ = 0;
  curpath_.clear();
  fontmap_.clear();
  resources_.clear();
  xobjmap_.clear();
  return s;
}

void PDFPageInterpreterBase::restore_fields(InterpreterState&& s) {
  // Replaces whatever the form left, including states from a q it never closed. The snapshot is
  // used up by this and can be restored only once.
  gstack_ = std::move(s.gstack);
  gstack_overflow_ = s.gstack_overflow;
  ctm_ = s.ctm;
  textstate_ = std::move(s.textstate);
  graphicstate_ = std::move(s.graphicstate);
  curpath_ = std::move(s.curpath);
  current_point_ = s.current_point;
  fontmap_ = std::move(s.fontmap);
  resources_ = std::move(s.resources);
  xobjmap_ = std::move(s.xobjmap);
}

void PDFPageInterpreterBase::diag(std::string_view a, std::string_view b, std::string_view c) const {
  if (!debug_on_) return;
  std::string line;
  line.reserve(a.size() + b.size() + c.size() + 1);
  // Joined first so that the whole line goes out in one write. The length is passed explicitly, so
  // a NUL byte inside a name does not cut it short.
  line.append(a).append(b).append(c).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool PDFPageInterpreterBase::is_ascii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

std::string PDFPageInterpreterBase::latin1_form(std::string_view bytes) {
  return name_from_bytes(bytes);
}

// ---- Graphics state ----

void PDFPageInterpreterBase::op_q() {
  // Past the limit only a count is kept. After three q too many, the next three Q just lower the
  // count and the fourth restores a real state.
  if (gstack_.size() >= kMaxSavedStates) {
    ++gstack_overflow_;
    return;
  }
  gstack_.push_back(get_current_state());
}

bool PDFPageInterpreterBase::op_Q() {
  // The uncounted saves are the innermost ones, so they must be matched before the stack is
  // touched. False tells the caller that the matrix did not change.
  if (gstack_overflow_ > 0) {
    --gstack_overflow_;
    return false;
  }
  if (gstack_.empty()) return false;
  // Moved out before pop_back destroys the entry.
  SavedState s = std::move(gstack_.back());
  gstack_.pop_back();
  set_current_state(std::move(s));
  return true;
}

bool PDFPageInterpreterBase::op_cm(OperandStack& st) {
  auto m = pop_matrix(st);
  if (!m) return false;
  // The argument order matters, since matrix products do not commute: the new matrix comes first,
  // the running one second.
  ctm_ = mult_matrix(*m, ctm_);
  return true;
}

void PDFPageInterpreterBase::op_w(OperandStack& st) {
  auto v = pop_number(st);
  if (!v) return;
  // The width is scaled by the length of the matrix's (a, b) when w runs: with a = 3 and b = 4, `2
  // w` stores 10. A later cm does not change the stored value.
  graphicstate_.linewidth = *v * std::sqrt(ctm_.a * ctm_.a + ctm_.b * ctm_.b);
}

void PDFPageInterpreterBase::op_J(OperandStack& st) {
  if (auto v = pop_int(st)) graphicstate_.linecap = *v;
}

void PDFPageInterpreterBase::op_j(OperandStack& st) {
  if (auto v = pop_int(st)) graphicstate_.linejoin = *v;
}

void PDFPageInterpreterBase::op_M(OperandStack& st) {
  if (auto v = pop_number(st)) graphicstate_.miterlimit = *v;
}

void PDFPageInterpreterBase::op_d(OperandStack& st) {
  if (st.size() < 2) return;
  // The phase is on top of the array: `[3 2] 1 d` gives phase 1 and dashes 3 and 2. A misfit
  // counts as phase 0 or as an empty array.
  double phase = pop_number(st).value_or(0.0);
  std::vector<double> array = pop_array(st).value_or(std::vector<double>{});
  graphicstate_.dash = std::make_pair(std::move(array), phase);
}

void PDFPageInterpreterBase::op_ri(OperandStack& st) {
  if (auto v = pop_name(st)) graphicstate_.intent = std::move(*v);
}

void PDFPageInterpreterBase::op_i(OperandStack& st) {
  if (auto v = pop_number(st)) graphicstate_.flatness = *v;
}

// ---- Path construction ----

void PDFPageInterpreterBase::op_m(OperandStack& st) {
  double x, y;
  if (!take_point(st, x, y)) return;
  add_segment(curpath_, PathSegment::Kind::MoveTo, x, y);
  current_point_ = Point{x, y};
}

void PDFPageInterpreterBase::op_l(OperandStack& st) {
  double x, y;
  if (!take_point(st, x, y)) return;
  add_segment(curpath_, PathSegment::Kind::LineTo, x, y);
  current_point_ = Point{x, y};
}

void PDFPageInterpreterBase::op_c(OperandStack& st) {
  if (st.size() < 6) return;
  // Declarators are initialised from left to right, so y3 is surely popped before x3. Written as
  // arguments of one call, the pops would run in an unspecified order.
  double y3 = number_or_zero(st), x3 = number_or_zero(st);
  double y2 = number_or_zero(st), x2 = number_or_zero(st);
  double y1 = number_or_zero(st), x1 = number_or_zero(st);
  curpath_.push_back(PathSegment::curve_to(x1, y1, x2, y2, x3, y3));
  current_point_ = Point{x3, y3};
}

void PDFPageInterpreterBase::op_v(OperandStack& st) {
  if (st.size() < 4) return;
  double y3 = number_or_zero(st), x3 = number_or_zero(st);
  double y2 = number_or_zero(st), x2 = number_or_zero(st);
  // The first control point is the current point, or the origin when no point has been set.
  Point c = current_point_.value_or(Point{0, 0});
  curpath_.push_back(PathSegment::curve_to(c.x, c.y, x2, y2, x3, y3));
  current_point_ = Point{x3, y3};
}

void PDFPageInterpreterBase::op_y(OperandStack& st) {
  if (st.size() < 4) return;
  double y3 = number_or_zero(st), x3 = number_or_zero(st);
  double y1 = number_or_zero(st), x1 = number_or_zero(st);
  // The second control point coincides with the end point: `1 2 5 6 y` has controls (1, 2) and (5,
  // 6) and ends at (5, 6).
  curpath_.push_back(PathSegment::curve_to(x1, y1, x3, y3, x3, y3));
  current_point_ = Point{x3, y3};
}

void PDFPageInterpreterBase::op_h() { curpath_.push_back(PathSegment::close_path()); }

void PDFPageInterpreterBase::op_re(OperandStack& st) {
  if (st.size() < 4) return;
  double h = number_or_zero(st), w = number_or_zero(st);
  double y = number_or_zero(st), x = number_or_zero(st);
  // `10 20 30 40 re` runs through (10, 20), (40, 20), (40, 60) and (10, 60) and closes. Negative
  // sizes are not normalised; they just run the other way.
  add_segment(curpath_, PathSegment::Kind::MoveTo, x, y);
  add_segment(curpath_, PathSegment::Kind::LineTo, x + w, y);
  add_segment(curpath_, PathSegment::Kind::LineTo, x + w, y + h);
  add_segment(curpath_, PathSegment::Kind::LineTo, x, y + h);
  add_segment(curpath_, PathSegment::Kind::ClosePath, 0, 0);
  // Closing leads back to the starting corner, so a following v starts its curve there.
  current_point_ = Point{x, y};
}

void PDFPageInterpreterBase::op_n() {
  curpath_.clear();
  current_point_.reset();
}

// ---- Colours ----

void PDFPageInterpreterBase::op_G(OperandStack& st, bool stroking) {
  auto g = pop_number(st);
  // Returning before either assignment keeps the colour space and the colour in step.
  if (!g) return;
  (stroking ? graphicstate_.scs : graphicstate_.ncs) = device_space("DeviceGray");
  (stroking ? graphicstate_.scolor : graphicstate_.ncolor) = Color::gray(*g);
}

void PDFPageInterpreterBase::op_RG(OperandStack& st, bool stroking) {
  if (st.size() < 3) return;
  // Blue is on top, so it comes off first. A misfit counts as 0 here, whereas op_G gives up on
  // one.
  double b = number_or_zero(st), g = number_or_zero(st), r = number_or_zero(st);
  (stroking ? graphicstate_.scs : graphicstate_.ncs) = device_space("DeviceRGB");
  (stroking ? graphicstate_.scolor : graphicstate_.ncolor) = Color::rgb(r, g, b);
}

void PDFPageInterpreterBase::op_K(OperandStack& st, bool stroking) {
  if (st.size() < 4) return;
  double k = number_or_zero(st), y = number_or_zero(st);
  double m = number_or_zero(st), c = number_or_zero(st);
  (stroking ? graphicstate_.scs : graphicstate_.ncs) = device_space("DeviceCMYK");
  (stroking ? graphicstate_.scolor : graphicstate_.ncolor) = Color::cmyk(c, m, y, k);
}

void PDFPageInterpreterBase::op_SC(const OperandStack& st, bool stroking) {
  std::vector<double> v = parse_color_components(st);
  Color& target = stroking ? graphicstate_.scolor : graphicstate_.ncolor;
  // The number of components alone picks the kind of colour; the current colour space is neither
  // consulted nor changed.
  switch (v.size()) {
    case 1: target = Color::gray(v[0]); break;
    case 3: target = Color::rgb(v[0], v[1], v[2]); break;
    case 4: target = Color::cmyk(v[0], v[1], v[2], v[3]); break;
    default: break;  // any other count leaves the colour as it was
  }
}

// ---- Text state ----

void PDFPageInterpreterBase::op_BT() { textstate_.reset(); }

void PDFPageInterpreterBase::op_Tc(OperandStack& st) {
  if (auto v = pop_number(st)) textstate_.charspace = *v;
}
void PDFPageInterpreterBase::op_Tw(OperandStack& st) {
  if (auto v = pop_number(st)) textstate_.wordspace = *v;
}
void PDFPageInterpreterBase::op_Tz(OperandStack& st) {
  if (auto v = pop_number(st)) textstate_.scaling = *v;
}
void PDFPageInterpreterBase::op_TL(OperandStack& st) {
  // Stored negated so that op_Tstar can simply add it: `14 TL` stores -14, which moves down the
  // page under an upright matrix.
  if (auto v = pop_number(st)) textstate_.leading = -*v;
}
void PDFPageInterpreterBase::op_Ts(OperandStack& st) {
  if (auto v = pop_number(st)) textstate_.rise = *v;
}
void PDFPageInterpreterBase::op_Tr(OperandStack& st) {
  if (auto v = pop_int(st)) textstate_.render = *v;
}

void PDFPageInterpreterBase::op_Tf(OperandStack& st) {
  if (st.size() < 2) return;
  double size = pop_number(st).value_or(12.0);
  std::optional<PSToken> name = pop_literal(st);
  // The lookup must precede take_literal below, which moves the bytes out of the token.
  auto it = find_named(fontmap_, name ? name->literal_bytes() : std::string_view());
  // A name that is not found keeps the previous font, while the name and size are still updated.
  if (it != fontmap_.end()) textstate_.font = it->second;
  textstate_.fontname = name ? std::move(*name).take_literal() : std::string();
  textstate_.fontsize = size;
}

namespace {

// The offset is in text space and goes through the matrix: with (2, 0, 0, 2, 100, 700), `5 -10 Td`
// moves the origin to (110, 680).
void move_line(PDFTextState& ts, double tx, double ty) {
  auto& m = ts.matrix;  // (a, b, c, d, e, f)
  // tx*a + ty*c + e, tx*b + ty*d + f, evaluated left to right.
  double e = tx * m[0] + ty * m[2] + m[4];
  double f = tx * m[1] + ty * m[3] + m[5];
  m[4] = e;
  m[5] = f;
  // The matrix now marks the start of a new line, so the position along the line begins at zero
  // again.
  ts.linematrix = {0, 0};
}

}  // namespace

void PDFPageInterpreterBase::op_Td(OperandStack& st) {
  auto p = pop_point(st);
  if (!p) return;
  move_line(textstate_, p->x, p->y);
}

void PDFPageInterpreterBase::op_TD(OperandStack& st) {
  auto p = pop_point(st);
  if (!p) return;
  move_line(textstate_, p->x, p->y);
  // Has the sign that op_TL stores: `0 -14 TD` leaves the same leading as `14 TL`.
  textstate_.leading = p->y;
}

void PDFPageInterpreterBase::op_Tm(OperandStack& st) {
  auto m = pop_matrix(st);
  if (!m) return;
  // Replaces the text matrix instead of multiplying into it, so successive Tm operators do not add
  // up.
  textstate_.matrix = {m->a, m->b, m->c, m->d, m->e, m->f};
  textstate_.linematrix = {0, 0};
}

void PDFPageInterpreterBase::op_Tstar() {
  // Equals a move by (0, leading): with leading -14 and an origin of (72, 700) under an unscaled
  // matrix, the next line starts at (72, 686).
  auto& m = textstate_.matrix;
  m[4] = m[4] + textstate_.leading * m[2];
  m[5] = m[5] + textstate_.leading * m[3];
  textstate_.linematrix = {0, 0};
}

bool PDFPageInterpreterBase::op_double_quote(OperandStack& st, ByteView& string_out) {
  if (st.size() < 3) return false;
  // The string is on top, then character spacing, then word spacing: `2 0.5 (Hi) "` sets word
  // spacing 2 and character spacing 0.5. A misfit string becomes an empty view, yet the spacing
  // and the line move still take effect.
  string_out = pop_string(st).value_or(ByteView{});
  double ac = pop_number(st).value_or(0.0);
  double aw = pop_number(st).value_or(0.0);
  textstate_.wordspace = aw;
  textstate_.charspace = ac;
  op_Tstar();
  return true;
}

}  // namespace vostrel
