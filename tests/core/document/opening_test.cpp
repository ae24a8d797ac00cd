// Opening: startxref, classic tables, cross-reference streams, hybrid files,
// /Prev chains and the recovery scan.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "document/regular_file.h"

#include "doc_test_util.h"

namespace vostrel::test {
namespace {

// Checks how raw bytes become a list of cross-reference sections, a catalog and info dictionaries.
// Most tests build a PDF in memory, open it and look at xrefs(): the order of the sections, the
// object numbers each one lists, and is_fallback, which marks a section made by the recovery scan.
// Others call single steps such as find_startxref, read_number or load_xref_stream directly,
// because on a normal open the scan would hide their errors. The MappedFile and RegularFile tests
// cover the file layer underneath.
std::string basic_pdf() {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  b.set(4, "<< /Title (T) >>");
  b.trailer("/Root 1 0 R /Info 4 0 R");
  return b.build();
}

TEST(Opening, ClassicTableAndCatalog) {
  auto doc = open_doc(basic_pdf());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_EQ(doc->get_objids(), (std::vector<uint32_t>{1, 2, 3, 4}));
  ASSERT_NE(dict_get(doc->catalog(), "Type"), nullptr);
  EXPECT_EQ(*dict_get(doc->catalog(), "Type")->name_if(), "Catalog");
  ASSERT_EQ(doc->info().size(), 1u);
  EXPECT_TRUE(dict_get(doc->info()[0], "Title"));
  EXPECT_FALSE(doc->is_encrypted());
}

TEST(Opening, AllThreeEntryPointsAgree) {
  const std::string pdf = basic_pdf();
  // The same bytes go in as an owned vector, as a shared buffer and as a mapped file; kind() tells
  // which storage the document ended up with.
  auto owned = PDFDocument::new_with_cache(Bytes(pdf.begin(), pdf.end()), "", 16);
  auto shared_buf = SharedBytes::copy_of(std::string_view(pdf));
  auto shared = PDFDocument::new_from_bytes_with_cache(shared_buf, "", 16);
  const std::string path = std::string(VOSTREL_TEST_TMP_DIR) + "/opening_mmap.pdf";
  PdfBuilder::write_file(path, pdf);
  auto mapped = PDFDocument::open_file(path, "");
  ASSERT_TRUE(owned.ok() && shared.ok() && mapped.ok());
  EXPECT_EQ((*owned)->data().kind(), PdfBytes::Kind::Owned);
  EXPECT_EQ((*shared)->data().kind(), PdfBytes::Kind::Shared);
  // No copy: the document reads the caller's buffer in place.
  EXPECT_EQ((*shared)->data().as_slice().data(), shared_buf.data());
  EXPECT_EQ((*mapped)->data().kind(), PdfBytes::Kind::Shared);
  // The pointers refer to the handles inside the three Results, so those must outlive the loop.
  for (auto* d : {&*owned, &*shared, &*mapped}) EXPECT_EQ((*d)->get_objids().size(), 4u);
  EXPECT_FALSE(PDFDocument::open_file(path + ".missing", "").ok());
}

// Runs one table of bad paths through both MappedFile and RegularFile, which must agree on the
// system error and on the step that failed.
TEST(MappedFile, ReportsTheFailingStep) {
  const std::string dir = VOSTREL_TEST_TMP_DIR;
  const std::string fifo = dir + "/pipe.pdf";
  ::unlink(fifo.c_str());
  // mkfifo fails with EEXIST when the path is taken, so a pipe left by an earlier run has to be
  // unlinked first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string good = dir + "/good.pdf";
  PdfBuilder::write_file(good, "%PDF-1.4");
  struct Case {
    std::string path;
    int err;  // the system error of the failure
    bool opened;  // refused after opening, as not a regular file
  };
  // Only regular files open; a FIFO without a writer is refused at once
  // instead of blocking, and a NUL byte cannot cut the path short.
  const std::vector<Case> cases = {
      {dir + "/no_such_file.pdf", ENOENT, false},
      {dir, EISDIR, true},
      {fifo, ENODEV, true},
      {"/dev/null", ENODEV, true},
      {good + std::string(1, '\0') + ".txt", EINVAL, false},
  };
  for (const Case& c : cases) {
    // Starts at a step that no case expects, so an open that fails without reporting its step is
    // noticed. The Stat value given to file_step below serves the same purpose.
    MappedFile::Step step = MappedFile::Step::Map;
    auto r = MappedFile::open(c.path, &step);
    ASSERT_FALSE(r.ok()) << c.path;
    ASSERT_TRUE(r.error().is(PdfError::Kind::Io)) << c.path;
    EXPECT_EQ(r.error().io_code().value(), c.err) << c.path;
    EXPECT_EQ(step, c.opened ? MappedFile::Step::NotRegular : MappedFile::Step::Open) << c.path;
    RegularFile::Step file_step = RegularFile::Step::Stat;
    auto f = RegularFile::open(c.path, &file_step);
    ASSERT_FALSE(f.ok()) << c.path;
    EXPECT_EQ(f.error().io_code().value(), c.err) << c.path;
    EXPECT_EQ(file_step, c.opened ? RegularFile::Step::NotRegular : RegularFile::Step::Open) << c.path;
  }
  ::unlink(fifo.c_str());

  const std::string empty = dir + "/empty.pdf";
  PdfBuilder::write_file(empty, "");
  // mmap refuses a length of zero, so an empty file needs its own path in open(). It counts as a
  // success with size 0; the failure comes later, from the document, which finds no section and no
  // object in it.
  auto e = MappedFile::open(empty);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ((*e)->size(), 0u);
  auto doc = PDFDocument::new_from_mmap_with_cache(*e, "", 0);
  ASSERT_FALSE(doc.ok());
  EXPECT_TRUE(doc.error().is(PdfError::Kind::NoValidXRef));
}

TEST(RegularFile, ReadsTheWholeFile) {
  const std::string dir = VOSTREL_TEST_TMP_DIR;
  for (size_t n : {size_t{0}, size_t{5}, size_t{200000}}) {
    std::string body(n, 'x');
    // The repeating alphabet exposes misplaced blocks: a 4096-byte block read twice would show,
    // since 4096 is 14 more than a multiple of 26.
    for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
    const std::string path = dir + "/read_" + std::to_string(n) + ".bin";
    PdfBuilder::write_file(path, body);
    auto f = RegularFile::open(path);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f->size(), n);
    auto bytes = f->read_all();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), body);
  }
}

