/*
 * Lists the document's pages by draining a PageWalker once, giving each page the next label in
 * turn. Labels are optional throughout: when they cannot be loaded, the pages are still listed
 * without them. Media boxes are looked up separately, from the stored object numbers and inherited
 * levels.
 */
#include "document/page_index.h"

#include "document/page_walker.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"

namespace vostrel {

std::optional<PageLabels> PageIndex::labels_iter(const PDFDocument& doc) {
  auto r = doc.page_labels_for_walk();
  if (!r.ok()) return std::nullopt;
  return std::move(r).value();
}

std::optional<std::string> PageIndex::next_label(std::optional<PageLabels>& labels) {
  if (!labels) return std::nullopt;
  return labels->next();
}

PageIndex PageIndex::build(const PDFDocument& doc) {
  PageIndex index;
  PageWalker walker(doc);
  // The fallback runs only when the tree gave no page, so it too starts
  // from the first label.
  std::optional<PageLabels> labels = labels_iter(doc);
  while (auto node = walker.next()) {
    index.pages_.push_back(PageRef{node->objid, std::move(node->level), next_label(labels)});
  }
  return index;
}

Result<std::vector<PageBox>> PageIndex::mediaboxes(const PDFDocument& doc) const {
  std::vector<PageBox> boxes;
  boxes.reserve(pages_.size());
  for (size_t i = 0; i < pages_.size(); ++i) {
    const PageRef& ref = pages_[i];
    PDFObjectPtr obj = VOSTREL_TRY(doc.getobj_shared(ref.objid));
    const PDFDict* dict = obj->dict_if();
    if (dict == nullptr) return PdfError::syntax_error("Page object missing dict");
    const PDFObject* box_obj = dict_get(*dict, "MediaBox");
    // The inherited level is asked only when the page has no /MediaBox of its own; an entry that
    // is present but does not parse fails the list instead of falling back.
    if (box_obj == nullptr && ref.inherited) box_obj = ref.inherited->resolve_mediabox();
    std::optional<PageBox> box = box_obj ? PDFPage::parse_box_obj(*box_obj, doc) : std::nullopt;
    if (!box) return PdfError::syntax_error("Page " + std::to_string(i) + " missing mediabox");
    boxes.push_back(*box);
  }
  return boxes;
}

}  // namespace vostrel
