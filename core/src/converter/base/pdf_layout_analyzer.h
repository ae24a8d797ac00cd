// The core of the page devices that collect a page: it turns the
// interpreter's drawing calls into arena items in page space (characters,
// lines, rectangles, curves, images, figures) and hands out the finished
// ArenaPage. It writes only through the ArenaContext it holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arena/arena_container.h"
#include "arena/arena_item.h"
#include "arena/arena_page.h"
#include "arena/page_arena.h"
#include "converter/base/glyph_cache.h"
#include "converter/base/image_export_sink.h"
#include "converter/base/path_op.h"
#include "interp/device/path_segment.h"
#include "interp/device/pdf_stack_value.h"
#include "layout/analysis/layout_arena.h"
#include "layout/params/la_params.h"
#include "model/image_color_space.h"
#include "model/pdf_object.h"
#include "parser/ps_literal.h"
#include "utils/matrix.h"

namespace vostrel {

struct FigureState {
  StringKey name = 0;
  ArenaBox bbox{};      // exactly as begin_figure received it
  ArenaMatrix matrix{};  // the figure's matrix followed by the ctm in force
  bool kept = false;     // took a slot of the page's item budget
};

struct MarkedContentState {
  StringKey tag = 0;
  std::optional<int32_t> mcid;
  // The mcid of the innermost section up to this one that has one, kept so
  // that a deep stack of sections costs nothing per character.
  std::optional<int32_t> effective_mcid;
};

// What a painted path takes from the graphic state.
struct PathStyle {
  double linewidth = 0;
  std::span<const double> stroking_color;
  std::span<const double> non_stroking_color;
  const std::optional<ArenaDashing>* dash = nullptr;
};

// What a character takes from the graphic state.
struct CharStyle {
  std::span<const double> non_stroking_color;
  std::span<const double> stroking_color;
  std::string_view ncs_name;
  std::string_view scs_name;
};

// The interned font name and style of a character.
struct CharKeys {
  StringKey fontname = 0;
  ColorId ncolor = 0;
  ColorId scolor = 0;
  std::optional<int32_t> mcid;
  std::optional<StringKey> tag;
  StringKey ncs_name = 0;
  StringKey scs_name = 0;
};

// A character as placed, before it is interned into the arena.
struct PlacedChar {
  ArenaBox bbox{};
  std::string_view text;
  std::string_view fontname;
  double size = 0;
  bool upright = false;
  double adv = 0;
  ArenaMatrix matrix{};
};

class PDFLayoutAnalyzer {
 public:
  // Items (characters, paths, images, figures, at any depth) one page may
  // collect; later ones are dropped. An item costs about 1 KiB by the end of
  // layout, so this keeps a page to a few hundred MiB, far beyond any real
  // page, while a few KiB of repeated content could otherwise name millions.
  static constexpr std::size_t kMaxItemsPerPage = 200'000;

  PDFLayoutAnalyzer(std::optional<LAParams> laparams, int32_t pageno, ArenaContext arena,
                    std::shared_ptr<ImageExportSink> image_writer = nullptr);

  // Keeps only what the text road reads: characters and the figures that
  // hold them. Paths, and images when no image writer is attached, still take
  // their slots in the page's budget without being built, so the characters
  // kept are exactly those a full collection keeps. Characters outside
  // figures go straight into `chars` as boxes and texts (emptied when a page
  // begins; the texts live in this analyzer's arena until its next reset),
  // in drawing order; the page's list keeps the figures, which keep their
  // characters as boxes and texts in their text_chars.
  void collect_text_only(LayoutArena& chars) { text_chars_ = &chars; }

  void set_ctm(const Matrix& ctm) { ctm_ = ctm; }
  void begin_page(const Rect& mediabox, const Matrix& ctm);
  // The item list of a page with no page before it on this arena starts with
  // room for this many items (1.4 MB of address space).
  static constexpr std::size_t kFirstPageItems = 8192;
  // The finished page, or none when no page is open. Throws
  // std::runtime_error "stack not empty" while a figure is still open.
  std::optional<ArenaPage> end_page_arena();

  void begin_figure(std::string_view name, const Rect& bbox, const Matrix& matrix);
  void end_figure(std::string_view name);

  // Records lines, rectangles and curves of a painted path (ops in user space).
  // On the text road (collect_text_only) a path is only counted: the items
  // its subpaths take of the budget, the same as paint_path spends there,
  // without converting its segments first.
  bool counts_paths_only() const { return text_chars_ != nullptr; }
  void count_path_items(std::span<const PathSegment> path);
  void paint_path(const PathStyle& style, bool stroke, bool fill, bool evenodd,
                  std::span<const PathOp> ops);

  // Adds one character placed by the caller and returns its advance.
  double add_char(const PlacedChar& ch, const CharStyle& style);
  // The keys of a character's font name and style, interned in the order
  // add_char interns them.
  CharKeys char_keys(std::string_view fontname, const CharStyle& style);
  // add_char with the text and the keys already interned in this arena
  // generation (`ch.text` and `ch.fontname` are not read). A sequence of
  // characters in one font and style takes its keys once, after interning
  // the first character's text.
  double add_char_keyed(const PlacedChar& ch, StringKey text, const CharKeys& keys);
  // Whether characters are kept as boxes and texts only (collect_text_only):
  // add_char_box then keeps what add_char_keyed would.
  bool keeps_char_boxes_only() const { return text_chars_ != nullptr; }
  double add_char_box(const ArenaBox& bbox, StringKey text, double adv);