TEST(Opening, StreamDataIsASliceOfTheFileBuffer) {
  auto doc = open_doc(PdfBuilder::simple_page("BT ET"));
  auto obj = doc->getobj_shared(4);
  ASSERT_TRUE(obj.ok());
  const PDFStream* s = (*obj)->stream_if();
  ASSERT_TRUE(s);
  // The start of the stream data must lie in [base, base + len). A copy made while parsing would
  // have an address outside that range.
  const uint8_t* base = doc->data().as_slice().data();
  EXPECT_GE(s->rawdata.data(), base);
  EXPECT_LT(s->rawdata.data(), base + doc->data().len());
  EXPECT_EQ(s->rawdata.view(), "BT ET");
}

// Spaces, CR and LF may stand between the keyword and its number, but a tab or form feed may not.
// A plus sign, a missing number and one too large for the type are errors, not zero.
TEST(FindStartxref, Cases) {
  struct Case {
    std::string tail;
    std::optional<size_t> want;
  } cases[] = {
      {"startxref\n123\n%%EOF", 123},
      {"startxref\r\n  77", 77},
      {"startxref 1 startxref 2", 2},  // the last one counts
      {"startxref\t12", std::nullopt},
      {"startxref\f12", std::nullopt},
      {"startxref +12", std::nullopt},
      {"startxref   ", std::nullopt},
      {"startxref", std::nullopt},
      {"startxref 99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    // The complete object in front lets the scan open the file even when the tail is unusable, so
    // find_startxref can be asked on its own afterwards.
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n" + c.tail;
    auto doc = open_doc(pdf);
    ASSERT_TRUE(doc);
    auto r = doc->find_startxref();
    // An error is mapped to nullopt, so one comparison covers both the good and the failing cases.
    EXPECT_EQ(r.ok() ? std::optional<size_t>(*r) : std::nullopt, c.want) << c.tail;
  }
}

// The 1100 spaces after the keyword push it out of the searched window, so the file opens with the
// scan's section alone, although the keyword and a number are present.
TEST(FindStartxref, OnlyTheLast1024BytesAreSearched) {
  std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\nstartxref\n9\n" + std::string(1100, ' ');
  auto doc = open_doc(pdf);
  EXPECT_FALSE(doc->find_startxref().ok());
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_TRUE(doc->xrefs()[0].is_fallback);
}

TEST(Opening, TinyInputs) {
  // Seven bytes holding an object header open through the scan.
  auto doc = open_doc("1 0 obj");
  ASSERT_TRUE(doc);
  // The scan lists an object on the strength of its header; the body is not needed for that. With
  // no trailer there is no /Root, hence the empty catalog.
  EXPECT_EQ(doc->get_objids(), std::vector<uint32_t>{1});
  EXPECT_TRUE(doc->catalog().empty());
  for (std::string bad : {"%PDF-", "", "garbage without objects"}) {
    auto r = PDFDocument::new_with_cache(as_view(bad), "", 0);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().is(PdfError::Kind::NoValidXRef));
  }
}

