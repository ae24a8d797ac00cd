// Document-level page services: the page index, page count, page cache and
// page labels.
#include "document/page_index.h"
#include "document/page_labels.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"

namespace vostrel {

// std::call_once builds the index on the first call and makes other threads wait for it.
// PageIndex::build() must therefore not come back here for the same document, as that call would
// wait on itself.
const PageIndex& PDFDocument::page_index() const {
  std::call_once(page_index_once_, [this] { page_index_ = std::make_unique<PageIndex>(PageIndex::build(*this)); });
  return *page_index_;
}

Result<std::vector<PageBox>> PDFDocument::page_mediaboxes() const { return page_index().mediaboxes(*this); }

// Takes the /Count declared at the root of the page tree without walking the tree, so it can
// differ from the pages that exist. A missing or unresolvable /Pages also gives 0.
size_t PDFDocument::get_page_count() const {
  const PDFObject* pages = dict_get(catalog_, "Pages");
  if (pages == nullptr) return 0;
  auto resolved = resolve_internal_shared(*pages);
  if (!resolved.ok()) return 0;
  const PDFObject* count = (*resolved)->get("Count");
  const int64_t* n = count ? count->int_if() : nullptr;
  // A negative count is no count at all.
  if (n == nullptr || *n < 0) return 0;
  return static_cast<size_t>(*n);
}

void PDFDocument::cache_page(size_t index, std::shared_ptr<const PDFPage> page) const {
  std::lock_guard<std::mutex> lock(page_cache_mutex_);
  page_cache_.insert(index, std::move(page));
}

std::shared_ptr<const PDFPage> PDFDocument::get_cached_page(size_t index) const {
  std::lock_guard<std::mutex> lock(page_cache_mutex_);
  return page_cache_.get(index);
}

Result<std::shared_ptr<const PDFPage>> PDFDocument::get_page_cached(size_t index) const {
  if (auto hit = get_cached_page(index)) return hit;
  // Built with the cache unlocked, so two threads that miss together each build the page and
  // return their own. A failure is not cached, and the next call tries again.
  PDFPage page = VOSTREL_TRY(PDFPage::get_page_by_index(*this, index));
  auto shared = std::make_shared<const PDFPage>(std::move(page));
  cache_page(index, shared);
  return std::shared_ptr<const PDFPage>(std::move(shared));
}

Result<PageLabels> PDFDocument::make_page_labels(size_t page_count) const {
  const PDFObject* entry = dict_get(catalog_, "PageLabels");
  if (entry == nullptr) return PdfError::no_page_labels();
  PDFObjectPtr tree = VOSTREL_TRY(resolve_internal_shared(*entry));
  const PDFObjRef* ref = entry->ref_if();
  // 0 stands for a tree written directly in the catalog; getobj_shared() refuses 0, so it cannot
  // clash with a real object.
  return PageLabels::create(*this, *tree, page_count, ref ? ref->objid : 0);
}

Result<PageLabels> PDFDocument::page_labels_for_walk() const { return make_page_labels(get_page_count()); }

Result<PageLabels> PDFDocument::get_page_labels() const {
  // Labels only for pages that exist: a huge /Count must not produce
  // billions of them.
  const PDFObject* entry = dict_get(catalog_, "PageLabels");
  // Checked before page_index(), so that a document without labels does not pay for building the
  // index.
  if (entry == nullptr) return PdfError::no_page_labels();
  return make_page_labels(std::min(get_page_count(), page_index().len()));
}

}  // namespace vostrel
