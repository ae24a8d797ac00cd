// Pages: building a page, inheritance, the tree walk, the page index and cache.
#include <gtest/gtest.h>

#include <thread>

#include "doc_test_util.h"
#include "document/page_index.h"
#include "document/page_iterator.h"
#include "document/pdf_page.h"

namespace vostrel::test {
namespace {

// Pages as (objid or -1 for errors) in walk order.
std::vector<int64_t> walk_ids(const PDFDocument& doc) {
  // An item that failed to build is recorded as -1, so a test can check where in the walk the
  // failure came as well as how many there were.
  std::vector<int64_t> out;
  PageIterator it = PDFPage::create_pages(doc);
  while (auto item = it.next()) out.push_back(item->ok() ? int64_t{(*item)->pageid} : int64_t{-1});
  EXPECT_FALSE(it.next().has_value());  // stays exhausted
  return out;
}

// Reads object numbers from the page index instead of building pages, so a page that cannot be
// built still appears here under its own number, where walk_ids gives -1.
std::vector<int64_t> index_ids(const PDFDocument& doc) {
  std::vector<int64_t> out;
  for (const PageRef& r : doc.page_index().pages()) out.push_back(r.objid);
  return out;
}

// Builds a page straight from one dictionary. attrs becomes object 2 and extra supplies the
// objects it refers to, numbered from 3 up. The catalog has no /Pages and no inherited node is
// passed, so every value comes from attrs or a default.
Result<PDFPage> page_from(const std::string& attrs, const std::vector<std::pair<int, std::string>>& extra = {}) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog >>");
  b.set(2, attrs);
  for (const auto& [n, body] : extra) b.set(n, body);
  // Holds a reference to each opened document until the process ends, so the document outlives
  // this function and the page returned from it.
  static std::vector<PDFDocument::Ptr> keep;
  auto doc = open_doc(b.build());
  keep.push_back(doc);
  return PDFPage::from_attrs(2, *(*doc->getobj_shared(2))->dict_if(), std::nullopt, *doc);
}

TEST(PageFromAttrs, Boxes) {
  // The media box is given through a reference and is resolved. The crop box has three numbers and
  // the trim box a non-number, so both are invalid, yet only the crop box has a fallback.
  auto p = page_from("<< /MediaBox 3 0 R /CropBox [1 2 3] /TrimBox [0 0 1 x] /ArtBox [1 2 3 4] >>",
                     {{3, "[612 792 0 0]"}});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p->mediabox, (PageBox{612, 792, 0, 0}));  // stored order, not normalised
  EXPECT_EQ(*p->cropbox, *p->mediabox);                 // invalid crop box: the media box
  EXPECT_FALSE(p->trimbox.has_value());
  EXPECT_FALSE(p->bleedbox.has_value());
  EXPECT_EQ(*p->artbox, (PageBox{1, 2, 3, 4}));
  // Covers too many numbers, too few, a reference as an element, a string and a reference to an
  // undefined object. Object 4 holds 1, so the third case would be a valid box if elements were
  // resolved; only the array itself may be indirect.
  for (std::string bad : {"[0 0 1 2 3]", "[0 0 1]", "[0 0 4 0 R 5]", "(box)", "9 0 R"}) {
    auto q = page_from("<< /MediaBox " + bad + " >>", {{4, "1"}});
    ASSERT_FALSE(q.ok()) << bad;
    EXPECT_EQ(q.error().text(), "MediaBox missing");
  }
}

