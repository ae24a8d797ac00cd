// XMLConverter: writes laid-out pages as one XML document to a byte sink: a
// header from the constructor, one <page> element per page handed to
// receive_layout, and the footer from close(). Output is UTF-8 whatever the
// codec says; the codec only names the encoding in the declaration.
//
// A sink offers `write_all(ByteView)` and `flush()`; whatever they report is
// dropped, so a failing sink never stops a conversion.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "converter/text/item_walk.h"
#include "converter/xml/textline_visual_order.h"
#include "layout/bidi/bidi.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"
#include "utils/byte_sink.h"
#include "utils/number_format.h"
#include "utils/text_helpers.h"

namespace vostrel {

template <class Sink>
class XMLConverter {
 public:
  // Writes the declaration (with encoding="codec" unless the codec is empty)
  // and "<pages>". `pageno` and `laparams` are kept, not used.
  XMLConverter(Sink outfp, std::string_view codec, int32_t pageno,
               std::optional<LAParams> laparams)
      : outfp(std::move(outfp)), codec(codec), pageno(pageno), laparams(std::move(laparams)) {
    write_header();
  }

  static XMLConverter with_options(Sink outfp, std::string_view codec, int32_t pageno,
                                   std::optional<LAParams> laparams, bool stripcontrol) {
    XMLConverter c(std::move(outfp), codec, pageno, std::move(laparams));
    c.stripcontrol = stripcontrol;
    return c;
  }

  void set_stripcontrol(bool flag) { stripcontrol = flag; }

  void receive_layout(const LTPage& page) {
    std::string head = "<page id=\"" + std::to_string(page.pageid) + "\" bbox=\"" +
                       bbox2str(page.x0(), page.y0(), page.x1(), page.y1()) + "\" rotate=\"" +
                       std::to_string(trunc_to_i32(page.rotate)) + "\">\n";
    write(head);
    for (const LTItem& item : page.container.items) render_item(item);
    if (page.container.groups) {
      write("<layout>\n");
      for (const LTTextGroup& group : *page.container.groups) show_group(group);
      write("</layout>\n");
    }
    write("</page>\n");
  }

  // One item; a figure with everything inside it.
  void render_item(const LTItem& item) {
    walk_items(
        item,
        [this](const LTItem& it) -> const std::vector<LTItem>* {
          const std::vector<LTItem>* inner = contained_items(it, false);
          if (!inner) {
            render_leaf(it);
            return nullptr;
          }
          const LTFigure& f = *std::get<Owned<LTFigure>>(it);
          std::string name;
          write("<figure name=\"" + std::string(enc(f.name, name)) + "\" bbox=\"" +
                box_text(f.container.component) + "\">\n");
          return inner;
        },
        [this](const LTItem&) { write("</figure>\n"); });
  }

  // A group tree as nested <textgroup> elements; boxes appear by id only.
  void show_group(const LTTextGroup& group) {
    struct Frame {
      const LTTextGroup* group;
      size_t next;
    };
    std::vector<Frame> open;
    auto enter = [&](const LTTextGroup& g) {
      write("<textgroup bbox=\"" + bbox2str(g.x0(), g.y0(), g.x1(), g.y1()) + "\">\n");
      open.push_back({&g, 0});
    };
    enter(group);
    while (!open.empty()) {
      Frame& top = open.back();
      if (top.next == top.group->elements.size()) {
        write("</textgroup>\n");
        open.pop_back();
        continue;
      }
      const TextGroupElement& e = top.group->elements[top.next++];
      if (const auto* box = std::get_if<TextBoxType>(&e)) {
        const LTComponent& b = box_of(*box);
        write("<textbox id=\"" + std::to_string(index_of(*box)) + "\" bbox=\"" +
              bbox2str(b.x0, b.y0, b.x1, b.y1) + "\" />\n");
      } else if (const auto& g = std::get<Owned<LTTextGroup>>(e)) {
        enter(*g);
      }
    }
  }

  // Writes "</pages>" and flushes. Nothing guards the order: a page handed in
  // afterwards is written after the footer.
  void close() {
    write_footer();
    flush();
  }

  void flush() { sink_flush(outfp); }

  // Text content: control characters dropped when `stripcontrol`, then escaped.
  void write_text(std::string_view text) {
    std::string storage;
    if (!stripcontrol) {
      write(enc(text, storage));
      return;
    }
    const std::string stripped = strip_control(text);
    write(enc(stripped, storage));
  }

  Sink outfp;
  std::string codec;
  int32_t pageno;
  std::optional<LAParams> laparams;
  bool stripcontrol = false;

 private:
  void write(std::string_view text) { sink_write(outfp, text); }

  void write_header() {
    if (codec.empty())
      write("<?xml version=\"1.0\" ?>\n");
    else
      write("<?xml version=\"1.0\" encoding=\"" + codec + "\" ?>\n");
    write("<pages>\n");
  }

  void write_footer() { write("</pages>\n"); }

