/*
 * Builds pages on demand: each next() takes one node from the walker and uses up one label, which
 * keeps the two in step.
 */
#include "document/page_iterator.h"

#include "document/pdf_document.h"

namespace vostrel {

PageIterator::PageIterator(const PDFDocument& doc) : doc_(&doc), walker_(doc) {
  if (auto labels = doc.page_labels_for_walk(); labels.ok()) labels_.emplace(std::move(labels).value());
}

std::optional<std::string> PageIterator::get_next_label() {
  if (!labels_) return std::nullopt;
  return labels_->next();
}

std::optional<Result<PDFPage>> PageIterator::next() {
  auto node = walker_.next();
  if (!node) return std::nullopt;
  // A copy, so the inherited attributes are not written into the walker's object.
  PDFDict attrs = *node->object->dict_if();
  if (node->level) node->level->apply_to(attrs);
  auto label = get_next_label();
  return PDFPage::from_attrs(node->objid, std::move(attrs), std::move(label), *doc_);
}

}  // namespace vostrel