// The result pairs the value with the number of bytes used: "-12a" gives -12 and 3. Leading zeros
// and trailing bytes are accepted, leading blanks and "+" are not. Both ends of the int64 range
// fit, and one past the maximum is an error instead of wrapping.
TEST(ReadNumber, Cases) {
  auto rn = [](const std::string& s) { return PDFDocument::read_number(as_view(s)); };
  auto r = rn("-12a");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->first, -12);
  EXPECT_EQ(r->second, 3u);
  EXPECT_EQ(rn("0000000017 ")->first, 17);
  EXPECT_EQ(rn("9223372036854775807")->first, INT64_MAX);
  EXPECT_EQ(rn("-9223372036854775808")->first, INT64_MIN);
  for (std::string bad : {"+1", "-", "", " 1", "9223372036854775808", "a1"}) EXPECT_FALSE(rn(bad).ok()) << bad;
}

// Builds "header + objects + table" where the table text is given whole.
std::string with_table(const std::string& table_fmt) {
  // The table text marks the two object offsets as @1 and @2. With the fixed objects below, object
  // 1 starts at 9, object 2 at 45 and the table at 66, so @1 becomes 0000000009 and @2 becomes
  // 0000000045.
  std::string out = "%PDF-1.4\n";
  const size_t o1 = out.size();
  out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t o2 = out.size();
  out += "2 0 obj\n(two)\nendobj\n";
  const size_t xref = out.size();
  std::string table = table_fmt;
  // Replaces the first occurrence with ten digits, the width a classic entry requires. The key
  // must be present, as replace() throws when find() returns npos; this is why the calls below
  // test for it first, since some malformed tables lack one or both marks.
  auto put = [&](const std::string& key, size_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%010zu", v);
    table.replace(table.find(key), key.size(), buf);
  };
  if (table.find("@1") != std::string::npos) put("@1", o1);
  if (table.find("@2") != std::string::npos) put("@2", o2);
  return out + table + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// The header "1 3" would number the rows 1, 2, 3, yet the first row is the free-list head, which
// belongs to object 0. The reader therefore counts from 0. Without that shift the catalog's offset
// would be filed under object 2, and /Root 1 0 R would meet a free entry.
TEST(ClassicTable, FreeListHeadShiftsASubsectionDeclaredFromOne) {
  auto doc = open_doc(with_table("xref\n1 3\n0000000000 65535 f \n@1 00000 n \n@2 00000 n \ntrailer\n<< /Root 1 0 R >>\n"));
  ASSERT_TRUE(doc);
  ASSERT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_EQ(doc->xrefs()[0].get_objids(), (std::vector<uint32_t>{1, 2}));
  EXPECT_FALSE(doc->catalog().empty());
}

TEST(ClassicTable, LineEndingsAndTrailers) {
  // With a one-byte line end an entry is 19 bytes long instead of 20, so the reader cannot step
  // through the rows at a fixed width.
  for (std::string eol : {" \n", "\r\n", "\n", "\r", " \r"}) {
    auto doc = open_doc(with_table("xref\n0 3\n0000000000 65535 f" + eol + "@1 00000 n" + eol + "@2 00000 n" + eol +
                                   "trailer\n<< /Root 1 0 R >>\n"));
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->xrefs()[0].is_fallback) << "eol " << eol.size();
    EXPECT_EQ(doc->xrefs()[0].get_objids().size(), 2u);
  }
  // No trailer keyword up to the end of the data: a section with an empty trailer.
  auto doc = open_doc(with_table("xref\n0 3\n0000000000 65535 f \n@1 00000 n \n@2 00000 n \n"));
  ASSERT_TRUE(doc);
  // The data end in "startxref ..." which is not a number: the section fails, the scan runs.
  EXPECT_TRUE(doc->xrefs().back().is_fallback);
}

