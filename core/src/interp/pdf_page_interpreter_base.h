// PDFPageInterpreterBase: the device-independent part of the page
// interpreter: its state, the operand pops, the operators that touch no
// device, resource loading, form preparation and marked-content properties.
// PDFPageInterpreter<Device> (pdf_page_interpreter.h) adds the operator loop
// and everything that calls the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "interp/content_operands.h"
#include "interp/content_token.h"
#include "interp/device/path_segment.h"
#include "interp/device/pdf_stack_value.h"
#include "interp/device/pdf_text_seq_item.h"
#include "interp/pdf_resource_manager.h"
#include "model/pdf_graphic_state.h"
#include "model/pdf_object.h"
#include "model/pdf_text_state.h"
#include "model/shared_bytes.h"
#include "parser/ps_token.h"
#include "utils/cancel_token.h"
#include "utils/matrix.h"

namespace vostrel {

class PDFCIDFont;
class PDFDocument;
class PDFPage;

// Forms nested deeper than this are skipped, like a recursive one.
constexpr size_t kMaxFormDepth = 32;
// Per page: decoded form bytes beyond this are skipped (checked before a
// form is decoded, and again with its size), so a chain of forms that each
// draw the next several times stays cheap.
constexpr size_t kMaxFormBytesPerPage = size_t{256} << 20;
// Per page: content operators interpreted, those of forms included. Past it
// the rest of the page is left out. A form run counts as
// kFormRunOperatorCost operators plus one per resource it loads: setting up
// a form costs far more than one operator.
constexpr size_t kMaxOperatorsPerPage = 20'000'000;
constexpr size_t kFormRunOperatorCost = 200;
// Operators between two looks at the cancel token (CancelScope).
constexpr size_t kCancelCheckInterval = 4096;
// Per page: fonts built beyond this are left out (each form run rebuilds the
// fonts of its resources).
constexpr size_t kMaxFontBuildsPerPage = 20000;
// Saved states of q kept at once. Deeper q/Q pairs are counted but save
// nothing: a few bytes of "q" must not become gigabytes of saved states.
constexpr size_t kMaxSavedStates = 65536;
// Marked-content property values: nesting depth and values per property list.
constexpr size_t kMaxPropertyDepth = 32;
constexpr size_t kMaxPropertyNodes = 10000;

// True when VOSTREL_DEBUG_XOBJ is exactly "1". Read it on the thread that
// starts a job and hand it to the interpreters (set_debug_xobj).
bool read_debug_xobj_env();

class PDFPageInterpreterBase {
 public:
  using OperandStack = ContentOperands;
  using FontPtr = std::shared_ptr<const PDFCIDFont>;
  using FontMap = std::unordered_map<std::string, FontPtr, NameHash, std::equal_to<>>;
  // The document's own streams, shared: a page's resources name the same
  // images and forms page after page. A copy only where a JBIG2 image's
  // globals had to be resolved into it.
  using XObjectMap =
      std::unordered_map<std::string, std::shared_ptr<const PDFStream>, NameHash, std::equal_to<>>;

  struct SavedState {
    Matrix ctm;
    PDFTextState textstate;
    PDFGraphicState graphicstate;
  };

  // The whole state saved around a form.
  struct InterpreterState {
    std::vector<SavedState> gstack;
    size_t gstack_overflow = 0;
    Matrix ctm;
    PDFTextState textstate;
    PDFGraphicState graphicstate;
    std::vector<PathSegment> curpath;
    std::optional<Point> current_point;
    FontMap fontmap;
    PDFDict resources;
    XObjectMap xobjmap;
  };

  explicit PDFPageInterpreterBase(PDFResourceManager& rsrcmgr) : rsrcmgr_(&rsrcmgr) {}

  // Diagnostics switch; when never set, each page reads the environment once.
  void set_debug_xobj(bool on) { debug_xobj_ = on; }

  // Fonts built from referenced font dictionaries of one document, kept from
  // page to page and shared by the workers of a call, so that each is built
  // once per call rather than once per page or per worker (a font is
  // immutable once built). A page still counts each font it takes from here
  // as a build, exactly as if it had built it.
  struct SharedFonts {
    static constexpr size_t kMaxFonts = 1024;  // beyond this it starts over
    std::mutex mu;  // interpreters on several threads may share one set
    const PDFDocument* doc = nullptr;
    std::unordered_map<uint64_t, std::shared_ptr<const PDFCIDFont>> fonts;
  };
  // Used by every later page of this interpreter; `fonts` must outlive it.
  void share_fonts(SharedFonts* fonts) { shared_fonts_ = fonts; }

