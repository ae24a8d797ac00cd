#include "converter/base/pdf_layout_analyzer.h"

#include <algorithm>

#include <bit>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "converter/base/subpath_split.h"
#include "utils/mapped_resource.h"
#include "utils/prefault.h"

namespace vostrel {
namespace {

// Integer attributes keep their low 32 bits, as a signed value.
int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

std::optional<int32_t> int_attr(const PDFStream& stream,
                                std::initializer_list<std::string_view> keys) {
  const PDFObject* v = stream.get_any(keys);
  if (v == nullptr) return std::nullopt;
  if (const int64_t* i = v->int_if()) return low32(*i);
  return std::nullopt;
}

bool near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// A closed, axis-aligned rectangle, first side vertical or horizontal.
bool is_rectangle(std::span<const ArenaPoint> p) {
  const bool closed = p[0][0] == p[4][0] && p[0][1] == p[4][1];
  const bool vertical_first =
      near(p[0][0], p[1][0]) && near(p[1][1], p[2][1]) && near(p[2][0], p[3][0]) &&
      near(p[3][1], p[0][1]);
  const bool horizontal_first =
      near(p[0][1], p[1][1]) && near(p[1][0], p[2][0]) && near(p[2][1], p[3][1]) &&
      near(p[3][0], p[0][0]);
  return closed && (vertical_first || horizontal_first);
}

ArenaPoint map_point(const Matrix& m, double x, double y) {
  Point p = apply_matrix_pt(m, Point{x, y});
  return {p.x, p.y};
}

}  // namespace

PDFLayoutAnalyzer::PDFLayoutAnalyzer(std::optional<LAParams> laparams, int32_t pageno,
                                     ArenaContext arena,
                                     std::shared_ptr<ImageExportSink> image_writer)
    : pageno_(pageno),
      laparams_(laparams),
      ctm_(Matrix::identity()),
      image_writer_(std::move(image_writer)),
      arena_(arena) {}

void PDFLayoutAnalyzer::begin_page(const Rect& mediabox, const Matrix& ctm) {
  Rect r = apply_matrix_rect(ctm, mediabox);
  double w = std::fabs(r.x0 - r.x1);
  double h = std::fabs(r.y0 - r.y1);
  marked_content_stack_.clear();
  item_count_ = 0;
  prefault_at_ = SIZE_MAX;
  if (text_chars_) {
    // The characters of an earlier page still open under a figure stay
    // with it; those of a page being replaced go with it.
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      if (stack_page_level_[i]) spill_text_chars(stack_[i]);
    }
    text_chars_->clear();
  }
  std::fill(stack_page_level_.begin(), stack_page_level_.end(), false);
  cur_item_.emplace(ArenaBox{0, 0, w, h}, arena_.arena().take_page_items());
  page_level_ = true;
  // A little over the hint: pages a few items longer than the last one
  // should not double the list.
  const std::size_t hint = arena_.arena().item_hint();
  if (hint > 0 && cur_item_->items.capacity() < hint) cur_item_->items.reserve(hint + hint / 8);
  // With no page before it, the list would double from nothing, each step in
  // fresh memory: a page of thousands of paths took twice its list's size.
  // It starts with room for kFirstPageItems instead, its pages taken only as
  // items are written. (The text road builds no path items.)
  if (hint == 0 && !text_chars_ && cur_item_->items.capacity() < kFirstPageItems) {
    MappedResource::NoPrefault lazily;
    cur_item_->items.reserve(kFirstPageItems);
    // From the second window on: a page of few items maps nothing ahead.
    prefault_at_ = kPrefaultWindowItems;
  }
}

void PDFLayoutAnalyzer::prefault_items_ahead() {
  prefault_at_ = item_count_ + kPrefaultWindowItems;
  // Only the page's own list is fresh; a figure's is not worth a call.
  if (!cur_item_ || !page_level_) return;
  ArenaItemList& items = cur_item_->items;
  const std::size_t from = items.size();
  const std::size_t to = std::min(items.capacity(), from + kPrefaultWindowItems);
  if (to > from) prefault_for_write(items.data() + from, (to - from) * sizeof(ArenaItem));
}

