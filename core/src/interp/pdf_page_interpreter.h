// PDFPageInterpreter<Device>: runs the content of one page against one page
// device. The device type is bound at build time: every operator is a switch
// case calling the device directly (no virtual call, no table of handlers).
#pragma once

#include <concepts>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/content_token.h"
#include "interp/device/pdf_device.h"
#include "interp/image_color_space_resolver.h"
#include "interp/pdf_content_parser.h"
#include "interp/pdf_page_interpreter_base.h"
#include "parser/keyword.h"
#include "parser/ps_literal.h"

namespace vostrel {

// Connects the parser to the base class's state and the device. run() takes one operator at a
// time, charges it, and dispatch_operator updates state through the base class or calls the
// device. Forms re-enter run() through do_Do, so the graphics state, resources and operand stack
// must all survive nesting. The device is told of the matrix by set_ctm, which has to follow every
// change of ctm_ made here.
template <class Device>
class PDFPageInterpreter : public PDFPageInterpreterBase {
 public:
  // The device is held by pointer and not owned, so it must outlive the interpreter.
  PDFPageInterpreter(PDFResourceManager& rsrcmgr, Device& device)
      : PDFPageInterpreterBase(rsrcmgr), device_(&device) {}

  Device& device() { return *device_; }

  // Interprets the page from begin_page to end_page. `doc` (may be null)
  // resolves references and decodes streams; it stays set afterwards.
  void process_page(const PDFPage& page, const PDFDocument* doc) {
    begin_page_job(doc);
    // A page without a media box gets US Letter, 612 by 792 points.
    Rect box{0, 0, 612, 792};
    if (page.mediabox) box = Rect{(*page.mediabox)[0], (*page.mediabox)[1], (*page.mediabox)[2], (*page.mediabox)[3]};
    const Matrix m = page_matrix(box, page.rotate, page.user_unit);
    // The page is begun before init_state, which already sends the device a matrix.
    device_->begin_page(page.pageid, box, m);
    init_resources(page.resources, doc);
    init_state(m);
    // Contents already held by the page are preferred; otherwise they are read through the
    // document. With neither, begin_page and end_page are still called, giving an empty page.
    if (!page.contents.empty())
      execute(page.contents);
    else if (doc)
      execute(PDFPage::parse_contents_shared(page.attrs, *doc));
    device_->end_page(page.pageid);
  }

  // Resets the drawing state for a page or a form.
  void init_state(const Matrix& ctm) {
    reset_state(ctm);
    device_->set_ctm(ctm_);
  }

  // Runs content: the streams are read as one continuous content.
  void execute(std::vector<SharedBytes> streams) {
    if (streams.empty()) return;
    PDFContentParser parser(std::move(streams));
    run(parser);
  }
  // The parser copies these buffers, so the caller's vector stays untouched.
  void execute(const std::vector<Bytes>& streams) {
    if (streams.empty()) return;
    PDFContentParser parser(streams);
    run(parser);
  }
  // Takes the buffers over without copying them.
  void execute(std::vector<Bytes>&& streams) {
    std::vector<SharedBytes> shared;
    shared.reserve(streams.size());
    for (Bytes& b : streams) shared.push_back(SharedBytes::from_vector(std::move(b)));
    execute(std::move(shared));
  }

