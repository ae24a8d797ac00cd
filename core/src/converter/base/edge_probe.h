// Whether a page paints any line at all: a second, cheap interpretation of
// the page with PDFEdgeProbe, which builds no layout objects. Table
// extraction skips pages without ruling edges (see should_skip_tables).
#pragma once

#include <optional>

namespace vostrel {

class PDFDocument;
class PDFPage;

namespace edge_probe {

// Interprets the whole page, form XObjects included, with a resource manager
// of its own, and tells whether some painted path held a LineTo or CurveTo
// segment. Content problems are absorbed by the interpreter. `debug_xobj`
// is the diagnostics switch as in high_level::process_page.
bool page_has_edges(const PDFPage& page, const PDFDocument& doc, bool caching,
                    std::optional<bool> debug_xobj = std::nullopt);

}  // namespace edge_probe
}  // namespace vostrel