std::optional<ArenaPage> PDFLayoutAnalyzer::end_page_arena() {
  if (!stack_.empty()) throw std::runtime_error("stack not empty");
  if (!cur_item_) return std::nullopt;
  ArenaContainer page = std::move(*cur_item_);
  cur_item_.reset();
  // A container other than the page's own (after unbalanced figures) holds
  // its characters itself, as a full collection would.
  if (text_chars_ && !page_level_) text_chars_->clear();
  page_level_ = false;
  arena_.arena().note_item_count(page.items.size());
  ArenaPage out{pageno_, page.bbox, 0.0, std::move(page.items), std::move(page.text_chars)};
  pageno_ = static_cast<int32_t>(static_cast<uint32_t>(pageno_) + 1u);
  return out;
}

void PDFLayoutAnalyzer::spill_text_chars(ArenaContainer& into) {
  for (std::size_t i = 0; i < text_chars_->char_count(); ++i) {
    const LTComponent& box = text_chars_->char_box(i);
    into.text_chars.push_back(ArenaTextChar{ArenaBox{box.x0, box.y0, box.x1, box.y1},
                                            arena_.intern(text_chars_->char_text(i)), false});
  }
  text_chars_->clear();
}

void PDFLayoutAnalyzer::begin_figure(std::string_view name, const Rect& bbox,
                                     const Matrix& matrix) {
  // The slot is taken when the figure opens so that a kept figure keeps what
  // it collected; a figure past the budget collects nothing anyway.
  const bool kept = cur_item_.has_value() && take_item_slot();
  if (cur_item_) {
    stack_.push_back(std::move(*cur_item_));
    stack_page_level_.push_back(page_level_);
    cur_item_.reset();
  }
  Matrix m = mult_matrix(matrix, ctm_);
  StringKey key = arena_.intern(name);
  // The box arrives as (x, y, width, height).
  figure_stack_.push_back(
      FigureState{key, ArenaBox{bbox.x0, bbox.y0, bbox.x1, bbox.y1}, to_arena_matrix(m), kept});
  Rect mapped = apply_matrix_rect(m, Rect{bbox.x0, bbox.y0, bbox.x0 + bbox.x1, bbox.y0 + bbox.y1});
  cur_item_.emplace(new_container(ArenaBox{mapped.x0, mapped.y0, mapped.x1, mapped.y1}));
  page_level_ = false;
}

void PDFLayoutAnalyzer::end_figure(std::string_view /*name*/) {
  // An end without a matching begin would otherwise swallow the page.
  if (!cur_item_ || figure_stack_.empty()) return;
  // A page's own container closed as a figure takes its characters along.
  if (text_chars_ && page_level_) spill_text_chars(*cur_item_);
  page_level_ = false;
  ArenaContainer figure = std::move(*cur_item_);
  cur_item_.reset();
  FigureState state = figure_stack_.back();
  figure_stack_.pop_back();
  if (stack_.empty()) return;  // begun while no page was open: discarded
  ArenaContainer parent = std::move(stack_.back());
  stack_.pop_back();
  page_level_ = stack_page_level_.back();
  stack_page_level_.pop_back();
  if (state.kept) {
    if (text_chars_) parent.text_chars.push_back(ArenaTextChar{ArenaBox{}, 0, true});
    parent.add(ArenaFigure{state.name, state.bbox, state.matrix, std::move(figure.items),
                           std::move(figure.text_chars)});
  }
  cur_item_.emplace(std::move(parent));
}

void PDFLayoutAnalyzer::paint_path(const PathStyle& style, bool stroke, bool fill, bool evenodd,
                                   std::span<const PathOp> ops) {
  if (ops.empty() || ops[0].op != 'm') return;
  if (item_count_ >= kMaxItemsPerPage) return;  // nothing more would be kept
  std::size_t moves = 0;
  for (const PathOp& op : ops) moves += op.op == 'm';
  if (moves == 1) {
    if (text_chars_) {
      count_unbuilt_item();
    } else {
      paint_subpath(style, stroke, fill, evenodd, ops);
    }
    return;
  }
  shape_.clear();
  for (const PathOp& op : ops) shape_.push_back(op.op);
  // Each subpath becomes one item.
  for (auto [begin, end] : split_subpaths(shape_)) {
    if (text_chars_) {
      count_unbuilt_item();
    } else {
      paint_subpath(style, stroke, fill, evenodd, ops.subspan(begin, end - begin));
    }
  }
}

