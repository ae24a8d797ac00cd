// TextConverter: writes laid-out pages as plain UTF-8 text to a byte sink: the
// text of characters, annotations, lines and boxes in the page's order, a
// newline after each text box and a form feed after each page.
//
// A sink offers `write_all(ByteView)` and `flush()`; whatever they return or
// report is dropped, so a failing sink never stops a conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "converter/text/item_walk.h"
#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"
#include "utils/byte_sink.h"

namespace vostrel {

template <class Sink>
class TextConverter {
 public:
  // `codec` is kept for the record only: output is always UTF-8. `pageno` and
  // `laparams` are kept and not used for output.
  TextConverter(Sink outfp, std::string_view codec, int32_t pageno,
                std::optional<LAParams> laparams, bool showpageno)
      : outfp(std::move(outfp)),
        codec(codec),
        pageno(pageno),
        laparams(std::move(laparams)),
        showpageno(showpageno) {}

  void receive_layout(const LTPage& page) {
    if (showpageno) write_text("Page " + std::to_string(page.pageid) + "\n");
    walk_items(page.container.items, visitor(), [](const LTItem&) {});
    write_text("\x0c");
  }

  void render_item(const LTItem& item) { walk_items(item, visitor(), [](const LTItem&) {}); }

  void write_text(std::string_view text) { sink_write(outfp, text); }

  void flush() { sink_flush(outfp); }

  Sink outfp;
  std::string codec;
  int32_t pageno;
  std::optional<LAParams> laparams;
  bool showpageno;

 private:
  // Pages and figures write only what is inside them.
  auto visitor() {
    return [this](const LTItem& item) -> const std::vector<LTItem>* {
      if (const auto* inner = contained_items(item, true)) return inner;
      render_leaf(item);
      return nullptr;
    };
  }

  void render_leaf(const LTItem& item) {
    if (const auto* box = std::get_if<TextBoxType>(&item)) {
      write_text(get_text(*box));
      write_text("\n");
    } else if (const auto* line = std::get_if<TextLineType>(&item)) {
      write_text(get_text(*line));
    } else if (const auto* c = std::get_if<LTChar>(&item)) {
      write_text(c->get_text());
    } else if (const auto* a = std::get_if<LTAnno>(&item)) {
      write_text(a->get_text());
    }
    // Curves, lines, rectangles and images carry no text.
  }
};

}  // namespace vostrel
