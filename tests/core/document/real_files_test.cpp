// Files written by standard command-line tools (rewritten with object
// streams, in QDF form, linearized, encrypted; re-rendered; merged) open with
// the page count and media boxes that the reference tool reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "doc_test_util.h"
#include "document/page_index.h"
#include "document/page_iterator.h"
#include "document/pdf_page.h"

namespace vostrel::test {
namespace {

const std::string kTmp = VOSTREL_TEST_TMP_DIR;

// Runs a command line made only of fixed test paths; returns its output.
std::optional<std::string> run(const std::string& cmd) {
  // popen hands the line to the shell, so quotes and redirections in cmd take effect. Only
  // standard output is captured; a command whose messages go to standard error needs 2>&1 to have
  // them read here.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The pipe has been read to its end by now, so the child cannot block on a full pipe while
  // pclose waits for it. The result is a wait status and not an exit code (exit 3 typically
  // arrives as 768), hence WEXITSTATUS below.
  const int rc = pclose(p);
  // The reference tool exits with 3 for warnings.
  if (rc != 0 && WEXITSTATUS(rc) != 3) return std::nullopt;
  // May be empty: success without output is an empty string, distinct from nullopt, and have()
  // relies on that difference.
  return out;
}

bool have(const char* tool) { return run(std::string("command -v ") + tool + " >/dev/null 2>&1").has_value(); }

struct Reference {
  size_t npages = 0;
  std::vector<std::string> boxes;
};

// Expects the page count on the first line of the script's output and then one line per page box.
// An empty password adds no argument at all. Path and password stand in single quotes, so neither
// may contain one.
std::optional<Reference> reference_pages(const std::string& path, const std::string& password = "") {
  auto out = run("python3 " + std::string(VOSTREL_DOCUMENT_TEST_DIR) + "/reference_pages.py '" + path + "'" +
                 (password.empty() ? "" : " '" + password + "'"));
  if (!out) return std::nullopt;
  std::istringstream in(*out);
  Reference ref;
  in >> ref.npages;
  std::string line;
  // Extracting the count leaves the rest of its line unread. Without this call the loop would
  // store that empty remainder as the first box and shift the others by one page.
  std::getline(in, line);
  while (std::getline(in, line)) ref.boxes.push_back(line);
  return ref;
}

// Gives nullopt when a number is missing or malformed. The caller compares this with an engaged
// optional, so a bad line fails the test for that page and is not passed over.
std::optional<PageBox> parse_box_line(const std::string& line) {
  std::istringstream in(line);
  PageBox b;
  for (double& v : b)
    if (!(in >> v)) return std::nullopt;
  return b;
}

// A builder document with nested page-tree levels, inherited and own boxes,
// compressed contents and page labels.
std::string source_pdf() {
  PdfBuilder b;
  // Labels restart at page index 2: the first two pages count in lower-case roman (i, ii), the
  // other three in decimal from 1.
  b.set(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >> >>");
  // The leaves in order are objects 4, 5, 6, 8 and 9. Pages 0 and 1 sit under node 3, whose own
  // box overrides this one; page 0 takes 595.5 by 842 from there. Pages 2 and 4 inherit 612 by 792
  // from this root, page 4 through node 7, which has no box. Pages 1 and 3 carry their own.
  b.set(2, "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 612 792] >>");
  b.set(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 595.5 842] /Rotate 90 >>");
  b.set(4, "<< /Type /Page /Parent 3 0 R /Contents 10 0 R >>");
  b.set(5, "<< /Type /Page /Parent 3 0 R /MediaBox [10 20 300 400] /Contents 11 0 R >>");
  b.set(6, "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>");
  b.set(7, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R] /Count 2 >>");
  b.set(8, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 100.25 200] /Contents 13 0 R >>");
  b.set(9, "<< /Type /Page /Parent 7 0 R /Contents 14 0 R >>");
  b.set(20, "<< /Title (Quarterly report) /Author <FEFF0041> >>");
  b.trailer("/Root 1 0 R /Info 20 0 R");
  for (int i = 0; i < 5; ++i) {
    // The page number makes each content stream different, so comparing the contents of one page
    // also shows that the right page was fetched.
    std::string content = "BT /F1 12 Tf 72 700 Td (page " + std::to_string(i + 1) + ") Tj ET\n";
    for (int k = 0; k < 50; ++k) content += std::to_string(k) + " " + std::to_string(k) + " m 100 100 l S\n";
    b.set(10 + i, PdfBuilder::stream("/Filter /FlateDecode", zlib_compress(content)));
  }
  return b.build();
}

// The ASSERT macros return from this helper only, so a test that calls it several times goes on
// with its next file after a failure.
void check_against_reference(const std::string& path, const std::string& password = "") {
  SCOPED_TRACE(path);
  auto ref = reference_pages(path, password);
  ASSERT_TRUE(ref.has_value()) << "reference tool failed";
  auto opened = PDFDocument::open_file(path, password);
  ASSERT_TRUE(opened.ok()) << opened.error().to_string();
  const PDFDocument& doc = **opened;
  EXPECT_EQ(doc.page_index().len(), ref->npages);
  auto boxes = doc.page_mediaboxes();
  ASSERT_TRUE(boxes.ok()) << boxes.error().to_string();
  // Has to be fatal: the loop below indexes ref->boxes with positions taken from the other list.
  ASSERT_EQ(boxes->size(), ref->boxes.size());
  // The coordinates are compared exactly, without a tolerance. Fractions such as 595.5 and 100.25
  // have exact binary forms, so parsing them from text loses nothing.
  for (size_t i = 0; i < boxes->size(); ++i) EXPECT_EQ(std::optional<PageBox>((*boxes)[i]), parse_box_line(ref->boxes[i])) << "page " << i;
  // Every page builds and its content decodes.
  size_t walked = 0;
  // Walking the pages is a second route to the page count, beside page_index(). next() yields an
  // empty optional at the end, while a page that fails to build arrives as an element holding an
  // error.
  PageIterator it = PDFPage::create_pages(doc);
  while (auto p = it.next()) {
    ASSERT_TRUE(p->ok()) << p->error().to_string();
    EXPECT_FALSE((*p)->get_contents(doc).empty()) << "page " << walked;
    ++walked;
  }
  EXPECT_EQ(walked, ref->npages);
}

class RealFiles : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so the tests may use src_
  // without checking for the tools again.
  void SetUp() override {
    if (!have("qpdf") || !have("python3")) GTEST_SKIP() << "reference tools missing";
    src_ = kTmp + "/real_source.pdf";
    PdfBuilder::write_file(src_, source_pdf());
  }
  // Writes real_<name>.pdf into the test directory and returns its path, even when qpdf failed;
  // the failure is recorded and the caller goes on. Encrypted relies on this naming when it
  // reopens files by name.
  std::string rewritten(const std::string& name, const std::string& args) {
    const std::string out = kTmp + "/real_" + name + ".pdf";
    auto r = run("qpdf " + args + " '" + src_ + "' '" + out + "' 2>&1");
    EXPECT_TRUE(r.has_value()) << name;
    return out;
  }
  std::string src_;
};

TEST_F(RealFiles, BuilderSourceMatchesReference) { check_against_reference(src_); }

TEST_F(RealFiles, ObjectStreams) {
  const std::string path = rewritten("objstm", "--object-streams=generate");
  check_against_reference(path);
  // The file really uses object streams and a cross-reference stream.
  auto doc = PDFDocument::open_file(path, "");
  ASSERT_TRUE(doc.ok());
  bool in_stream = false;
  for (const XRef& x : (*doc)->xrefs())
    for (const auto& [id, e] : x.offsets) in_stream |= e.in_stream;
  // The comparison with the reference would also pass for a file with every object at a plain
  // offset, so the layout needs its own check.
  EXPECT_TRUE(in_stream);
  EXPECT_FALSE((*doc)->all_xrefs_are_fallback());
  // Labels survive: i, ii, 1, 2, 3.
  auto labels = (*doc)->get_page_labels();
  ASSERT_TRUE(labels.ok());
  std::vector<std::string> got;
  while (auto l = labels->next()) got.push_back(*l);
  EXPECT_EQ(got, (std::vector<std::string>{"i", "ii", "1", "2", "3"}));
}

TEST_F(RealFiles, QdfForm) { check_against_reference(rewritten("qdf", "--qdf --object-streams=preserve")); }

TEST_F(RealFiles, Linearized) {
  // Linearizing puts the first page's objects near the front and splits the cross-reference data
  // into two linked sections. The second file combines that layout with object streams.
  check_against_reference(rewritten("linear", "--linearize"));
  check_against_reference(rewritten("linear_objstm", "--linearize --object-streams=generate"));
}

TEST_F(RealFiles, Encrypted) {
  check_against_reference(rewritten("aes256", "--encrypt user owner 256 --"), "user");
  check_against_reference(rewritten("aes128", "--encrypt user owner 128 --use-aes=y --"), "owner");
  // With a 128-bit key, turning AES off selects RC4, which qpdf may refuse to write unless weak
  // cryptography is allowed explicitly.
  check_against_reference(rewritten("rc4", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --"), "user");
  // Decrypted content equals the clear file's.
  auto clear = PDFDocument::open_file(src_, "");
  // Reopens the file written by the first call of this test, so that call has to stay ahead of
  // this line.
  auto enc = PDFDocument::open_file(kTmp + "/real_aes256.pdf", "user");
  ASSERT_TRUE(clear.ok() && enc.ok());
  auto a = PDFPage::get_page_by_index(**clear, 3);
  auto b = PDFPage::get_page_by_index(**enc, 3);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->get_contents(**clear), b->get_contents(**enc));
  EXPECT_FALSE(PDFDocument::open_file(kTmp + "/real_aes256.pdf", "wrong").ok());

  // Strings read at file offsets are decrypted one by one; objects inside
  // object streams come decrypted with their stream.
  for (const char* name : {"aes256", "rc4", "aes256_objstm", "aes128_objstm"}) {
    // The aes256 and rc4 files exist already from the calls above. The two with object streams are
    // written here, just before they are opened.
    if (std::string(name) == "aes256_objstm")
      rewritten(name, "--object-streams=generate --encrypt user owner 256 --");
    if (std::string(name) == "aes128_objstm")
      rewritten(name, "--object-streams=generate --encrypt user owner 128 --use-aes=y --");
    auto d = PDFDocument::open_file(kTmp + "/real_" + name + ".pdf", "user");
    ASSERT_TRUE(d.ok()) << name;
    ASSERT_FALSE((*d)->info().empty()) << name;
    const PDFObject* title = dict_get((*d)->info()[0], "Title");
    ASSERT_TRUE(title && title->string_if()) << name;
    // A string left encrypted would still be present as a string object, so the text itself has to
    // be compared.
    EXPECT_EQ(to_string(*title->string_if()), "Quarterly report") << name;
    auto p = PDFPage::get_page_by_index(**d, 3);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->get_contents(**d), a->get_contents(**clear)) << name;
    check_against_reference(kTmp + "/real_" + name + ".pdf", "user");
  }
}

TEST_F(RealFiles, DamagedXrefIsRebuilt) {
  // Break the startxref pointer of a rewritten file: the scan rebuilds it.
  const std::string path = rewritten("plain", "--object-streams=disable");
  std::string bytes;
  {
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
  }
  const size_t sx = bytes.rfind("startxref");
  ASSERT_NE(sx, std::string::npos);
  // Everything before the last startxref stays, including the objects and the trailer. Offset 12
  // lies near the start of the file, where no cross-reference table stands.
  bytes = bytes.substr(0, sx) + "startxref\n12\n%%EOF\n";
  auto doc = open_doc(bytes);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->xrefs().back().is_fallback);
  EXPECT_EQ(doc->page_index().len(), 5u);
  EXPECT_TRUE(doc->page_mediaboxes().ok());
}

TEST_F(RealFiles, RerenderedAndMerged) {
  if (!have("pdftocairo")) GTEST_SKIP() << "pdftocairo missing";
  const std::string out = kTmp + "/real_cairo.pdf";
  ASSERT_TRUE(run("pdftocairo -pdf '" + src_ + "' '" + out + "' 2>&1").has_value());
  check_against_reference(out);
  const std::string united = kTmp + "/real_united.pdf";
  // pdfunite is optional: without it the test still passes on the re-rendered file. The expected
  // values for the merged file come from running the reference on that file, so no page count is
  // fixed here.
  if (have("pdfunite")) {
    ASSERT_TRUE(run("pdfunite '" + src_ + "' '" + out + "' '" + united + "' 2>&1").has_value());
    check_against_reference(united);
  }
}

}  // namespace
}  // namespace vostrel::test