  // ---- State (read access for callers and tests) ----
  const Matrix& ctm() const { return ctm_; }
  const PDFTextState& textstate() const { return textstate_; }
  const PDFGraphicState& graphicstate() const { return graphicstate_; }
  const std::vector<PathSegment>& curpath() const { return curpath_; }
  const std::optional<Point>& current_point() const { return current_point_; }
  const FontMap& fontmap() const { return fontmap_; }
  const XObjectMap& xobjmap() const { return xobjmap_; }
  const PDFDict& resources() const { return resources_; }
  size_t inline_image_id() const { return inline_image_id_; }
  const std::vector<SavedState>& gstack() const { return gstack_; }
  PDFResourceManager& rsrcmgr() { return *rsrcmgr_; }

  // ---- Resources ----
  void init_resources(const PDFDict& resources, const PDFDocument* doc);
  static std::optional<PDFDict> get_descendant_font_spec(const PDFDict& spec, const PDFDocument* doc);
  static std::optional<Bytes> extract_tounicode(const PDFDict& spec, const PDFDocument* doc);
  static std::optional<SharedBytes> extract_fontfile2(const PDFDict& spec, const PDFDocument* doc);
  static bool stream_has_jbig2_filter(const PDFStream& stream);
  static void resolve_jbig2_globals(PDFStream& stream, const PDFDocument& doc);
  static PDFObject resolve_decode_parms(PDFObject obj, const PDFDocument& doc);

  // ---- Operand pops (each removes the top token, fitting or not) ----
  static std::optional<double> pop_number(OperandStack& st);
  static std::optional<int32_t> pop_int(OperandStack& st);
  static std::optional<std::string> pop_name(OperandStack& st);
  // The name token itself (text and bytes), when the top is a name.
  static std::optional<PSToken> pop_literal(OperandStack& st);
  // The string's bytes, valid until the stack is emptied.
  static std::optional<ByteView> pop_string(OperandStack& st);
  static std::optional<std::vector<double>> pop_array(OperandStack& st);
  // The items view the stack's bytes: valid until the stack is emptied.
  static bool pop_text_seq(OperandStack& st, std::vector<PDFTextSeqItem>& out);
  static std::optional<Point> pop_point(OperandStack& st);
  static std::optional<Matrix> pop_matrix(OperandStack& st);
  static std::vector<double> parse_color_components(const OperandStack& st);

  // ---- XObjects ----
  static std::optional<Rect> parse_bbox(const PDFObject* obj);
  static Matrix parse_matrix(const PDFObject* obj);

  // ---- Marked content ----
  static std::optional<PDFStackValue> pstoken_to_stackvalue(const PSToken& token);
  std::optional<PDFStackValue> pdfobject_to_stackvalue(const PDFObject& obj) const;
  PDFStackDict props_from_token(const PSToken* token) const;
  std::optional<PDFDict> properties_dict() const;

  // (ctm, copy of the text state, copy of the graphic state), as q saves it.
  SavedState get_current_state() const { return SavedState{ctm_, textstate_.copy(), graphicstate_.copy()}; }
  // Puts such a triple back (the caller tells the device the matrix).
  void set_current_state(SavedState&& s) {
    ctm_ = s.ctm;
    textstate_ = std::move(s.textstate);
    graphicstate_ = std::move(s.graphicstate);
  }
  // Moves the whole state out for a form (see PDFPageInterpreter::do_Do).
  InterpreterState snapshot_state();

  // The page matrix for a media box, rotation and user unit.
  static Matrix page_matrix(const Rect& box, int64_t rotate, double user_unit);

 protected:
  struct FormRun {
    Rect bbox;
    Matrix matrix;
    PDFDict resources;
    SharedBytes data;
  };

  // Counts `n` operators against the page's budget and looks at the cancel
  // token every kCancelCheckInterval of them; false once the page must stop
  // (then stopped() stays true until the next page).
  bool charge_operators(size_t n) {
    if (stopped_) return false;
    operators_ += n;
    if (operators_ > kMaxOperatorsPerPage) {
      diag("Stop page: operator budget spent (kMaxOperatorsPerPage)");
      stopped_ = true;
    } else if (operators_ >= next_cancel_check_) {
      next_cancel_check_ = operators_ + kCancelCheckInterval;
      stopped_ = CancelScope::requested();
    }
    return !stopped_;
  }
  bool stopped() const { return stopped_; }
  // One diagnostic per page for operands dropped past the stack's bound.
  void note_dropped_operands() {
    if (operands_dropped_) return;
    operands_dropped_ = true;
    diag("Drop operands: more than kMaxOperands for one operator");
  }

  // Resets the per-page budgets and the diagnostics switch.
  void begin_page_job(const PDFDocument* doc);
  void reset_state(const Matrix& ctm);
  // Puts everything back except the matrix handed to the device by the caller.
  void restore_fields(InterpreterState&& state);