  void render_leaf(const LTItem& item) {
    if (const auto* c = std::get_if<LTChar>(&item)) {
      render_char(*c);
    } else if (const auto* a = std::get_if<LTAnno>(&item)) {
      render_anno(*a);
    } else if (const auto* line = std::get_if<LTLine>(&item)) {
      render_path("line", line->curve, false);
    } else if (const auto* rect = std::get_if<LTRect>(&item)) {
      render_path("rect", rect->curve, false);
    } else if (const auto* curve = std::get_if<LTCurve>(&item)) {
      render_path("curve", *curve, true);
    } else if (const auto* image = std::get_if<LTImage>(&item)) {
      write("<image width=\"" + std::to_string(trunc_to_i32(image->width())) + "\" height=\"" +
            std::to_string(trunc_to_i32(image->height())) + "\" />\n");
    } else if (const auto* line = std::get_if<TextLineType>(&item)) {
      render_textline(box_of(*line), elements_of(*line));
    } else if (const auto* box = std::get_if<TextBoxType>(&item)) {
      render_textbox(*box);
    }
    // Pages inside items write nothing.
  }

  void render_char(const LTChar& c) {
    using namespace std::string_view_literals;
    std::string& s = start_piece();
    s += "<text font=\""sv;
    // Runs of characters share their font: escape its name once per run.
    if (const std::string_view font = c.fontname(); font != font_name_) {
      font_name_.assign(font);
      font_escaped_.clear();
      enc_append(font_escaped_, font);
    }
    s += font_escaped_;
    append_char_numbers(s, c);
    write(s);
    write_shown_text(c.text);
    write("</text>\n"sv);
  }

  void render_anno(const LTAnno& a) {
    using namespace std::string_view_literals;
    write("<text>"sv);
    write_shown_text(a.text);
    write("</text>\n"sv);
  }

  // A character's text as write_text writes it, its presentation forms
  // normalised first (text without one, nearly all, is written as it is).
  void write_shown_text(std::string_view text) {
    if (!bidi::has_presentation_form(text)) {
      write_text(text);
      return;
    }
    write_text(bidi::normalize_presentation_forms_for_output(text));
  }

  void render_textline(const LTComponent& box, std::span<const TextLineElement> elements) {
    using namespace std::string_view_literals;
    std::string& s = start_piece();
    s += "<textline bbox=\""sv;
    append_box(s, box);
    s += "\">\n"sv;
    write(s);
    for (size_t i : textline_visual_order(elements)) {
      const TextLineElement& e = elements[i];
      if (const auto* c = std::get_if<Owned<LTChar>>(&e)) {
        if (*c) render_char(**c);
      } else {
        render_anno(std::get<LTAnno>(e));
      }
    }
    write("</textline>\n");
  }

  void render_textbox(const TextBoxType& box) {
    const LTComponent& b = box_of(box);
    write("<textbox id=\"" + std::to_string(index_of(box)) + "\" bbox=\"" + box_text(b) + "\"" +
          (is_vertical(box) ? " wmode=\"vertical\"" : "") + ">\n");
    std::visit(
        [this](const auto& tb) {
          for (const auto& line : tb.lines) render_textline(line.component, line.elements);
        },
        box);
    write("</textbox>\n");
  }

  static std::string box_text(const LTComponent& b) { return bbox2str(b.x0, b.y0, b.x1, b.y1); }
  // The text of bbox2str, appended.
  static void append_box(std::string& out, const LTComponent& b) {
    append_bbox(out, b.x0, b.y0, b.x1, b.y1);
  }
  // `" bbox="x0,y0,x1,y1" size="s">`: one append when every number is in
  // put_fixed3's range (what a page holds), number by number otherwise.
  static void append_char_numbers(std::string& out, const LTChar& c) {
    using namespace std::string_view_literals;
    const LTComponent& b = c.component;
    const double numbers[5] = {b.x0, b.y0, b.x1, b.y1, c.size};
    char buf[2 * 8 + 5 * kFixed3Room + 8];
    char* p = put_literal(buf, "\" bbox=\""sv);
    for (int i = 0; i < 5 && p != nullptr; ++i) {
      if (i == 4)
        p = put_literal(p, "\" size=\""sv);
      else if (i > 0)
        *p++ = ',';
      p = put_fixed3(p, numbers[i]);
    }
    if (p != nullptr) {
      p = put_literal(p, "\">"sv);
      out.append(buf, static_cast<size_t>(p - buf));
      return;
    }
    out += "\" bbox=\""sv;
    append_box(out, b);
    out += "\" size=\""sv;
    append_fixed3(out, c.size);
    out += "\">"sv;
  }
  // `<line linewidth="w" bbox="..." />`, and a curve's points: pages of
  // drawings hold thousands, so they are formatted in the piece buffer.
  void render_path(std::string_view kind, const LTCurve& c, bool with_points) {
    using namespace std::string_view_literals;
    std::string& out = start_piece();
    out += "<"sv;
    out += kind;
    out += " linewidth=\""sv;
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, trunc_to_i32(c.linewidth()));
    out.append(digits, r.ptr);
    out += "\" bbox=\""sv;
    append_box(out, c.component);
    if (with_points) {
      out += "\" pts=\""sv;
      c.append_pts(out);
      out += "\"/>\n"sv;
    } else {
      out += "\" />\n"sv;
    }
    write(out);
  }
  static char* put_literal(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }

  // The buffer the hot pieces are formatted in, emptied; kept between pieces
  // so a character costs no allocation.
  std::string& start_piece() {
    piece_.clear();
    return piece_;
  }

  std::string piece_;
  // The last font name written, and its escaped text.
  std::string font_name_;
  std::string font_escaped_;
};

}  // namespace vostrel