void PDFLayoutAnalyzer::count_path_items(std::span<const PathSegment> path) {
  using Kind = PathSegment::Kind;
  if (path.empty() || path[0].kind != Kind::MoveTo) return;
  if (item_count_ >= kMaxItemsPerPage) return;
  std::size_t moves = 0;
  for (const PathSegment& s : path) moves += s.kind == Kind::MoveTo;
  if (moves == 1) {
    count_unbuilt_item();
    return;
  }
  // A subpath: a move followed by anything but another move.
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    if (path[i].kind == Kind::MoveTo && path[i + 1].kind != Kind::MoveTo) count_unbuilt_item();
}

ArenaPathAttrs PDFLayoutAnalyzer::path_attrs(const PathStyle& style, bool stroke, bool fill,
                                             bool evenodd) {
  ArenaPathAttrs attrs;
  attrs.linewidth = style.linewidth;
  attrs.stroke = stroke;
  attrs.fill = fill;
  attrs.evenodd = evenodd;
  attrs.stroking_color = intern_color_cached(style.stroking_color, scolor_cache_);
  attrs.non_stroking_color = intern_color_cached(style.non_stroking_color, ncolor_cache_);
  if (style.dash != nullptr) attrs.dashing_style = *style.dash;
  attrs.mcid = current_mcid();
  attrs.tag = current_tag_key();
  return attrs;
}

void PDFLayoutAnalyzer::paint_line(const PathStyle& style, bool stroke, bool fill, bool evenodd,
                                   const PathOp& move, const PathOp& line_to) {
  const std::array<ArenaPoint, 2> pts{map_point(ctm_, move.operands[0], move.operands[1]),
                                      map_point(ctm_, line_to.operands[0], line_to.operands[1])};
  ArenaLine line;
  static_cast<ArenaPathAttrs&>(line) = path_attrs(style, stroke, fill, evenodd);
  const auto painted_op = [&](std::size_t i) {
    return PackedPath::Op{i == 0 ? 'm' : 'l', {&pts[i], 1}};
  };
  line.path_from_points = path_from_points(2, painted_op, pts);
  if (line.path_from_points == PathFromPoints::kNo) {
    PackedPath::Builder kept(2, 2);
    for (std::size_t i = 0; i < 2; ++i) {
      kept.add_op(i == 0 ? 'm' : 'l');
      kept.add_point(pts[i]);
    }
    line.original_path = kept.finish();
  }
  line.p0 = pts[0];
  line.p1 = pts[1];
  add_item(std::move(line));
}

