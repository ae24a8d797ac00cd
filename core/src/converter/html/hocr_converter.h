// HOCRConverter: writes laid-out pages as one hOCR document (XHTML with page,
// block, line and word elements whose title carries their box, top-down).
// Characters are grouped into words as they come: a word is collected char by
// char and written when a later event shows that it has ended. Output is
// UTF-8 whatever the codec says; the codec only fills the charset attribute.
//
// A sink offers `write_all(ByteView)` and `flush()`; whatever they report is
// dropped, so a failing sink never stops a conversion.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "converter/text/item_walk.h"
#include "font/unicode_text.h"
#include "layout/bidi/bidi.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"
#include "utils/byte_sink.h"
#include "utils/number_format.h"
#include "utils/text_helpers.h"

namespace vostrel {

// The viewer script named (commented out) in the footer: the hocrjs
// package as a public CDN serves it.
inline constexpr std::string_view kHOCRViewerScript = "https://unpkg.com/hocrjs";

template <class Sink>
class HOCRConverter {
 public:
  // Writes the header. `laparams` is kept, not used.
  HOCRConverter(Sink outfp, std::string_view codec, int32_t pageno,
                std::optional<LAParams> laparams)
      : outfp(std::move(outfp)), codec(codec), pageno(pageno), laparams(std::move(laparams)) {
    write_header();
  }

  static HOCRConverter with_options(Sink outfp, std::string_view codec, int32_t pageno,
                                    std::optional<LAParams> laparams, bool stripcontrol) {
    HOCRConverter c(std::move(outfp), codec, pageno, std::move(laparams));
    c.stripcontrol = stripcontrol;
    return c;
  }

  void receive_layout(const LTPage& page) {
    page_bbox = page.bbox();
    write("<div class='ocr_page' id='" + std::to_string(page.pageid) + "' title='" +
          bbox_repr(page_bbox) + "'>\n");
    for (const LTItem& item : page.container.items) render_item(item);
    // A word still open belongs to this page: write it inside the page's
    // element, with this page's coordinates.
    if (within_chars) write_word();
    write("</div>\n");
    pageno = static_cast<int32_t>(static_cast<uint32_t>(pageno) + 1u);
  }

  // One item; pages and figures with everything inside them.
  void render_item(const LTItem& item) {
    walk_items(
        item,
        [this](const LTItem& it) -> const std::vector<LTItem>* {
          if (const auto* inner = contained_items(it, true)) return inner;
          render_leaf(it);
          return nullptr;
        },
        [](const LTItem&) {});
  }

  // Writes a pending word, the footer, and flushes.
  void close() {
    if (within_chars) write_word();
    write_footer();
    flush();
  }

  void flush() { sink_flush(outfp); }

  Sink outfp;
  std::string codec;
  int32_t pageno;
  std::optional<LAParams> laparams;
  bool stripcontrol = false;
  bool within_chars = false;
  Box4 page_bbox = {0, 0, 0, 0};
  std::string working_text;
  Box4 working_bbox = {0, 0, 0, 0};
  std::string working_font;
  double working_size = 0;

 private:
  // Word breaks: a bottom edge or size that moves by more than this.
  static constexpr double kWordTolerance = 0.001;

  void write(std::string_view text) { sink_write(outfp, text); }

  // Raw text between elements (annotations and white-space chars): not
  // escaped, control characters dropped when `stripcontrol`.
  void write_text(std::string_view text) {
    if (stripcontrol)
      write(strip_control(text));
    else
      write(text);
  }

  void write_header() {
    std::string html = "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en'";
    if (!codec.empty()) html += " charset='" + codec + "'";
    html += ">\n";
    write(html);
    write("<head>\n");
    write("<title></title>\n");
    write("<meta http-equiv='Content-Type' content='text/html;charset=utf-8' />\n");
    write("<meta name='ocr-system' content='vostrel' />\n");
    write("  <meta name='ocr-capabilities' content='ocr_page ocr_block ocr_line ocrx_word'/>\n");
    write("</head>\n");
    write("<body>\n");
  }

