// The plain text of a collected page read straight from its arena records:
// the same bytes as materialising the page with layout analysis and writing
// it with TextConverter, without building a layout object per character.
#pragma once

#include <string>

#include "arena/arena_lookup.h"
#include "arena/arena_page.h"
#include "layout/analysis/layout_arena.h"
#include "layout/params/la_params.h"

namespace vostrel {

// Appends the page's text and its form feed to `out`: text boxes in reading
// order (each followed by a newline), then the characters inside figures in
// drawing order, then the lines without visible text. `arena` must be the
// arena whose current generation issued the page's keys.
void write_arena_page_text(const ArenaPage& page, const ArenaLookup& arena,
                           const LAParams& laparams, std::string& out);
// The same with `scratch` as the analysis' store: it is cleared first, and a
// caller that keeps it from page to page reuses its lists' memory.
void write_arena_page_text(const ArenaPage& page, const ArenaLookup& arena,
                           const LAParams& laparams, LayoutArena& scratch, std::string& out);
// The same for a page collected with PDFLayoutAnalyzer::collect_text_only:
// its characters outside figures are already in `chars`, which serves as the
// analysis' store.
void write_text_only_page_text(const ArenaPage& page, const ArenaLookup& arena,
                               const LAParams& laparams, LayoutArena& chars, std::string& out);

}  // namespace vostrel