TEST(ClassicTable, MalformedTablesFallBackToTheScan) {
  const char* tables[] = {
      "xref\n0 3\n 0000000000 65535 f \n@1 00000 n \n@2 00000 n \ntrailer\n<< >>\n",  // leading space
      "xref\n0 3\n0000000000 65535 f \n@1 00000 n \nstartxref\n",                     // too few entries
      "xref\nzero 3\n",
  };
  for (const char* t : tables) {
    auto doc = open_doc(with_table(t));
    ASSERT_TRUE(doc);
    // When the first section fails there is nothing to keep, so the scan's section stands alone.
    // Compare the broken /Prev test below, where the good first section stays.
    ASSERT_EQ(doc->xrefs().size(), 1u) << t;
    EXPECT_TRUE(doc->xrefs()[0].is_fallback) << t;
    // The scan's trailer: none in these files, so no catalog.
    EXPECT_EQ(doc->get_objids(), (std::vector<uint32_t>{1, 2}));
  }
}

TEST(ClassicTable, EntryCutByTheEndOfData) {
  const std::string head = "%PDF-1.4\n1 0 obj\n1\nendobj\n";
  // The last entry's type is missing: free, and the section is complete.
  auto doc = open_doc(head + "xref\n0 2\n0000000000 65535 f \n0000000009 00000");
  ASSERT_TRUE(doc);
  // These files have no startxref, so opening them relies on the scan. The loader is then called
  // directly at head.size(), which is 26, the offset of the "xref" keyword.
  auto x = doc->load_traditional_xref(head.size());
  ASSERT_TRUE(x.ok());
  EXPECT_TRUE(x->offsets.empty());
  EXPECT_TRUE(x->trailer.empty());
  // The count promised one more entry: the section fails.
  auto doc2 = open_doc(head + "xref\n0 3\n0000000000 65535 f \n0000000009 00000");
  EXPECT_FALSE(doc2->load_traditional_xref(head.size()).ok());
  // A table that reaches the end of the data without "trailer".
  auto doc3 = open_doc(head + "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n");
  x = doc3->load_traditional_xref(head.size());
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(x->get_objids(), std::vector<uint32_t>{1});
  EXPECT_TRUE(x->trailer.empty());
}

TEST(XRefStream, ReadsEntriesAndKeepsTrailerKeys) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  raw.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Measured before the stream is written, because the stream lists itself as object 3 at this
  // offset.
  const size_t xs = raw.size();
  raw.add_xref_stream(3,
                      {{1, 1, raw.offset(1), 0}, {2, 1, raw.offset(2), 0}, {3, 1, xs, 0}, {7, 2, 9, 4}, {8, 0, 0, 0}},
                      "/Size 9 /Root 1 0 R");
  auto doc = open_doc(raw.finish(xs));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  const XRef& x = doc->xrefs()[0];
  // Object 8 has type 0 (free) and is left out. Object 7 has type 2: it is recorded as index 4 in
  // object stream 9 although the file has no object 9, because loading a section does not follow
  // its entries.
  EXPECT_EQ(x.get_objids(), (std::vector<uint32_t>{1, 2, 3, 7}));
  EXPECT_EQ(*x.get_pos(7), XRefEntry::in_object_stream(9, 4));
  // The stream's dictionary doubles as the section's trailer. The keys that describe the stream's
  // own layout and encoding are dropped, so code reading the trailer sees document-level keys.
  for (const char* kept : {"Type", "Size", "Root"}) EXPECT_TRUE(dict_get(x.trailer, kept)) << kept;
  for (const char* gone : {"W", "Index", "Length", "Filter", "DecodeParms"}) EXPECT_FALSE(dict_get(x.trailer, gone)) << gone;
  EXPECT_FALSE(doc->catalog().empty());
}