  // Records the image and, with an image writer attached, exports it; `cs`
  // is its colour space resolved, when the interpreter resolved it.
  void render_image(std::string_view name, const PDFStream& stream, const ImageColorSpace* cs = nullptr);
  // Whether render_image uses a resolved colour space (an image writer is
  // attached).
  bool wants_image_colorspace() const { return image_writer_ != nullptr; }

  void begin_tag(const PSLiteral& tag, const PDFStackDict* props);
  void end_tag();
  std::optional<int32_t> current_mcid() const;
  std::optional<StringKey> current_tag_key() const;

  const Matrix& ctm() const { return ctm_; }
  const std::optional<LAParams>& laparams() const { return laparams_; }
  int32_t pageno() const { return pageno_; }
  ArenaContext& arena() { return arena_; }
  const ArenaContext& arena() const { return arena_; }
  bool has_open_container() const { return cur_item_.has_value(); }
  std::size_t marked_content_depth() const { return marked_content_stack_.size(); }
  const std::shared_ptr<ImageExportSink>& image_writer() const { return image_writer_; }
  // Items collected on the open page, against kMaxItemsPerPage.
  std::size_t item_count() const { return item_count_; }
  // Scratch space for the CIDs of one shown string, reused between shows.
  std::vector<uint32_t>& cid_buffer() { return cid_buffer_; }
  GlyphCache& glyph_cache() { return glyph_cache_; }

 private:
  void paint_subpath(const PathStyle& style, bool stroke, bool fill, bool evenodd,
                     std::span<const PathOp> ops);
  // paint_subpath of a move and one line segment.
  void paint_line(const PathStyle& style, bool stroke, bool fill, bool evenodd, const PathOp& move,
                  const PathOp& line_to);
  // The attributes every painted item of a path gets.
  ArenaPathAttrs path_attrs(const PathStyle& style, bool stroke, bool fill, bool evenodd);
  // Counts one item against the page's budget; false once it is spent.
  bool take_item_slot() {
    if (item_count_ >= kMaxItemsPerPage) return false;
    ++item_count_;
    if (item_count_ >= prefault_at_) prefault_items_ahead();
    return true;
  }
  // The page's list of items, reserved in fresh memory without taking it in
  // advance, is mapped a window ahead of its writes: one call per window
  // costs less than a fault per page.
  void prefault_items_ahead();
  static constexpr std::size_t kPrefaultWindowItems = 512;
  template <class T>
  void add_item(T&& item) {
    if (cur_item_ && take_item_slot()) cur_item_->items.emplace_back(std::forward<T>(item));
  }
  // Moves the characters collected straight into the store (collect_text_only)
  // to `into`'s text_chars with their boxes and texts, all the text road reads,
  // when the container they belong to stops being the open page's own.
  void spill_text_chars(ArenaContainer& into);
  // What add_item spends of the budget, for an item left unbuilt.
  void count_unbuilt_item() {
    if (cur_item_) take_item_slot();
  }

  // The last text and colour interned for a character field. Characters in a
  // run share font, colours and colour spaces, so most lookups stop here.
  struct TextCache {
    std::string text;
    StringKey key = 0;
    uint64_t generation = 0;
  };
  struct ColorCache {
    std::array<double, 4> components{};
    std::size_t size = 0;
    bool valid = false;
    ColorId id = 0;
    uint64_t generation = 0;
  };
  StringKey intern_cached(std::string_view text, TextCache& cache);
  ColorId intern_color_cached(std::span<const double> components, ColorCache& cache);
  ArenaContainer new_container(const ArenaBox& box) { return ArenaContainer(box, arena_.bump()); }

  int32_t pageno_;
  std::optional<LAParams> laparams_;
  std::vector<ArenaContainer> stack_;
  std::vector<FigureState> figure_stack_;
  std::optional<ArenaContainer> cur_item_;
  Matrix ctm_;
  std::shared_ptr<ImageExportSink> image_writer_;
  ArenaContext arena_;
  std::vector<MarkedContentState> marked_content_stack_;
  std::size_t item_count_ = 0;  // items collected on the open page
  // The item count at which the next window of the page's list is mapped;
  // never while the list is not fresh.
  std::size_t prefault_at_ = SIZE_MAX;
  LayoutArena* text_chars_ = nullptr;  // set by collect_text_only()
  bool page_level_ = false;  // cur_item_ is the open page's own container
  std::vector<bool> stack_page_level_;  // page_level_ of each container in stack_

  // Reused between calls so that painting a path allocates only what it keeps.
  std::string shape_;
  std::vector<ArenaPoint> pts_;
  // The painted path of the subpath being built, mapped, and each
  // operation's end among its points.
  std::vector<ArenaPoint> kept_pts_;
  std::vector<uint32_t> kept_ends_;
  std::vector<uint32_t> cid_buffer_;
  GlyphCache glyph_cache_;
  TextCache fontname_cache_;
  TextCache ncs_cache_;
  TextCache scs_cache_;
  ColorCache ncolor_cache_;
  ColorCache scolor_cache_;
};

inline ArenaMatrix to_arena_matrix(const Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }
inline Matrix to_matrix(const ArenaMatrix& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

}  // namespace vostrel