TEST(PageFromAttrs, RotationUserUnitResourcesAnnots) {
  // The integer results match (v + 360) % 360 with C++ truncation: -90 gives 270 % 360 = 270, 450
  // gives 810 % 360 = 90, but -450 gives -90 % 360 = -90. A multiple of 90 is not required, as 45
  // shows. A real or a reference counts as 0.
  struct Rot {
    std::string v;
    int64_t want;
  } rots[] = {{"-90", 270}, {"450", 90}, {"45", 45}, {"-450", -90}, {"90.0", 0}, {"3 0 R", 0}, {"0", 0}};
  for (const auto& r : rots) {
    auto p = page_from("<< /MediaBox [0 0 1 1] /Rotate " + r.v + " >>", {{3, "90"}});
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->rotate, r.want) << r.v;
  }
  // Direct integers and reals are taken as they are, zero included. The reference is not followed,
  // so object 3's value 2 is ignored and the default 1.0 applies, as it does for a string.
  struct Unit {
    std::string v;
    double want;
  } units[] = {{"2", 2.0}, {"0", 0.0}, {"0.5", 0.5}, {"3 0 R", 1.0}, {"(2)", 1.0}};
  for (const auto& u : units) {
    auto p = page_from("<< /MediaBox [0 0 1 1] /UserUnit " + u.v + " >>", {{3, "2"}});
    EXPECT_EQ(p->user_unit, u.want) << u.v;
  }
  // /Resources is resolved to its dictionary when the page is built, while /Annots is kept as the
  // unresolved reference.
  auto p = page_from("<< /MediaBox [0 0 1 1] /Resources 3 0 R /Annots 4 0 R >>",
                     {{3, "<< /Font << >> >>"}, {4, "[]"}});
  EXPECT_TRUE(dict_get(p->resources, "Font"));
  ASSERT_TRUE(p->annots.has_value());
  EXPECT_TRUE(p->annots->is_ref());
  // Resources that resolve to something other than a dictionary leave an empty dictionary, and the
  // page still builds.
  p = page_from("<< /MediaBox [0 0 1 1] /Resources 3 0 R >>", {{3, "[1]"}});
  EXPECT_TRUE(p->resources.empty());
  EXPECT_TRUE(p->contents.empty());
}

TEST(PageContents, StreamsAreDecodedOneByOne) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // Only direct references to streams count. The nested array at the end names a valid stream but
  // adds nothing, so the five entries give two results.
  b.set(3, "<< /Type /Page /MediaBox [0 0 1 1] /Contents [4 0 R 5 0 R 6 0 R 7 0 R [4 0 R]] >>");
  b.set(4, PdfBuilder::stream("", "first"));
  b.set(5, "<< /Bad true >>");  // not a stream: skipped
  b.set(6, PdfBuilder::stream("/Filter /FlateDecode", zlib_compress("third")));
  auto doc = open_doc(b.build());
  auto page = PDFPage::get_page_by_index(*doc, 0);
  ASSERT_TRUE(page.ok());
  auto contents = page->get_contents(*doc);
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(to_string(contents[0]), "first");
  EXPECT_EQ(to_string(contents[1]), "third");
  // /Contents may also be a lone reference, without an array around it.
  PDFDict single{{"Contents", PDFObject::make_ref(4, 0)}};
  EXPECT_EQ(PDFPage::parse_contents(single, *doc).size(), 1u);
  PDFDict dict_contents{{"Contents", PDFObject::make_ref(5, 0)}};
  EXPECT_TRUE(PDFPage::parse_contents(dict_contents, *doc).empty());
  EXPECT_TRUE(PDFPage::parse_contents(PDFDict{}, *doc).empty());
}

TEST(InheritedNode, NearestLevelWinsAndOwnEntriesStay) {
  auto top = InheritedNode::from_dict(nullptr, PDFDict{{"Resources", PDFObject::make_name("R0")},
                                                       {"MediaBox", PDFObject::make_name("M0")},
                                                       {"Rotate", PDFObject::make_int(90)}});
  auto mid = InheritedNode::from_dict(top, PDFDict{{"MediaBox", PDFObject::make_name("M1")}});
  PDFDict page{{"Rotate", PDFObject::null()}};
  // Fills in only the keys the page lacks, so the null /Rotate blocks the inherited 90.
  mid->apply_to(page);
  EXPECT_EQ(*dict_get(page, "Resources")->name_if(), "R0");  // grandparent's
  EXPECT_EQ(*dict_get(page, "MediaBox")->name_if(), "M1");   // nearest
  EXPECT_TRUE(dict_get(page, "Rotate")->is_null());          // own entry, even null
  EXPECT_FALSE(dict_get(page, "CropBox"));
  EXPECT_EQ(mid->resolve_cropbox(), nullptr);
}