void PDFLayoutAnalyzer::paint_subpath(const PathStyle& style, bool stroke, bool fill,
                                      bool evenodd, std::span<const PathOp> ops) {
  const std::size_t n = ops.size();
  // The most common path of all, one straight segment, without the lists.
  if (n == 2 && ops[0].op == 'm' && ops[1].op == 'l' && ops[0].count == 2 && ops[1].count == 2) {
    paint_line(style, stroke, fill, evenodd, ops[0], ops[1]);
    return;
  }
  shape_.clear();
  for (const PathOp& op : ops) shape_.push_back(op.op);

  // The painted path, mapped: its points, and where each operation's end.
  kept_pts_.clear();
  kept_ends_.clear();
  for (const PathOp& op : ops) {
    if (op.op != 'h') {
      for (uint8_t i = 0; i + 1 < op.count; i += 2) {
        kept_pts_.push_back(map_point(ctm_, op.operands[i], op.operands[i + 1]));
      }
    }
    kept_ends_.push_back(static_cast<uint32_t>(kept_pts_.size()));
  }

  // One point per operation: its last two operands, mapped; a close takes
  // the start's. With an even count of operands that is the operation's
  // last painted point, already mapped.
  auto end_point = [&](std::size_t i) -> ArenaPoint {
    const PathOp& op = ops[i];
    if (op.op != 'h' && op.count >= 2 && op.count % 2 == 0) return kept_pts_[kept_ends_[i] - 1];
    if (op.count < 2) return map_point(ctm_, 0.0, 0.0);
    return map_point(ctm_, op.operands[op.count - 2], op.operands[op.count - 1]);
  };
  pts_.clear();
  for (std::size_t i = 0; i < n; ++i) pts_.push_back(end_point(ops[i].op == 'h' ? 0 : i));
  const auto painted_op = [&](std::size_t i) {
    const uint32_t start = i == 0 ? 0 : kept_ends_[i - 1];
    return PackedPath::Op{ops[i].op, {kept_pts_.data() + start, kept_ends_[i] - start}};
  };

  // A path that returns to its start with a line and then closes counts as
  // only closing.
  if (shape_.size() >= 4 && shape_.ends_with("lh") && pts_[n - 2] == pts_[0]) {
    shape_.resize(shape_.size() - 2);
    shape_.push_back('h');
    pts_.pop_back();
  }

  ArenaPathAttrs attrs = path_attrs(style, stroke, fill, evenodd);
  // The path is kept only where it cannot be read back from the points of
  // the item it becomes: most painted paths are drawn exactly through them.
  const auto keep_path = [&](std::span<const ArenaPoint> item_pts) {
    attrs.path_from_points = path_from_points(n, painted_op, item_pts);
    if (attrs.path_from_points != PathFromPoints::kNo) return;
    PackedPath::Builder kept(n, kept_pts_.size());
    for (std::size_t i = 0; i < n; ++i) {
      const PackedPath::Op op = painted_op(i);
      kept.add_op(op.command);
      for (const ArenaPoint& p : op.points) kept.add_point(p);
    }
    attrs.original_path = kept.finish();
  };

  if (shape_ == "ml" || shape_ == "mlh") {
    keep_path(std::array<ArenaPoint, 2>{pts_[0], pts_[1]});
    ArenaLine line;
    static_cast<ArenaPathAttrs&>(line) = std::move(attrs);
    line.p0 = pts_[0];
    line.p1 = pts_[1];
    add_item(std::move(line));
    return;
  }
  if ((shape_ == "mlllh" || shape_ == "mllll") && pts_.size() >= 5 &&
      is_rectangle(std::span<const ArenaPoint>(pts_).first(5))) {
    const ArenaBox b = {pts_[0][0], pts_[0][1], pts_[2][0], pts_[2][1]};
    // The rectangle's points, as the laid-out item lists them.
    keep_path(std::array<ArenaPoint, 4>{{{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}}});
    ArenaRect rect;
    static_cast<ArenaPathAttrs&>(rect) = std::move(attrs);
    rect.bbox = b;
    add_item(std::move(rect));
    return;
  }
  keep_path(pts_);
  ArenaCurve curve(arena_.bump());
  if (attrs.path_from_points == PathFromPoints::kOneBezier) {
    curve.control = {kept_pts_[1], kept_pts_[2]};
  }
  static_cast<ArenaPathAttrs&>(curve) = std::move(attrs);
  curve.pts.assign(pts_.begin(), pts_.end());
  add_item(std::move(curve));
}

// A cached key is used only within the arena generation that issued it.
// Interning again would return the same key and change nothing, so the cache
// never alters the keys handed out.
StringKey PDFLayoutAnalyzer::intern_cached(std::string_view text, TextCache& cache) {
  const uint64_t gen = arena_.generation();
  if (cache.key != 0 && cache.generation == gen && cache.text == text) return cache.key;
  cache.key = arena_.intern(text);
  cache.generation = gen;
  cache.text.assign(text);
  return cache.key;
}

ColorId PDFLayoutAnalyzer::intern_color_cached(std::span<const double> components,
                                               ColorCache& cache) {
  const uint64_t gen = arena_.generation();
  if (cache.valid && cache.generation == gen && cache.size == components.size()) {
    bool same = true;
    for (std::size_t i = 0; i < components.size(); ++i) {
      same = same && std::bit_cast<uint64_t>(components[i]) ==
                         std::bit_cast<uint64_t>(cache.components[i]);
    }
    if (same) return cache.id;
  }
  cache.id = arena_.intern_color(components);
  cache.generation = gen;
  cache.valid = components.size() <= cache.components.size();
  cache.size = components.size();
  for (std::size_t i = 0; i < components.size() && i < cache.components.size(); ++i) {
    cache.components[i] = components[i];
  }
  return cache.id;
}

double PDFLayoutAnalyzer::add_char(const PlacedChar& ch, const CharStyle& style) {
  const StringKey text = arena_.intern(ch.text);
  return add_char_keyed(ch, text, char_keys(ch.fontname, style));
}

CharKeys PDFLayoutAnalyzer::char_keys(std::string_view fontname, const CharStyle& style) {
  CharKeys k;
  k.fontname = intern_cached(fontname, fontname_cache_);
  k.ncolor = intern_color_cached(style.non_stroking_color, ncolor_cache_);
  k.scolor = intern_color_cached(style.stroking_color, scolor_cache_);
  k.mcid = current_mcid();
  k.tag = current_tag_key();
  k.ncs_name = intern_cached(style.ncs_name, ncs_cache_);
  k.scs_name = intern_cached(style.scs_name, scs_cache_);
  return k;
}

