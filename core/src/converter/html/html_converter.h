// HTMLConverter: writes laid-out pages as one HTML document of absolutely
// positioned boxes and text, pages stacked top to bottom with a margin
// between them. Output is UTF-8 whatever the codec says; the codec only names
// the charset in the header.
//
// A sink offers `write_all(ByteView)` and `flush()`; whatever they report is
// dropped, so a failing sink never stops a conversion.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "converter/html/html_color_map.h"
#include "converter/text/item_walk.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"
#include "utils/byte_sink.h"
#include "utils/number_format.h"
#include "utils/text_helpers.h"

namespace vostrel {

template <class Sink>
class HTMLConverter {
 public:
  // Writes the header. `laparams` is kept, not used.
  HTMLConverter(Sink outfp, std::string_view codec, int32_t pageno,
                std::optional<LAParams> laparams)
      : outfp(std::move(outfp)), codec(codec), pageno(pageno), laparams(std::move(laparams)) {
    write_header();
  }

  static HTMLConverter with_options(Sink outfp, std::string_view codec, int32_t pageno,
                                    std::optional<LAParams> laparams, double scale,
                                    double fontscale) {
    HTMLConverter c(std::move(outfp), codec, pageno, std::move(laparams));
    c.scale = scale;
    c.fontscale = fontscale;
    return c;
  }

  // A debug level above 0 draws the borders of figures, lines, boxes and
  // groups and numbers the boxes.
  static HTMLConverter with_debug(Sink outfp, std::string_view codec, int32_t pageno,
                                  std::optional<LAParams> laparams, int32_t debug) {
    HTMLConverter c(std::move(outfp), codec, pageno, std::move(laparams));
    if (debug > 0) {
      c.rect_colors = debug_rect_colors();
      c.text_colors = debug_text_colors();
    }
    return c;
  }

  void set_layoutmode(std::string mode) { layoutmode = std::move(mode); }
  void set_showpageno(bool flag) { showpageno = flag; }
  void set_pagemargin(int32_t margin) { pagemargin = margin; }
  void set_scale(double v) { scale = v; }
  void set_fontscale(double v) { fontscale = v; }
  void set_rect_colors(HTMLColorMap colors) { rect_colors = std::move(colors); }
  void set_text_colors(HTMLColorMap colors) { text_colors = std::move(colors); }