  // The operators that do not call the device; each returns after handling
  // its operands (the loop empties the stack).
  void op_q();
  // Pops a saved state into place; false when there is none.
  bool op_Q();
  bool op_cm(OperandStack& st);
  void op_w(OperandStack& st);
  void op_J(OperandStack& st);
  void op_j(OperandStack& st);
  void op_M(OperandStack& st);
  void op_d(OperandStack& st);
  void op_ri(OperandStack& st);
  void op_i(OperandStack& st);
  void op_m(OperandStack& st);
  void op_l(OperandStack& st);
  void op_c(OperandStack& st);
  void op_v(OperandStack& st);
  void op_y(OperandStack& st);
  void op_h();
  void op_re(OperandStack& st);
  void op_n();
  void op_G(OperandStack& st, bool stroking);
  void op_RG(OperandStack& st, bool stroking);
  void op_K(OperandStack& st, bool stroking);
  void op_SC(const OperandStack& st, bool stroking);
  void op_BT();
  void op_Tc(OperandStack& st);
  void op_Tw(OperandStack& st);
  void op_Tz(OperandStack& st);
  void op_TL(OperandStack& st);
  void op_Ts(OperandStack& st);
  void op_Tr(OperandStack& st);
  void op_Tf(OperandStack& st);
  void op_Td(OperandStack& st);
  void op_TD(OperandStack& st);
  void op_Tm(OperandStack& st);
  void op_Tstar();
  // `"`: sets the spacing and moves to the next line; false when skipped.
  bool op_double_quote(OperandStack& st, ByteView& string_out);

  // Do: the looked-up form ready to run, or none (image, skipped, missing).
  // Sets `image` for an Image XObject that the device should receive.
  // `name` is the XObject's name text, `bytes` its bytes (the lookup key).
  std::optional<FormRun> prepare_xobject(const std::string& name, std::string_view bytes,
                                         const PDFStream** image);
  // The inline image as a stream with expanded keys.
  static PDFStream inline_image_stream(InlineImageToken&& img);

  void diag(std::string_view a, std::string_view b = {}, std::string_view c = {}) const;

  // Resource lookups by a content name's bytes (PSToken::literal_bytes), in
  // the byte-per-character reading that the document parser gives names, so
  // that a name of any bytes finds its entry; then by the bytes as UTF-8
  // text, for resources whose names were given as text.
  template <class Map>
  static auto find_named(Map& map, std::string_view bytes) -> decltype(map.find(bytes)) {
    if (is_ascii(bytes)) return map.find(bytes);
    auto it = map.find(latin1_form(bytes));
    if (it != map.end()) return it;
    return map.find(bytes);
  }
  static bool is_ascii(std::string_view s);
  static std::string latin1_form(std::string_view bytes);

  PDFResourceManager* rsrcmgr_;
  std::vector<SavedState> gstack_;
  size_t gstack_overflow_ = 0;  // q beyond kMaxSavedStates not yet matched by Q
  Matrix ctm_;
  PDFTextState textstate_;
  PDFGraphicState graphicstate_;
  std::vector<PathSegment> curpath_;
  std::optional<Point> current_point_;
  FontMap fontmap_;
  PDFDict resources_;
  XObjectMap xobjmap_;
  std::vector<std::string> xobj_stack_;
  size_t inline_image_id_ = 0;
  const PDFDocument* doc_ = nullptr;

  std::optional<bool> debug_xobj_;  // as set by the caller
  bool debug_on_ = false;           // for the current page
  size_t form_bytes_ = 0;
  size_t operators_ = 0;
  size_t next_cancel_check_ = 0;
  bool stopped_ = false;
  bool operands_dropped_ = false;
  size_t font_builds_ = 0;
  // Fonts built this page, by the reference their resource entry holds.
  // A font whose name comes from its resource name is kept once more for
  // each other name it is listed under.
  struct CachedFont {
    FontPtr font;
    std::unordered_map<std::string, FontPtr, NameHash, std::equal_to<>> renamed;
  };
  std::unordered_map<uint64_t, CachedFont> page_fonts_;
  SharedFonts* shared_fonts_ = nullptr;
  // The cached font as listed under `name`; null when a renamed copy is
  // needed and the budget of builds is spent.
  FontPtr font_named(CachedFont& cached, const std::string& name);
  // The worker's font built from the dictionary `key`, under `name`, counted
  // as a build; null when there is none or the budget is spent.
  FontPtr shared_font(uint64_t key, const std::string& name, const PDFDocument* doc);
  void keep_shared_font(uint64_t key, const FontPtr& font, const PDFDocument* doc);
  std::vector<PDFTextSeqItem> seq_buf_;
};

}  // namespace vostrel