TEST(InheritedNode, VeryLongChainsAreReleasedWithoutRecursion) {
  InheritedNode::Ptr node;
  // Each new node takes the previous one as its parent, and the variable is then overwritten, so
  // the last node alone keeps the whole chain alive. Releasing it frees a million nodes at once,
  // which would nest one destructor call per node if parents were released recursively.
  for (int i = 0; i < 1000000; ++i) node = InheritedNode::from_dict(node, PDFDict{});
  EXPECT_EQ(node->resolve_mediabox(), nullptr);
  node.reset();  // must not overflow the stack
}

// Three pages at two depths: node 3 holds pages 4 and 5, and page 6 hangs directly from the root
// node 2. The attributes are spread over catalog, root, inner node and page, so each level is the
// nearest source for some value.
std::string tree_pdf() {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R /MediaBox [0 0 1 1] >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /Resources << /R 1 >> /Rotate 90 >>");
  b.set(3, "<< /Type /Pages /Kids [4 0 R 5 0 R] /MediaBox [0 0 10 10] >>");
  b.set(4, "<< /Type /Page /Rotate 180 >>");
  b.set(5, "<< /Type /Page /MediaBox [0 0 20 20] >>");
  b.set(6, "<< /Type /Page >>");
  return b.build();
}

TEST(PageWalk, DocumentOrderWithInheritance) {
  auto doc = open_doc(tree_pdf());
  PageIterator it = PDFPage::create_pages(*doc);
  std::vector<PDFPage> pages;
  while (auto item = it.next()) {
    ASSERT_TRUE(item->ok());
    pages.push_back(std::move(item->value()));
  }
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].pageid, 4u);
  EXPECT_EQ(*pages[0].mediabox, (PageBox{0, 0, 10, 10}));
  EXPECT_EQ(pages[0].rotate, 180);
  EXPECT_TRUE(dict_get(pages[0].resources, "R"));
  EXPECT_EQ(*pages[1].mediabox, (PageBox{0, 0, 20, 20}));
  // Neither page 5 nor its parent has /Rotate, so the value comes from two levels up.
  EXPECT_EQ(pages[1].rotate, 90);
  EXPECT_EQ(*pages[2].mediabox, (PageBox{0, 0, 1, 1}));  // from the catalog
  EXPECT_EQ(index_ids(*doc), (std::vector<int64_t>{4, 5, 6}));
}

TEST(PageWalk, CyclesRepeatsAndBareIntegers) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // Lists page 3 twice, the node itself, a bare 7 that is taken as an object number, and a string
  // that is skipped. Node 4 also points back here. Each page must come out once, at its first
  // position.
  b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 2 0 R 7 (x)] /MediaBox [0 0 1 1] >>");
  b.set(3, "<< /Type /Page >>");
  b.set(4, "<< /Type /Pages /Kids [2 0 R 5 0 R] >>");
  b.set(5, "<< /type /Page >>");  // lower-case key: a page in tree mode
  b.set(7, "<< /Type /Page >>");
  auto doc = open_doc(b.build());
  EXPECT_EQ(walk_ids(*doc), (std::vector<int64_t>{3, 5, 7}));
  EXPECT_EQ(index_ids(*doc), (std::vector<int64_t>{3, 5, 7}));
}

TEST(PageWalk, FallbackWhenTheTreeHasNoPage) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] >>");
  b.set(3, "<< /Kids [5 0 R 4 0 R] /MediaBox [0 0 1 1] >>");  // no type: hides its subtree
  b.set(4, "<< /Type /Page /MediaBox [0 0 4 4] >>");
  b.set(5, "<< /Type /Page >>");  // relied on inheritance: an error item in fallback mode
  b.set(6, "<< /type /Page /MediaBox [0 0 6 6] >>");  // not found by the fallback
  auto doc = open_doc(b.build());
  // The fallback goes by object number, so page 4 precedes page 5 although /Kids lists them the
  // other way round.
  EXPECT_EQ(walk_ids(*doc), (std::vector<int64_t>{4, -1}));
  EXPECT_EQ(index_ids(*doc), (std::vector<int64_t>{4, 5}));
  // Pages found by the fallback have no tree position, hence no inherited attributes.
  EXPECT_TRUE(doc->page_index().get(0)->inherited == nullptr);
}