TEST(XRefStream, FlateWithPngUpPredictor) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog >>");
  const size_t xs = raw.size();
  raw.add_xref_stream(2, {{1, 1, raw.offset(1), 0}, {2, 1, xs, 0}}, "/Size 3 /Root 1 0 R", true);
  auto doc = open_doc(raw.finish(xs));
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  // The Up predictor stores each row as differences from the row above, so the offsets come out
  // right only when the decompressed rows are also added up again.
  EXPECT_EQ(doc->xrefs()[0].get_pos(1)->offset, raw.offset(1));
  EXPECT_FALSE(doc->catalog().empty());
}

// A stream object with hand-made /W, /Index and data, read directly.
Result<XRef> load_stream(const std::string& dict, const std::string& data) {
  RawPdf raw;
  const size_t at = raw.add_stream(1, dict, data);
  // Keeps the documents until the process ends, so a returned section that refers to file bytes
  // stays valid after this function returns.
  static std::vector<PDFDocument::Ptr> keep;
  // startxref points at the stream under test. If its dictionary is malformed, the open still
  // succeeds because the scan finds object 1, and the direct call below then reports the error
  // itself.
  auto doc = open_doc(raw.finish(at));
  keep.push_back(doc);
  return doc->load_xref_stream(at);
}

TEST(XRefStream, FieldWidthsAndSubsections) {
  // /W [1 2 1] with /Index [0 3 10 2]: five entries.
  std::string data;
  // Each row is 1 + 2 + 1 bytes, with offset 100 + i. The pairs in /Index mean three objects from
  // 0 and two from 10, so rows 0 to 2 are objects 0, 1, 2 and rows 3 and 4 are objects 10 and 11.
  // Object 11 thus gets offset 104.
  for (int i = 0; i < 5; ++i) data += be(1, 1) + be(100 + i, 2) + be(0, 1);
  auto x = load_stream("/Type /XRef /W [1 2 1] /Size 12 /Index [0 3 10 2]", data);
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(x->get_objids(), (std::vector<uint32_t>{0, 1, 2, 10, 11}));
  EXPECT_EQ(x->get_pos(11)->offset, 104u);

  // /W [0 3 0]: all type 1, generation 0.
  x = load_stream("/Type /XRef /W [0 3 0] /Size 2", be(50, 3) + be(60, 3));
  ASSERT_TRUE(x.ok());
  // Without /Index the numbering starts at 0, so the second row is object 1.
  EXPECT_EQ(*x->get_pos(1), XRefEntry::at_offset(60, 0));

  // A field 9 bytes wide: only its last 8 bytes count.
  x = load_stream("/Type /XRef /W [1 9 1] /Size 1", be(1, 1) + "\xFF" + be(77, 8) + be(3, 1));
  ASSERT_TRUE(x.ok());
  // The leading 0xFF falls outside the 8 bytes that count, so the offset is still 77.
  EXPECT_EQ(*x->get_pos(0), XRefEntry::at_offset(77, 3));

  // /Index with five elements uses the first four; data two bytes short of the
  // last entry keeps the others.
  data = be(1, 1) + be(10, 2) + be(0, 1) + be(1, 1) + be(11, 2) + be(0, 1) + be(1, 1) + be(12, 2);
  x = load_stream("/Type /XRef /W [1 2 1] /Size 9 /Index [0 1 5 2 8]", data);
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(x->get_objids(), (std::vector<uint32_t>{0, 5}));
}

// The data hold one well-formed row, so each failure must come from the dictionary. A missing key,
// a wrong number of widths or a negative width is a SyntaxError; a value of the wrong type is a
// TypeError.
TEST(XRefStream, Failures) {
  const std::string one = be(1, 1) + be(10, 2) + be(0, 1);
  struct Case {
    const char* dict;
    PdfError::Kind kind;
  } cases[] = {
      {"/Type /XRef /Size 1", PdfError::Kind::SyntaxError},                   // no /W
      {"/Type /XRef /W 5 /Size 1", PdfError::Kind::TypeError},                // /W not an array
      {"/Type /XRef /W [1 2] /Size 1", PdfError::Kind::SyntaxError},          // two widths
      {"/Type /XRef /W [1 2.0 1] /Size 1", PdfError::Kind::TypeError},        // real width
      {"/Type /XRef /W [1 2 1] /Index [0 1]", PdfError::Kind::SyntaxError},   // no /Size, even with /Index
      {"/Type /XRef /W [1 2 1] /Size (1)", PdfError::Kind::TypeError},
      {"/Type /XRef /W [1 2 1] /Size 1 /Index 3", PdfError::Kind::TypeError},
      {"/Type /XRef /W [1 2 1] /Size 1 /Index [0 /a]", PdfError::Kind::TypeError},
      {"/Type /XRef /W [1 -2 1] /Size 1", PdfError::Kind::SyntaxError},       // negative width
  };
  for (const auto& c : cases) {
    auto x = load_stream(c.dict, one);
    ASSERT_FALSE(x.ok()) << c.dict;
    EXPECT_EQ(x.error().kind(), c.kind) << c.dict;
  }
}

