// PDFDevice: what the content interpreter reports about a page. The
// interpreter is a template over its device and calls these by name, so the
// binding happens at build time (no virtual call per operator). A device
// derives from PDFDevice and hides the operations it cares about; the rest
// keep these empty defaults.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "interp/device/path_segment.h"
#include "interp/device/pdf_stack_value.h"
#include "interp/device/pdf_text_seq_item.h"
#include "model/pdf_graphic_state.h"
#include "model/pdf_object.h"
#include "model/pdf_text_state.h"
#include "parser/ps_literal.h"
#include "utils/matrix.h"

namespace vostrel {

struct PDFDevice {
  // Page start and every form, after cm, after Q, after a form.
  void set_ctm(const Matrix& /*ctm*/) {}
  // First call of a page: its object number, its media box as stored (or
  // 0 0 612 792) and the page matrix.
  void begin_page(uint32_t /*pageid*/, const Rect& /*mediabox*/, const Matrix& /*ctm*/) {}
  // Last call of a page.
  void end_page(uint32_t /*pageid*/) {}
  // Around a Form XObject's content and around an image; `matrix` is the
  // form's own, to be combined with the current one.
  void begin_figure(std::string_view /*name*/, const Rect& /*bbox*/, const Matrix& /*matrix*/) {}
  void end_figure(std::string_view /*name*/) {}
  // The whole current path (possibly empty) in user space.
  void paint_path(const PDFGraphicState& /*gs*/, bool /*stroke*/, bool /*fill*/, bool /*evenodd*/,
                  std::span<const PathSegment> /*path*/) {}
  void render_image(std::string_view /*name*/, const PDFStream& /*stream*/) {}
  // The device writes the advanced pen position back into textstate.linematrix.
  void render_string(PDFTextState& /*textstate*/, std::span<const PDFTextSeqItem> /*seq*/,
                     const PDFColorSpace& /*ncs*/, const PDFGraphicState& /*gs*/) {}
  // `props` is null for BMC; both arguments live only for the call.
  void begin_tag(const PSLiteral& /*tag*/, const PDFStackDict* /*props*/) {}
  // May come without an open section.
  void end_tag() {}
  // Never called by the interpreter (MP and DP are ignored).
  void do_tag(const PSLiteral& /*tag*/, const PDFStackDict* /*props*/) {}
};

}  // namespace vostrel