TEST(PageWalk, PagesWithoutMediaBoxAreErrorItemsAndNoFallback) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>");
  b.set(3, "<< /Type /Page >>");
  b.set(4, "<< /Type /Page >>");
  b.set(5, "<< /Type /Page /MediaBox [0 0 1 1] >>");  // outside the tree
  auto doc = open_doc(b.build());
  // Finding page nodes in the tree is enough to rule out the fallback, even if none of them
  // builds. Otherwise page 5 would show up here.
  EXPECT_EQ(walk_ids(*doc), (std::vector<int64_t>{-1, -1}));
}

TEST(PageWalk, CatalogWithoutPagesReferenceGoesStraightToFallback) {
  // /Pages is first absent, then a direct dictionary. Walking that dictionary would give page 3
  // alone; getting 2 as well shows that the whole document was scanned.
  for (std::string pages : {"", "/Pages << /Type /Pages /Kids [3 0 R] >>"}) {
    PdfBuilder b;
    b.set(1, "<< /Type /Catalog " + pages + " >>");
    b.set(3, "<< /Type /Page /MediaBox [0 0 1 1] >>");
    b.set(2, "<< /Type /Page /MediaBox [0 0 2 2] >>");
    auto doc = open_doc(b.build());
    EXPECT_EQ(walk_ids(*doc), (std::vector<int64_t>{2, 3})) << pages;
  }
}

TEST(PageWalk, DeepTreesDoNotExhaustTheStack) {
  // 20000 nested /Pages levels above one page.
  PdfBuilder b;
  const int depth = 20000;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // Object i has object i + 1 as its only kid, so the nodes are 2 to 20001 and the last one points
  // at the page, 20002.
  for (int i = 2; i < depth + 2; ++i) b.set(i, "<< /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] >>");
  b.set(depth + 2, "<< /Type /Page /MediaBox [0 0 3 3] >>");
  auto doc = open_doc(b.build(), 0);
  EXPECT_EQ(walk_ids(*doc), std::vector<int64_t>{depth + 2});
  auto boxes = doc->page_mediaboxes();
  ASSERT_TRUE(boxes.ok());
  EXPECT_EQ(boxes->size(), 1u);
}

TEST(PageWalk, ManyNodesSharingOneKidsArray) {
  // 3000 /Pages nodes all pointing at one /Kids array that lists them all and
  // one page: each node is walked once and the page found once.
  PdfBuilder b;
  const int n = 3000;
  b.set(1, "<< /Type /Catalog /Pages 10 0 R >>");
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(10 + i) + " 0 R ";
  // Following every entry from every node would mean 3000 * 3001 = 9,003,000 visits, so nodes
  // already seen have to be dropped cheaply. The list also contains the root, which makes it
  // cyclic.
  b.set(2, "[" + kids + "3 0 R]");
  b.set(3, "<< /Type /Page /MediaBox [0 0 1 1] >>");
  for (int i = 0; i < n; ++i) b.set(10 + i, "<< /Type /Pages /Kids 2 0 R >>");
  auto doc = open_doc(b.build());
  EXPECT_EQ(walk_ids(*doc), std::vector<int64_t>{3});
  EXPECT_EQ(index_ids(*doc), std::vector<int64_t>{3});
}

TEST(PageIndex, AccessByIndexAndMediaBoxes) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>");
  b.set(3, "<< /Type /Page /MediaBox [0 0 1 1] >>");
  b.set(4, "<< /Type /Page /MediaBox [0 0 2 2] >>");
  b.set(5, "<< /Type /Page >>");
  b.set(6, "<< /Type /Page /MediaBox [0 0 4 4] >>");
  auto doc = open_doc(b.build());
  // The length includes page 5, which has no media box: indexing does not build pages.
  EXPECT_EQ(doc->page_index().len(), 4u);
  for (size_t i : {0u, 1u, 3u}) EXPECT_TRUE(PDFPage::get_page_by_index(*doc, i).ok()) << i;
  auto p2 = PDFPage::get_page_by_index(*doc, 2);
  ASSERT_FALSE(p2.ok());
  EXPECT_EQ(p2.error().text(), "MediaBox missing");
  auto out = PDFPage::get_page_by_index(*doc, 4);
  ASSERT_FALSE(out.ok());
  EXPECT_TRUE(out.error().is(PdfError::Kind::InvalidArgument));
  EXPECT_EQ(out.error().text(), "page index out of range");
  // One page without a box fails the whole call. The number in the message is the zero-based
  // index, so object 5 is page 2.
  auto boxes = doc->page_mediaboxes();
  ASSERT_FALSE(boxes.ok());
  EXPECT_TRUE(boxes.error().is(PdfError::Kind::SyntaxError));
  EXPECT_EQ(boxes.error().text(), "Page 2 missing mediabox");
}