  // Each case takes its operands from the top of `st`; anything left below is cleared by run()
  // afterwards. The matrix goes to the device only when Q or cm reports success.
  void dispatch_operator(const Keyword& kw, OperandStack& st) {
    using K = Keyword::Kind;
    switch (kw.kind()) {
      case K::Qq: op_q(); break;
      case K::Q:
        if (op_Q()) device_->set_ctm(ctm_);
        break;
      case K::Cm:
        if (op_cm(st)) device_->set_ctm(ctm_);
        break;
      case K::Ww: op_w(st); break;
      case K::J: op_J(st); break;
      case K::Jj: op_j(st); break;
      case K::M: op_M(st); break;
      case K::D: op_d(st); break;
      case K::Ri: op_ri(st); break;
      case K::I: op_i(st); break;
      case K::Gs: pop_name(st); break;
      case K::Do: do_Do(st); break;
      case K::BMC: op_BMC(st); break;
      case K::BDC: op_BDC(st); break;
      case K::EMC: device_->end_tag(); break;
      case K::Mm: op_m(st); break;
      case K::L: op_l(st); break;
      case K::C: op_c(st); break;
      case K::V: op_v(st); break;
      case K::Y: op_y(st); break;
      case K::H: op_h(); break;
      case K::Re: op_re(st); break;
      // The flags are stroke, fill, even-odd rule and close first. So b* is true, true, true,
      // true, while B* differs in leaving the subpath open.
      case K::S: paint(true, false, false, false); break;
      case K::Ss: paint(true, false, false, true); break;
      case K::F:
      case K::Ff: paint(false, true, false, false); break;
      case K::FStar: paint(false, true, true, false); break;
      case K::B: paint(true, true, false, false); break;
      case K::BStar: paint(true, true, true, false); break;
      case K::Bb: paint(true, true, false, true); break;
      case K::BbStar: paint(true, true, true, true); break;
      case K::N: op_n(); break;
      case K::G: op_G(st, true); break;
      case K::Gg: op_G(st, false); break;
      case K::RG: op_RG(st, true); break;
      case K::Rg: op_RG(st, false); break;
      case K::K: op_K(st, true); break;
      case K::Kk: op_K(st, false); break;
      case K::SC:
      case K::SCN: op_SC(st, true); break;
      case K::Sc:
      case K::Scn: op_SC(st, false); break;
      case K::BT: op_BT(); break;
      case K::Tc: op_Tc(st); break;
      case K::Tw: op_Tw(st); break;
      case K::Tz: op_Tz(st); break;
      case K::TL: op_TL(st); break;
      case K::Ts: op_Ts(st); break;
      case K::Tr: op_Tr(st); break;
      case K::Tf: op_Tf(st); break;
      case K::Td: op_Td(st); break;
      case K::TD: op_TD(st); break;
      case K::Tm: op_Tm(st); break;
      case K::TStar: op_Tstar(); break;
      case K::Tj:
        if (auto s = pop_string(st)) show_bytes(*s);
        break;
      case K::TJ:
        if (pop_text_seq(st, seq_buf_)) show();
        break;
      case K::Quote:
        // The move to the next line depends on there being a string: without one the text position
        // stays as it is.
        if (auto s = pop_string(st)) {
          op_Tstar();
          show_bytes(*s);
        }
        break;
      case K::DoubleQuote: {
        ByteView s;
        if (op_double_quote(st, s)) show_bytes(s);
        break;
      }
      default: break;  // W, W*, ET, CS, cs, MP, DP, sh, ... and unknown words
    }
  }

  // Do: an Image XObject becomes a figure with one image; a Form XObject
  // runs with its own resources and matrix inside a figure.
  void do_Do(OperandStack& st) {
    auto token = pop_literal(st);
    if (!token) return;
    // Copied before take_literal moves the token's contents out in the next statement.
    const std::string bytes(token->literal_bytes());
    auto name = std::move(*token).take_literal();
    const PDFStream* image = nullptr;
    // Yields an image through the pointer or a form as the result; when it gives neither, nothing
    // is drawn.
    auto run = prepare_xobject(name, bytes, &image);
    if (image) {
      // PDF images are painted into the unit square of user space, so that is the figure's box.
      device_->begin_figure(name, Rect{0, 0, 1, 1}, Matrix::identity());
      render_image_to_device(name, *image);
      device_->end_figure(name);
      return;
    }
    if (!run) return;
    // Taken before render_contents replaces the resources and resets the drawing state;
    // restore_state puts it back once the form has run.
    InterpreterState state = snapshot_state();
    xobj_stack_.push_back(bytes);
    device_->begin_figure(name, run->bbox, run->matrix);
    std::vector<SharedBytes> streams;
    streams.push_back(std::move(run->data));
    // The product is computed from the ctm_ in force at Do, before init_state inside the call
    // overwrites it.
    render_contents(run->resources, std::move(streams), mult_matrix(run->matrix, ctm_));
    device_->end_figure(name);
    xobj_stack_.pop_back();
    restore_state(std::move(state));
  }

  // Resources must be in place before execute, since the operators look names up in them.
  void render_contents(const PDFDict& resources, std::vector<SharedBytes> streams, const Matrix& ctm) {
    init_resources(resources, doc_);
    init_state(ctm);
    execute(std::move(streams));
  }

  void restore_state(InterpreterState&& state) {
    restore_fields(std::move(state));
    // The form left its own matrix in the device, so restoring the fields alone would not be
    // enough.
    device_->set_ctm(ctm_);
  }