double PDFLayoutAnalyzer::add_char_box(const ArenaBox& bbox, StringKey text, double adv) {
  if (!cur_item_ || !take_item_slot()) return adv;
  if (page_level_) {
    text_chars_->push_text_char(LTComponent::from_box(bbox), arena_.resolve(text));
  } else {
    cur_item_->text_chars.push_back(ArenaTextChar{bbox, text, false});
  }
  return adv;
}

double PDFLayoutAnalyzer::add_char_keyed(const PlacedChar& ch, StringKey text,
                                         const CharKeys& keys) {
  if (text_chars_) return add_char_box(ch.bbox, text, ch.adv);
  if (!cur_item_ || !take_item_slot()) return ch.adv;
  ArenaChar& c = std::get<ArenaChar>(cur_item_->items.emplace_back(ArenaChar{}).value);
  c.bbox = ch.bbox;
  c.text = text;
  c.fontname = keys.fontname;
  c.size = ch.size;
  c.upright = ch.upright;
  c.adv = ch.adv;
  c.matrix = ch.matrix;
  c.ncolor = keys.ncolor;
  c.scolor = keys.scolor;
  c.mcid = keys.mcid;
  c.tag = keys.tag;
  c.ncs_name = keys.ncs_name;
  c.scs_name = keys.scs_name;
  return ch.adv;
}

void PDFLayoutAnalyzer::render_image(std::string_view name, const PDFStream& stream, const ImageColorSpace* cs) {
  // Images are recorded only inside the figure the interpreter opens for them.
  if (stack_.empty()) return;
  if (text_chars_ && !image_writer_) {
    count_unbuilt_item();
    return;
  }
  ArenaImage image;
  image.bbox = cur_item_ ? cur_item_->bbox : ArenaBox{0, 0, 0, 0};
  image.srcsize = {int_attr(stream, {"Width", "W"}), int_attr(stream, {"Height", "H"})};
  const PDFObject* mask = stream.get_any({"ImageMask", "IM"});
  image.imagemask = mask != nullptr && mask->bool_if() != nullptr && *mask->bool_if();
  image.bits = int_attr(stream, {"BitsPerComponent", "BPC"}).value_or(1);

  std::vector<std::string_view> cs_names;
  if (const PDFObject* cs_obj = stream.get_any({"ColorSpace", "CS"})) {
    if (const std::string* n = cs_obj->name_if()) {
      cs_names.push_back(*n);
    } else if (const PDFArray* a = cs_obj->array_if()) {
      for (const PDFObject& e : *a) {
        if (const std::string* en = e.name_if()) cs_names.push_back(*en);
      }
    }
  }
  image.name = arena_.intern(name);
  image.colorspace = std::pmr::vector<StringKey>(arena_.bump());
  image.colorspace.reserve(cs_names.size());
  for (std::string_view n : cs_names) image.colorspace.push_back(arena_.intern(n));

  if (image_writer_) {
    std::vector<std::string> names(cs_names.begin(), cs_names.end());
    (void)image_writer_->export_image(name, stream, image.srcsize, image.bits, names, cs);
  }
  add_item(std::move(image));
}

void PDFLayoutAnalyzer::begin_tag(const PSLiteral& tag, const PDFStackDict* props) {
  std::optional<int32_t> mcid;
  if (props != nullptr) {
    auto it = props->find(std::string_view("MCID"));
    if (it != props->end()) {
      if (const int64_t* v = it->second.int_if()) mcid = low32(*v);
    }
  }
  std::optional<int32_t> effective = mcid;
  if (!effective && !marked_content_stack_.empty()) {
    effective = marked_content_stack_.back().effective_mcid;
  }
  marked_content_stack_.push_back(MarkedContentState{arena_.intern(tag.name()), mcid, effective});
}

void PDFLayoutAnalyzer::end_tag() {
  if (!marked_content_stack_.empty()) marked_content_stack_.pop_back();
}

std::optional<int32_t> PDFLayoutAnalyzer::current_mcid() const {
  if (marked_content_stack_.empty()) return std::nullopt;
  return marked_content_stack_.back().effective_mcid;
}

std::optional<StringKey> PDFLayoutAnalyzer::current_tag_key() const {
  if (marked_content_stack_.empty()) return std::nullopt;
  return marked_content_stack_.back().tag;
}

}  // namespace vostrel