  void write_footer() {
    write("<!-- comment in the following line to debug -->\n");
    write("<!--script src='" + std::string(kHOCRViewerScript) +
          "'></script--></body></html>\n");
  }

  // "bbox x0 top x1 bottom" with y measured down from the page's top edge.
  std::string bbox_repr(const Box4& b) const {
    return "bbox " + std::to_string(trunc_to_i32(b[0])) + " " +
           std::to_string(trunc_to_i32(page_bbox[3] - b[3])) + " " +
           std::to_string(trunc_to_i32(b[2])) + " " +
           std::to_string(trunc_to_i32(page_bbox[3] - b[1]));
  }

  void render_leaf(const LTItem& item) {
    if (const auto* line = std::get_if<TextLineType>(&item)) {
      render_textline(box_of(*line).bbox(), elements_of(*line));
    } else if (const auto* box = std::get_if<TextBoxType>(&item)) {
      write("<div class='ocr_block' id='" + std::to_string(index_of(*box)) + "' title='" +
            bbox_repr(box_of(*box).bbox()) + "'>\n");
      std::visit(
          [this](const auto& tb) {
            for (const auto& line : tb.lines) render_textline(line.bbox(), line.elements);
          },
          *box);
      write("</div>\n");
    } else if (const auto* c = std::get_if<LTChar>(&item)) {
      process_char(*c);
    } else if (const auto* a = std::get_if<LTAnno>(&item)) {
      if (within_chars) write_word();
      write_text(a->text);
    }
    // Curves, lines, rectangles and images write nothing.
  }

  void render_textline(const Box4& box, std::span<const TextLineElement> elements) {
    write("<span class='ocr_line' title='" + bbox_repr(box) + "'>");
    for (const TextLineElement& e : elements) {
      if (const auto* c = std::get_if<Owned<LTChar>>(&e)) {
        if (*c) process_char(**c);
      } else {
        if (within_chars) write_word();
        write_text(std::get<LTAnno>(e).text);
      }
    }
    write("</span>\n");
  }

  void start_word(const LTChar& c) {
    within_chars = true;
    working_text = c.text;
    working_bbox = c.bbox();
    working_font = c.fontname();
    working_size = c.size;
  }

  void process_char(const LTChar& c) {
    if (!within_chars) {
      start_word(c);
      return;
    }
    if (font_text::trim_unicode_white_space(c.text).empty()) {
      write_word();
      write_text(c.text);
      return;
    }
    // NaN differences never break a word.
    if (std::fabs(working_bbox[1] - c.y0()) > kWordTolerance || c.fontname() != working_font ||
        std::fabs(working_size - c.size) > kWordTolerance) {
      write_word();
      start_word(c);
      return;
    }
    working_text += c.text;
    working_bbox[2] = c.x1();
  }

  void write_word() {
    if (!working_text.empty()) {
      std::string style;
      if (working_font.find("Italic") != std::string::npos) style += "font-style: italic; ";
      if (working_font.find("Bold") != std::string::npos) style += "font-weight: bold; ";
      std::string word =
          bidi::reorder_text_for_output(font_text::trim_unicode_white_space(working_text));
      if (stripcontrol) word = strip_control(word);
      std::string font_storage;
      std::string word_storage;
      const std::string font(enc(working_font, font_storage));
      const std::string size = format_shortest_fixed(working_size);
      write("<span style='font:\"" + font + "\"; font-size:" + size + "; " + style +
            "' class='ocrx_word' title='" + bbox_repr(working_bbox) + "; x_font " + font +
            "; x_fsize " + size + "'>" + std::string(enc(word, word_storage)) + "</span>");
    }
    within_chars = false;
  }
};

}  // namespace vostrel