TEST(XRefStream, HugeCountsAndZeroWidthsStayBounded) {
  const std::string one = be(1, 1) + be(10, 2) + be(0, 1);
  // A huge /Size reads only what the data hold.
  auto x = load_stream("/Type /XRef /W [1 2 1] /Size 9223372036854775807", one);
  ASSERT_TRUE(x.ok());
  // The data are 4 bytes, exactly one row, so the loop must end with the data and not with the
  // count.
  EXPECT_EQ(x->offsets.size(), 1u);
  // Zero-width entries would never run out of data: nothing is read.
  x = load_stream("/Type /XRef /W [0 0 0] /Size 9223372036854775807 /Index [0 4000000000 5 4000000000]", one);
  // The section still loads, but empty. /Index asks for eight billion rows here, so a loop driven
  // by the counts would in effect hang.
  ASSERT_TRUE(x.ok());
  EXPECT_TRUE(x->offsets.empty());
  // Widths whose sum overflows.
  x = load_stream("/Type /XRef /W [9223372036854775807 9223372036854775807 9] /Size 5", one);
  // In unsigned 64-bit arithmetic this sum wraps round to 7, which looks like a usable row width,
  // so the overflow has to be noticed while adding.
  ASSERT_TRUE(x.ok());
  EXPECT_TRUE(x->offsets.empty());
}

