/*
 * Turns shown strings into placed characters while tracking a pen in text space. A sequence is
 * decoded to CIDs, each CID gets a matrix from the pen position, and the advance the analyzer
 * returns moves the pen on. With a font, text and width come from the glyph cache; without one, a
 * fixed-proportion box stands in. The pen starts from the text state's linematrix and is written
 * back there, so consecutive sequences join up.
 */
#include "converter/base/render_text_sequence.h"

#include <cmath>
#include <memory>

#include "font/pdf_cid_font.h"

namespace vostrel {

// The style holds only views, so `gs` and both buffers must outlive every use of it.
CharStyle char_style(const PDFGraphicState& gs, ColorBuffer& ncolor, ColorBuffer& scolor) {
  CharStyle style;
  style.non_stroking_color = color_components(gs.ncolor, ncolor);
  style.stroking_color = color_components(gs.scolor, scolor);
  style.ncs_name = gs.ncs.name;
  style.scs_name = gs.scs.name;
  return style;
}

double render_char(PDFLayoutAnalyzer& analyzer, const Matrix& m, const PDFFont& font,
                   double fontsize, double scaling, double rise, uint32_t cid,
                   const PDFGraphicState& gs) {
  ColorBuffer nbuf;
  ColorBuffer sbuf;
  const CharStyle style = char_style(gs, nbuf, sbuf);
  return render_char_with_style(analyzer, m, font, fontsize, scaling, rise, cid, style);
}

double render_char_without_font(PDFLayoutAnalyzer& analyzer, const FallbackCharRender& args,
                                bool upright, const CharStyle& style) {
  char single = static_cast<char>(args.cid);
  CidText cid_text(args.cid);
  const bool printable = args.cid >= 0x20 && args.cid <= 0x7E;
  // Both choices view locals of this function, so the text must be interned before it returns. CID
  // 65 gives "A", CID 200 gives "(cid:200)".
  const std::string_view text = printable ? std::string_view(&single, 1) : cid_text.view();

  // The box is 0.6 of the font size wide and starts a quarter below the baseline: size 10, scaling
  // 1 and rise 0 give x from 0 to 6 and y from -2.5 to 7.5.
  const double adv = (args.fontsize * args.scaling) * 0.6;
  const double y0 = args.rise + args.fontsize * -0.25;
  const double y1 = y0 + args.fontsize;
  const Rect b = apply_matrix_rect(args.char_matrix, Rect{0, y0, adv, y1});

  PlacedChar ch;
  ch.bbox = {b.x0, b.y0, b.x1, b.y1};
  ch.text = text;
  ch.fontname = args.fallback_fontname.value_or(std::string_view("unknown"));
  // The size is measured on the mapped box, while the advance stays in text space because the
  // caller adds it to the pen.
  ch.size = b.y1 - b.y0;
  ch.upright = upright;
  ch.adv = adv;
  ch.matrix = to_arena_matrix(args.char_matrix);
  return analyzer.add_char(ch, style);
}

void render_text_sequence(PDFLayoutAnalyzer& analyzer, PDFTextState& textstate,
                          std::span<const PDFTextSeqItem> seq, const PDFGraphicState& gs) {
  // Invisible text (modes 3 and 7) neither draws nor moves the pen.
  if ((textstate.render & ~4) == 3) return;

  const Matrix base = mult_matrix(to_matrix(textstate.matrix), analyzer.ctm());
  const double scale = textstate.scaling * 0.01;
  const double charspace = textstate.charspace * scale;
  const double wordspace = textstate.wordspace * scale;
  // Numbers in a sequence are thousandths of the font size, and positive ones move the pen back:
  // at size 12 and 100% scaling, -250 gives a shift of -3, so x grows by 3.
  const double adjust = (textstate.fontsize * 0.001) * scale;
  // This copy shares ownership, keeping the font alive for the whole loop.
  const std::shared_ptr<const PDFCIDFont> font = textstate.font;
  const bool vertical = font && font->is_vertical();
  const double fontsize = textstate.fontsize;
  const double rise = textstate.rise;
  double x = textstate.linematrix[0];
  double y = textstate.linematrix[1];

  ColorBuffer nbuf;
  ColorBuffer sbuf;
  const CharStyle style = char_style(gs, nbuf, sbuf);
  // Character matrices differ from `base` only in their offset, so one test serves the whole
  // sequence.
  const bool fallback_upright = (base.a * base.d) * scale > 0 && base.b * base.c <= 0;
  std::optional<std::string_view> fallback_fontname;
  if (textstate.fontname) fallback_fontname = *textstate.fontname;

  GlyphCache::FontGlyphs* glyphs =
      font ? &analyzer.glyph_cache().for_font(font, analyzer.arena().generation()) : nullptr;
  const std::string_view fontname =
      font ? font->fontname().value_or(std::string_view("unknown")) : std::string_view();
  std::optional<CharKeys> keys;  // taken at the first character drawn
  const bool boxes_only = analyzer.keeps_char_boxes_only();
  const bool upright_base = upright_with_offset(base);
  std::vector<uint32_t>& cids = analyzer.cid_buffer();
  // Character space goes in before a character, once something has preceded it in this sequence.
  // The first character gets none unless a number comes first, and none is added after the last.
  bool charspace_due = false;
  for (const PDFTextSeqItem& item : seq) {
    if (item.is_number()) {
      const double shift = item.as_number() * adjust;
      if (vertical) {
        y -= shift;
      } else {
        x -= shift;
      }
      charspace_due = true;
      continue;
    }
    const ByteView bytes = item.as_bytes();
    cids.clear();
    if (font) {
      font->decode_into(bytes, cids);
    } else {
      // Without a font each byte is its own CID, from 0 to 255.
      cids.assign(bytes.begin(), bytes.end());
    }
    for (uint32_t cid : cids) {
      if (charspace_due) {
        if (vertical) {
          y += charspace;
        } else {
          x += charspace;
        }
      }
      const Matrix char_matrix = char_matrix_at(base, upright_base, x, y);
      double adv;
      if (font) {
        // Text and width come from the glyph cache; the first sighting
        // interns the text exactly where the uncached path would.
        GlyphCache::Glyph& g = glyphs->get(cid);
        // Key 0 marks a glyph not filled in yet. Text and width are set together, so the width is
        // valid whenever the key is nonzero.
        if (g.text == 0) {
          std::optional<std::string> unichr = font->to_unichr(cid);
          CidText fallback(cid);
          g.text = analyzer.arena().intern(unichr ? std::string_view(*unichr) : fallback.view());
          g.width = font->char_width(cid);
        }
        if (boxes_only) {
          // A box and its text are all this road keeps: no font or colour keys.
          const CharBox placed = char_box(char_matrix, *font, fontsize, scale, rise, cid, g.width);
          const Rect& b = placed.box;
          adv = analyzer.add_char_box({b.x0, b.y0, b.x1, b.y1}, g.text, placed.adv);
        } else {
          if (!keys) keys = analyzer.char_keys(fontname, style);
          const PlacedChar ch = place_char(char_matrix, *font, fontsize, scale, rise, cid, g.width);
          adv = analyzer.add_char_keyed(ch, g.text, *keys);
        }
      } else {
        FallbackCharRender args{char_matrix, fontsize, scale, rise, cid, fallback_fontname};
        adv = render_char_without_font(analyzer, args, fallback_upright, style);
      }
      if (vertical) {
        y += adv;
      } else {
        x += adv;
      }
      // Word space is added at once, on top of the character space due before the next character.
      // With no font, size 10, character space 1 and word space 2 at 100% scaling, a space
      // followed by "A" puts the "A" at 6 + 2 + 1 = 9.
      if (cid == 32 && wordspace != 0) {
        if (vertical) {
          y += wordspace;
        } else {
          x += wordspace;
        }
      }
      charspace_due = true;
    }
  }
  // Only the pen offset is stored; the text matrix stays unchanged, and the next sequence applies
  // it again to this offset.
  textstate.linematrix = {x, y};
}

}  // namespace vostrel