namespace vostrel::test {
namespace {

// qpdf output whose object stream's encrypted data end in a carriage return:
// cutting that byte as a line end lost the last block and the /Info object.
TEST(EncryptedObjectStream, DataEndingInWhiteByteKeepIt) {
  auto d = PDFDocument::open_file(std::string(VOSTREL_FIXTURES_DIR) + "/aes256_objstm_cr_tail.pdf", "user");
  ASSERT_TRUE(d.ok());
  ASSERT_FALSE((*d)->info().empty());
  const PDFObject* title = dict_get((*d)->info()[0], "Title");
  ASSERT_TRUE(title && title->string_if());
  EXPECT_EQ(to_string(*title->string_if()), "Quarterly report");
}

// The same file without its cross-reference stream, a classic trailer in its
// place: the scan rebuilds it, sets up decryption from that trailer and only
// then reads the object stream, whose members (the page tree, /Info) count.
TEST(EncryptedObjectStream, RebuiltFileReadsItsObjectStreamDecrypted) {
  std::ifstream in(std::string(VOSTREL_FIXTURES_DIR) + "/aes256_objstm_cr_tail.pdf", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The object numbers used here and in the new trailer belong to this fixture. If the header is
  // not found, the search for /ID starting at npos fails too, and the assertion stops the test
  // before any substr.
  const size_t xref_stream = whole.find("18 0 obj");
  const size_t id = whole.find("/ID", xref_stream);
  ASSERT_NE(id, std::string::npos);
  // The /ID array stands after the cut, so it is copied first, from its name through the closing
  // bracket.
  const std::string id_entry = whole.substr(id, whole.find(']', id) + 1 - id);
  const std::string cut = whole.substr(0, xref_stream) + "trailer\n<< /Root 1 0 R /Info 11 0 R /Encrypt 17 0 R " +
                          id_entry + " >>\n%%EOF\n";
  auto d = PDFDocument::new_with_cache(as_view(cut), "user", PDFDocument::kDefaultCacheCapacity);
  ASSERT_TRUE(d.ok()) << d.error().to_string();
  ASSERT_TRUE((*d)->all_xrefs_are_fallback());
  ASSERT_TRUE((*d)->is_encrypted());
  EXPECT_EQ((*d)->page_index().len(), 5u);
  ASSERT_FALSE((*d)->info().empty());
  const PDFObject* title = dict_get((*d)->info()[0], "Title");
  ASSERT_TRUE(title && title->string_if());
  EXPECT_EQ(to_string(*title->string_if()), "Quarterly report");
}

}  // namespace
}  // namespace vostrel::test