// A hybrid file: a classic table whose trailer names a cross-reference stream.
TEST(Opening, HybridFileOrdersTableThenStreamThenPrev) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  raw.add(2, "(table)");
  raw.add(5, "(old)");
  const size_t old_table = raw.add_table({5}, "/Size 6");
  raw.add(4, "(from stream)");
  const size_t xs = raw.size();
  // The stream lists 2 (at the wrong object) and 4.
  raw.add_xref_stream(3, {{2, 1, raw.offset(4), 0}, {4, 1, raw.offset(4), 0}}, "/Size 6");
  // The trailer names both older sources. Sections are searched in list order, so /XRefStm has to
  // be placed before /Prev for the stream to take precedence over the old table.
  const size_t table = raw.add_table({1, 2}, "/Size 6 /Root 1 0 R /XRefStm " + std::to_string(xs) +
                                                 " /Prev " + std::to_string(old_table));
  auto doc = open_doc(raw.finish(table));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 3u);
  EXPECT_EQ(doc->xrefs()[0].get_objids(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(doc->xrefs()[1].get_objids(), (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(doc->xrefs()[2].get_objids(), (std::vector<uint32_t>{5}));
  // Object 2 is listed in the table and in the stream: the table wins.
  EXPECT_EQ(to_string(*(*doc->getobj_shared(2))->string_if()), "table");
  EXPECT_EQ(to_string(*(*doc->getobj_shared(4))->string_if()), "from stream");
  EXPECT_EQ(to_string(*(*doc->getobj_shared(5))->string_if()), "old");
  // The merged list is sorted and names object 2 once, though two sections hold it. Object 3, the
  // stream itself, is missing because no section lists it.
  EXPECT_EQ(doc->get_objids(), (std::vector<uint32_t>{1, 2, 4, 5}));
  // Gives one list per section, in the order of xrefs(), without merging.
  auto per = doc->get_xref_objids();
  ASSERT_EQ(per.size(), 3u);
  EXPECT_EQ(per[1], (std::vector<uint32_t>{2, 4}));
}

TEST(Opening, IncrementalUpdatesAndPrevCycles) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog /V 1 >>");
  raw.add(2, "<< /Producer (one) >>");
  const size_t t1 = raw.add_table({1, 2}, "/Size 3 /Root 1 0 R /Info 2 0 R");
  raw.add(1, "<< /Type /Catalog /V 2 >>");
  const size_t t2 = raw.add_table({1}, "/Size 3 /Root 1 0 R /Info 2 0 R /Prev " + std::to_string(t1));
  raw.add(3, "<< /Producer (three) >>");
  // The newest section's /Prev points to itself after its predecessor: a cycle.
  const size_t t3 = raw.add_table({3}, "/Size 4 /Info 3 0 R /Prev " + std::to_string(t2));
  auto doc = open_doc(raw.finish(t3));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->xrefs().size(), 3u);
  // The newest trailer has no /Root, so the catalog comes from the section before it. Its
  // reference to object 1 then resolves to the rewritten object, not to the one with /V 1.
  EXPECT_EQ(*dict_get(doc->catalog(), "V")->int_if(), 2);  // the newest object 1
  // Both older trailers name object 2, and it is counted for each of them; the list runs from
  // newest to oldest.
  ASSERT_EQ(doc->info().size(), 3u);                       // one per trailer naming /Info
  EXPECT_EQ(to_string(*dict_get(doc->info()[0], "Producer")->string_if()), "three");

  RawPdf cyc;
  cyc.add(1, "<< /Type /Catalog >>");
  // The table will start here, so using this value as its /Prev makes the section its own
  // predecessor. The repeated offset simply ends the chain; it is not an error, which would add
  // the scan's section.
  const size_t self = cyc.size();
  cyc.add_table({1}, "/Size 2 /Root 1 0 R /Prev " + std::to_string(self));
  auto d2 = open_doc(cyc.finish(self));
  ASSERT_TRUE(d2);
  ASSERT_EQ(d2->xrefs().size(), 1u);  // no scan
  EXPECT_FALSE(d2->xrefs()[0].is_fallback);
}

TEST(Opening, BrokenSecondSectionKeepsTheFirstAndAddsTheScan) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog >>");
  raw.add(2, "(scan only)");
  // No section starts at offset 5. Object 2 is absent from the table, so a successful lookup below
  // proves that the appended scan section is used.
  const size_t t = raw.add_table({1}, "/Size 3 /Root 1 0 R /Prev 5");
  auto doc = open_doc(raw.finish(t));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 2u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_TRUE(doc->xrefs()[1].is_fallback);
  EXPECT_EQ(to_string(*(*doc->getobj_shared(2))->string_if()), "scan only");
  // Negative /Prev: an offset far beyond the data.
  RawPdf neg;
  neg.add(1, "<< /Type /Catalog >>");
  const size_t tn = neg.add_table({1}, "/Size 2 /Root 1 0 R /Prev -5 /XRefStm -7");
  auto d2 = open_doc(neg.finish(tn));
  ASSERT_TRUE(d2);
  // Both links are unusable, yet a single scan section is added after the table.
  EXPECT_EQ(d2->xrefs().size(), 2u);
}

TEST(Opening, OffsetsThatMissTheTableUseTheScan) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::string pdf = b.build();
  // Ten is the length of "startxref\n", so sx is where the number begins.
  const size_t sx = pdf.rfind("startxref\n") + 10;
  const size_t real = std::stoul(pdf.substr(sx));
  // One byte too low lands just before the keyword, one too high on "ref". The reader does not
  // look around for the table in either case.
  for (long delta : {-1L, 1L}) {
    std::string p = pdf.substr(0, sx) + std::to_string(real + delta) + "\n%%EOF\n";
    auto doc = open_doc(p);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->xrefs().size(), 1u);
    EXPECT_TRUE(doc->xrefs()[0].is_fallback);
    // The scan finds the last trailer: the catalog is found.
    EXPECT_FALSE(doc->catalog().empty());
  }
}

// Two kinds of damage leave different traces. Wrong entries in a readable table keep it as the
// sole section, and the scan shows up in recovery_scan_ran(). A missing table puts the scan's
// section into xrefs(), marked as fallback.
TEST(Opening, ShiftedOffsetsAndMissingTables) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /MediaBox [0 0 10 20] >>");
  b.shift_offsets(3);
  auto doc = open_doc(b.build());
  ASSERT_TRUE(doc);
  // The table loads (its entries are wrong); the objects are found where the
  // scan finds them, and the table stays the only section.
  EXPECT_EQ(doc->xrefs().size(), 1u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_TRUE(doc->recovery_scan_ran());
  ASSERT_FALSE(doc->catalog().empty());
  EXPECT_EQ(doc->page_count(), 1u);
  PdfBuilder nb;
  nb.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  nb.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  nb.set(3, "<< /Type /Page /MediaBox [0 0 10 20] >>");
  nb.without_xref();
  auto d2 = open_doc(nb.build());
  ASSERT_TRUE(d2);
  EXPECT_TRUE(d2->xrefs()[0].is_fallback);
  EXPECT_TRUE(d2->catalog().empty());  // no trailer keyword
}