TEST(PageCount, ReadFromTheCatalogOnly) {
  struct Case {
    std::string count;
    // Only a direct, non-negative integer is accepted, and anything else reads as 0. The reference
    // leads to object 3, which holds 7, but is not followed.
    size_t want;
  } cases[] = {{"/Count 10", 10}, {"/Count 2.0", 0}, {"/Count 3 0 R", 0}, {"", 0}, {"/Count -5", 0}};
  for (const auto& c : cases) {
    PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.set(2, "<< /Type /Pages /Kids [4 0 R] " + c.count + " >>");
    b.set(3, "7");
    b.set(4, "<< /Type /Page /MediaBox [0 0 1 1] >>");
    auto doc = open_doc(b.build());
    EXPECT_EQ(doc->page_count(), c.want) << c.count;
    // The index counts the pages it finds, so it stays at 1 whatever /Count claims.
    EXPECT_EQ(doc->page_index().len(), 1u);
  }
  // With no catalog to read from, the count is 0 even though a page object exists.
  auto doc = open_doc("%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n");
  EXPECT_EQ(doc->get_page_count(), 0u);
}

TEST(PageCache, LeastRecentlyUsedEviction) {
  PageCache c(64);
  std::vector<std::shared_ptr<const PDFPage>> pages;
  // Makes 65 pages, one more than the cache holds, so that the last insert forces an eviction.
  for (size_t i = 0; i <= 64; ++i) pages.push_back(std::make_shared<const PDFPage>());
  for (size_t i = 0; i < 64; ++i) c.insert(i, pages[i]);
  EXPECT_EQ(c.get(0), pages[0]);  // page 0 becomes the most recent
  c.insert(64, pages[64]);
  EXPECT_TRUE(c.contains(0));
  // Reading page 0 moved it to the front, which left page 1 as the oldest entry.
  EXPECT_FALSE(c.contains(1));
  c.insert(0, pages[5]);  // replaces
  EXPECT_EQ(c.get(0), pages[5]);
  // A capacity of zero turns caching off: inserts are accepted but nothing is kept.
  PageCache off(0);
  off.insert(1, pages[1]);
  EXPECT_EQ(off.get(1), nullptr);
}

TEST(PageCache, DocumentCachesBuiltPagesAndNotFailures) {
  auto doc = open_doc(tree_pdf());
  // get_cached_page only looks in the cache, while get_page_cached builds and stores on a miss.
  // The first must therefore return null until the second has run.
  EXPECT_EQ(doc->get_cached_page(1), nullptr);
  auto p = doc->get_page_cached(1);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(doc->get_cached_page(1), *p);
  EXPECT_EQ(*doc->get_page_cached(1), *p);
  EXPECT_FALSE(doc->get_page_cached(9).ok());
  EXPECT_EQ(doc->get_cached_page(9), nullptr);
}

TEST(PageIndex, BuiltOnceAcrossThreads) {
  auto doc = open_doc(tree_pdf());
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own slot without a lock and the vector
  // never reallocates. The error counter is shared by all of them and so is atomic.
  std::vector<const PageIndex*> seen(8);
  std::atomic<int> errors{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      seen[t] = &doc->page_index();
      for (size_t i = 0; i < 3; ++i)
        if (!doc->get_page_cached(i).ok()) ++errors;
    });
  for (auto& th : threads) th.join();
  // Equal addresses mean that all threads got the same index object, even when they raced to be
  // first.
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(errors.load(), 0);
}

}  // namespace
}  // namespace vostrel::test