  void receive_layout(const LTPage& page) {
    const LTComponent& box = page.container.component;
    yoffset += box.y1;
    place_border("page", 1, box);
    if (showpageno) {
      const std::string id = std::to_string(page.pageid);
      write("<div style=\"position:absolute; top:" + std::to_string(top_of(box.y1)) +
            "px;\"><a name=\"" + id + "\">Page " + id + "</a></div>\n");
    }
    for (const LTItem& item : page.container.items) render_item(item);
    if (page.container.groups) {
      for (const LTTextGroup& group : *page.container.groups) show_group(group);
    }
    yoffset += pagemargin;
    pageno = static_cast<int32_t>(static_cast<uint32_t>(pageno) + 1u);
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
          begin_div("figure", 1, f.x0(), f.y1(), f.width(), f.height(), "lr-tb");
          return inner;
        },
        [this](const LTItem&) { end_div("figure"); });
  }

  // The border of a group and of every group inside it, outermost first.
  void show_group(const LTTextGroup& group) {
    std::vector<const LTTextGroup*> pending{&group};
    while (!pending.empty()) {
      const LTTextGroup* g = pending.back();
      pending.pop_back();
      place_border("textgroup", 1, g->component);
      for (auto it = g->elements.rbegin(); it != g->elements.rend(); ++it) {
        if (const auto* child = std::get_if<Owned<LTTextGroup>>(&*it)) {
          if (*child) pending.push_back(child->get());
        }
      }
    }
  }

  // Writes the footer (links to every page written) and flushes.
  void close() {
    write_footer();
    flush();
  }

  void flush() { sink_flush(outfp); }

  void write_text(std::string_view text) {
    std::string storage;
    write(enc(text, storage));
  }

  Sink outfp;
  std::string codec;
  int32_t pageno;
  std::optional<LAParams> laparams;
  double scale = 1.0;
  double fontscale = 1.0;
  std::string layoutmode = "normal";
  bool showpageno = true;
  int32_t pagemargin = 50;
  HTMLColorMap rect_colors = default_rect_colors();
  HTMLColorMap text_colors = default_text_colors();
  double yoffset = 50.0;

 private:
  void write(std::string_view text) { sink_write(outfp, text); }

  // Writes the concatenation of text pieces and integers, built in one
  // reused buffer: a page writes a tag or two per text box and character.
  template <class... Parts>
  void write_parts(const Parts&... parts) {
    tag_.clear();
    (append_part(parts), ...);
    write(tag_);
  }
  void append_part(std::string_view text) { tag_.append(text); }
  void append_part(int32_t v) {
    char digits[16];
    tag_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
  }
  std::string tag_;

  void write_header() {
    write("<html><head>\n");
    if (codec.empty())
      write("<meta http-equiv=\"Content-Type\" content=\"text/html\">\n");
    else
      write("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + codec + "\">\n");
    write("</head><body>\n");
  }

  void write_footer() {
    std::string links;
    for (int64_t n = 1; n < pageno; ++n) {
      if (n > 1) links += ", ";
      const std::string s = std::to_string(n);
      links += "<a href=\"#" + s + "\">" + s + "</a>";
    }
    write("<div style=\"position:absolute; top:0px;\">Page: " + links + "</div>\n");
    write("</body></html>\n");
  }

  bool exact() const { return layoutmode == "exact"; }

  // Page units to pixels; a box is placed by its left and top edges.
  int32_t px(double v) const { return trunc_to_i32(v * scale); }
  int32_t top_of(double y) const { return trunc_to_i32((yoffset - y) * scale); }
  int32_t font_px(double size) const { return trunc_to_i32(size * scale * fontscale); }

  void place_rect(std::string_view kind, int32_t borderwidth, double x, double y, double w,
                  double h) {
    auto color = rect_colors.find(kind);
    if (color == rect_colors.end()) return;
    write_parts("<span style=\"position:absolute; border: ", color->second, " ", borderwidth,
                "px solid; left:", px(x), "px; top:", top_of(y), "px; width:", px(w),
                "px; height:", px(h), "px;\"></span>\n");
  }

  void place_border(std::string_view kind, int32_t borderwidth, const LTComponent& b) {
    place_rect(kind, borderwidth, b.x0, b.y1, b.width(), b.height());
  }

  void place_image(const LTImage& image, int32_t borderwidth, double x, double y, double w,
                   double h) {
    std::string name;
    write_parts("<img src=\"", enc(image.name, name), "\" border=\"", borderwidth,
                "\" style=\"position:absolute; left:", px(x), "px; top:", top_of(y),
                "px;\" width=\"", px(w), "\" height=\"", px(h), "\" />\n");
  }

  void place_text(std::string_view kind, std::string_view text, double x, double y,
                  double size) {
    auto color = text_colors.find(kind);
    if (color == text_colors.end()) return;
    write_parts("<span style=\"position:absolute; color:", color->second, "; left:", px(x),
                "px; top:", top_of(y), "px; font-size:", font_px(size), "px;\">");
    write_text(text);
    write("</span>\n");
  }

  // The colour argument is the kind name itself, written as the border colour.
  void begin_div(std::string_view color, int32_t borderwidth, double x, double y, double w,
                 double h, std::string_view writing_mode) {
    write_parts("<div style=\"position:absolute; border: ", color, " ", borderwidth,
                "px solid; writing-mode:", writing_mode, "; left:", px(x), "px; top:", top_of(y),
                "px; width:", px(w), "px; height:", px(h), "px;\">");
  }

  void end_div(std::string_view /*color*/) { write("</div>"); }

  // The family is the font name after its last "+" (a subset prefix), escaped
  // since it comes from the PDF and sits inside an attribute.
  void put_text(std::string_view text, std::string_view fontname, double size) {
    std::string name = make_compat_str(fontname);
    const size_t plus = name.rfind('+');
    if (plus != std::string::npos) name.erase(0, plus + 1);
    std::string family;
    write_parts("<span style=\"font-family: ", enc(name, family), "; font-size:", font_px(size),
                "px\">");
    write_text(text);
    write("</span>");
  }

  void render_leaf(const LTItem& item) {
    if (const auto* c = std::get_if<LTChar>(&item)) {
      if (exact()) {
        place_border("char", 1, c->component);
        place_text("char", c->text, c->x0(), c->y1(), c->size);
      } else {
        put_text(c->text, c->fontname(), c->size);
      }
    } else if (const auto* a = std::get_if<LTAnno>(&item)) {
      write_text(a->text);
    } else if (const auto* curve = std::get_if<LTCurve>(&item)) {
      place_border("curve", 1, curve->component);
    } else if (const auto* image = std::get_if<LTImage>(&item)) {
      place_image(*image, 1, image->x0(), image->y1(), image->width(), image->height());
    } else if (const auto* line = std::get_if<TextLineType>(&item)) {
      place_border("textline", 1, box_of(*line));
    } else if (const auto* box = std::get_if<TextBoxType>(&item)) {
      render_textbox(*box);
    }
    // Lines, rectangles and pages inside items write nothing.
  }

  void render_textbox(const TextBoxType& box) {
    const LTComponent& b = box_of(box);
    place_border("textbox", 1, b);
    place_text("textbox", std::to_string(int64_t{index_of(box)} + 1), b.x0, b.y1, 20.0);
    if (exact()) return;
    begin_div("textbox", 1, b.x0, b.y1, b.width(), b.height(),
              is_vertical(box) ? "tb-rl" : "lr-tb");
    write_text(get_text(box));
    end_div("textbox");
  }
};

}  // namespace vostrel