TEST(Scan, LastHeaderWinsAndOddNumbersAreSkipped) {
  std::string pdf = "%PDF-1.4\n5 0 obj\n(first)\nendobj\n";
  const size_t second = pdf.size();
  pdf += "5 0 obj\n(second)\nendobj\n";
  pdf += "7 99999999999 obj\n(big gen)\nendobj\n";
  pdf += "8 0 objection\n";        // no word boundary
  pdf += "x9 0 obj\n(nine)\nendobj\n";  // no boundary needed before
  pdf += "trailer\n<< /Size 10 >>\n";
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  const XRef& x = doc->xrefs()[0];
  EXPECT_TRUE(x.is_fallback);
  // Object 7 is absent because its generation number is out of range, and 8 because "obj" runs on
  // into a longer word. The x in front of 9 does no harm: the header is taken from the digit on.
  EXPECT_EQ(x.get_objids(), (std::vector<uint32_t>{5, 9}));
  EXPECT_EQ(x.get_pos(5)->offset, second);
  EXPECT_EQ(to_string(*(*doc->getobj_shared(5))->string_if()), "second");
  EXPECT_EQ(to_string(*(*doc->getobj_shared(9))->string_if()), "nine");
  EXPECT_TRUE(dict_get(x.trailer, "Size"));
}

TEST(Opening, EncryptionErrors) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog >>");
  b.trailer("/Root 1 0 R /Encrypt 9 0 R");
  // The trailer refers to object 9, which does not exist. The open must fail with the lookup's own
  // error; carrying on would treat an encrypted file as a plain one.
  auto r = PDFDocument::new_with_cache(as_view(b.build()), "", 0);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is(PdfError::Kind::ObjectNotFound));

  PdfBuilder c;
  c.set(1, "<< /Type /Catalog >>");
  c.set(2, "[1 2]");
  c.trailer("/Root 1 0 R /Encrypt 2 0 R");
  r = PDFDocument::new_with_cache(as_view(c.build()), "", 0);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is(PdfError::Kind::TypeError));
  // expected() returns a C string, so its text is compared, not its address.
  EXPECT_STREQ(r.error().expected(), "dict");

  // A real /Encrypt dictionary goes to the security handler, whose failure fails the open.
  PdfBuilder d;
  d.set(1, "<< /Type /Catalog >>");
  d.set(2, "<< /Filter /Standard /V 1 /R 2 /O (x) /U (y) /P -4 >>");
  d.trailer("/Root 1 0 R /Encrypt 2 0 R /ID [(abc) 5]");
  r = PDFDocument::new_with_cache(as_view(d.build()), "wrong", 0);
  EXPECT_FALSE(r.ok());

  // An empty encryption dictionary means no decryption.
  PdfBuilder e;
  e.set(1, "<< /Type /Catalog >>");
  e.set(2, "<< >>");
  e.trailer("/Root 1 0 R /Encrypt 2 0 R");
  r = PDFDocument::new_with_cache(as_view(e.build()), "", 0);
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_FALSE((*r)->is_encrypted());
}

TEST(Opening, RootThatIsNotADictionaryIsSkipped) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog /V 1 >>");
  const size_t t1 = raw.add_table({1}, "/Size 3 /Root 1 0 R");
  raw.add(2, "[not a dict]");
  // The newest /Root leads to an array. That does not fail the open: the search moves on to the
  // next trailer, whose catalog is recognised below by /V 1.
  const size_t t2 = raw.add_table({2}, "/Size 3 /Root 2 0 R /Prev " + std::to_string(t1));
  auto doc = open_doc(raw.finish(t2));
  ASSERT_TRUE(doc);
  EXPECT_EQ(*dict_get(doc->catalog(), "V")->int_if(), 1);
}

}  // namespace
}  // namespace vostrel::test
