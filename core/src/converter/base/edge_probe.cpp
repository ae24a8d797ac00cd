/*
 * Interprets a page once with a probe in place of an output device and returns the flag the probe
 * ends up with. Resource manager, probe and interpreter are created anew for each call.
 */
#include "converter/base/edge_probe.h"

#include "converter/base/pdf_edge_probe.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"
#include "interp/pdf_page_interpreter.h"
#include "interp/pdf_resource_manager.h"

namespace vostrel::edge_probe {

bool page_has_edges(const PDFPage& page, const PDFDocument& doc, bool caching,
                    std::optional<bool> debug_xobj) {
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
  PDFEdgeProbe probe;
  PDFPageInterpreter<PDFEdgeProbe> interpreter(rsrcmgr, probe);
  // Without a value the interpreter keeps its own setting.
  if (debug_xobj) interpreter.set_debug_xobj(*debug_xobj);
  interpreter.process_page(page, &doc);
  return probe.has_edges;
}

}  // namespace vostrel::edge_probe