 private:
  // Every exit from the loop is a break, so depth_ is lowered again in all cases. A form run by Do
  // uses the next stack, which keeps the outer operator's `st` intact.
  void run(PDFContentParser& parser) {
    // One operand stack per nesting level, reused across operators and runs.
    if (depth_ >= stacks_.size()) stacks_.emplace_back();
    OperandStack& st = stacks_[depth_];
    ++depth_;
    Keyword kw;
    InlineImageToken image;
    while (true) {
      auto step = parser.next_operation(st, kw, image);
      if (step == PDFContentParser::Step::End) break;
      // Operands dropped past the stack's bound cost as much as operators.
      const size_t dropped = parser.take_dropped_operands();
      if (dropped != 0) note_dropped_operands();
      if (step == PDFContentParser::Step::Dropped) {
        if (!charge_operators(dropped)) break;
        continue;
      }
      // Charged before dispatch, so an operator that exceeds the budget is not run. One that lost
      // 10 operands costs 11.
      if (!charge_operators(1 + dropped)) break;
      if (step == PDFContentParser::Step::Keyword)
        dispatch_operator(kw, st);
      else
        render_inline_image(std::move(image));
      // Text items may view this stack's bytes, so it is cleared only after the operator has
      // finished with them.
      st.clear();
    }
    st.clear();
    --depth_;
  }

  // Painting ends the path: the segments and the current point are dropped, so the next path
  // starts afresh.
  void paint(bool stroke, bool fill, bool evenodd, bool close) {
    if (close) curpath_.push_back(PathSegment::close_path());
    device_->paint_path(graphicstate_, stroke, fill, evenodd, std::span<const PathSegment>(curpath_));
    curpath_.clear();
    current_point_.reset();
  }

  // `s` views the operand stack's bytes.
  void show_bytes(ByteView s) {
    // seq_buf_ is reused between strings and holds a view, not a copy, so show() must run before
    // the stack changes.
    seq_buf_.clear();
    seq_buf_.push_back(PDFTextSeqItem::view(s));
    show();
  }

  void show() {
    device_->render_string(textstate_, std::span<const PDFTextSeqItem>(seq_buf_), graphicstate_.ncs,
                           graphicstate_);
  }

  void op_BMC(OperandStack& st) {
    auto name = pop_name(st);
    if (!name) return;
    device_->begin_tag(PSLiteral(std::move(*name)), nullptr);
  }

  // The property operand lies above the tag name, so it comes off first. Without a name no tag is
  // begun, though the operands are consumed.
  void op_BDC(OperandStack& st) {
    std::optional<PSToken> prop;
    if (!st.empty()) {
      // The token is taken while its record is still on the stack; pop_back then removes the
      // record.
      prop = st.take_token(st.back());
      st.pop_back();
    }
    auto name = pop_name(st);
    if (!name) return;
    PDFStackDict props = props_from_token(prop ? &*prop : nullptr);
    device_->begin_tag(PSLiteral(std::move(*name)), &props);
  }

  void render_inline_image(InlineImageToken&& img) {
    PDFStream stream = inline_image_stream(std::move(img));
    // The counter advances with each image, so successive inline images get different names.
    const std::string name = "inline" + std::to_string(inline_image_id_++);
    device_->begin_figure(name, Rect{0, 0, 1, 1}, Matrix::identity());
    render_image_to_device(name, stream);
    device_->end_figure(name);
  }

  // Devices that export images also get the image's colour space resolved
  // against the resources in force; others only the stream.
  void render_image_to_device(std::string_view name, const PDFStream& stream) {
    // Decided at compile time: a device lacking either member is built with just the plain call at
    // the end, so it need not declare them.
    if constexpr (requires(Device& d, std::string_view n, const PDFStream& s, const ImageColorSpace& cs) {
                    { d.wants_image_colorspace() } -> std::convertible_to<bool>;
                    d.render_image(n, s, cs);
                  }) {
      // A device that has both members can still decline at run time, which skips the resolving
      // work.
      if (device_->wants_image_colorspace()) {
        const ImageColorSpace cs =
            ImageColorSpaceResolver(doc_, resources_).resolve(stream.get_any({"ColorSpace", "CS"}));
        device_->render_image(name, stream, cs);
        return;
      }
    }
    device_->render_image(name, stream);
  }

  Device* device_;
  std::deque<OperandStack> stacks_;  // stable addresses while forms nest
  size_t depth_ = 0;
};

}  // namespace vostrel
