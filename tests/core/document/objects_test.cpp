// Object readers, lookup, caching, cycles and the object-stream index.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "doc_test_util.h"

namespace vostrel::test {
namespace {

std::string str_of(const PDFObjectPtr& p) {
  const Bytes* b = p->string_if();
  return b ? to_string(*b) : std::string("<") + p->type_name() + ">";
}

TEST(ParseObjectAt, HeaderRules) {
  RawPdf raw;
  const size_t at = raw.add(1, "(one)");
  raw.raw("2 0 objfoo\n");
  auto doc = open_doc(raw.finish(0));
  ASSERT_TRUE(doc);
  auto r = doc->parse_object_at(at, false);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(to_string(*r->string_if()), "one");
  // One byte before the header (on the line end): no white bytes are skipped.
  EXPECT_FALSE(doc->parse_object_at(at - 1, false).ok());
  EXPECT_FALSE(doc->parse_object_at(at + 1, false).ok());  // " 0 obj": no number
  EXPECT_FALSE(doc->parse_object_at(doc->data().len(), false).ok());
  // "obj" followed by letters passes: the object is parsed after the three letters.
  auto r2 = doc->parse_object_at(doc->data().as_slice().size() - std::string("2 0 objfoo\nstartxref\n0\n%%EOF\n").size(), false);
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ(*r2->name_if(), "foo");
}

TEST(ParseObjectAt, StreamExtent) {
  struct Case {
    std::string length;
    std::string data_and_end;
    std::string want;
  } cases[] = {
      {"5", "hello\nendstream", "hello"},
      {"3", "hello\nendstream", "hel"},                  // shorter /Length is exact
      {"0", "hello  \r\n endstream", "hello"},           // cut at endstream, white dropped
      {"-4", "hello\nendstream", "hello"},
      {"(5)", "hello\nendstream", "hello"},
      {"99 0 R", "hello\nendstream", "hello"},           // missing object
      {"100000", "hello\r\nendstream", "hello"},         // longer than the file
      {"1 0 R", "hello\nendstream", "hello"},            // refers to itself: cycle, counts as absent
  };
  for (const auto& c : cases) {
    RawPdf raw;
    const size_t at = raw.add(1, "<< /Length " + c.length + " >>\nstream\n" + c.data_and_end);
    auto doc = open_doc(raw.finish(0));
    ASSERT_TRUE(doc);
    auto r = doc->parse_object_at(at, false);
    ASSERT_TRUE(r.ok()) << c.length;
    ASSERT_TRUE(r->is_stream()) << c.length;
    EXPECT_EQ(r->stream_if()->rawdata.view(), c.want) << c.length;
  }
}

TEST(ParseObjectAt, StreamStartAndSearchRules) {
  auto extent = [](const std::string& body, bool fallback) {
    RawPdf raw;
    const size_t at = raw.add(1, body);
    auto doc = open_doc(raw.finish(0));
    auto r = doc->parse_object_at(at, fallback);
    return r.ok() && r->is_stream() ? std::string(r->stream_if()->rawdata.view()) : std::string("<none>");
  };
  EXPECT_EQ(extent("<< /Length 3 >>\nstream\rabc\nendstream", false), "abc");
  EXPECT_EQ(extent("<< /Length 3 >>\nstream\r\nabc\nendstream", false), "abc");
  EXPECT_EQ(extent("<< /Length 3 >>streamabc endstream", false), "abc");
  // XRef and ObjStm streams, and any stream read with the fallback flag, are cut at endstream.
  EXPECT_EQ(extent("<< /Length 2 >>\nstream\nabcd\nendstream", true), "abcd");
  EXPECT_EQ(extent("<< /Type /ObjStm /Length 2 >>\nstream\nabcd\nendstream", false), "abcd");
  EXPECT_EQ(extent("<< /Type /XRef /Length 2 >>\nstream\nabcd\nendstream", false), "abcd");
  // ... unless a direct /Length lands right before "endstream": then data
  // ending in white bytes (encrypted or compressed bytes can) keep them.
  EXPECT_EQ(extent("<< /Length 4 >>\nstream\nabc\r\nendstream", true), "abc\r");
  EXPECT_EQ(extent("<< /Type /ObjStm /Length 4 >>\nstream\nab \n\nendstream", false), "ab \n");
  EXPECT_EQ(extent("<< /Type /XRef /Length 3 >>\nstream\nab\r endstream", false), "ab\r");
  EXPECT_EQ(extent("<< /Type /ObjStm /Length 1 0 R >>\nstream\nab\r\nendstream", false), "ab");
  // Not followed by "stream": the dictionary itself.
  EXPECT_EQ(extent("<< /Length 2 >>\nendobj", false), "<none>");
}

TEST(ParseObjectAt, StreamWithoutEndstreamRunsToTheEnd) {
  std::string pdf = "%PDF-1.4\n1 0 obj\n<< >>\nstream\nabc";
  auto doc = open_doc(pdf);
  auto r = doc->parse_object_at(9, false);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->stream_if()->rawdata.view(), "abc");
}

TEST(FindEndstream, StripsAllWhiteBefore) {
  auto f = [](const std::string& s) { return PDFDocument::find_endstream(as_view(s)); };
  EXPECT_EQ(f("ab \r\n \nendstream"), 2u);
  EXPECT_EQ(f("ab\tendstream"), 3u);  // tab is not white here
  EXPECT_EQ(f("endstream"), 0u);
  EXPECT_EQ(f("endstrea"), std::nullopt);
}

// A file with an object stream (object 10) holding objects 11 and 12,
// referenced from a cross-reference stream.
struct ObjStmFile {
  std::string pdf;
  static ObjStmFile make(bool flate, bool list_in_xref = true) {
    RawPdf raw;
    raw.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    raw.add(2, "<< /Type /Pages /Kids [11 0 R] /Count 1 >>");
    raw.add(10, objstm_body({{11, "<< /Type /Page /MediaBox [0 0 5 5] >>"}, {12, "(in stream)"}}, flate));
    const size_t xs = raw.size();
    std::vector<RawPdf::Entry> e{{1, 1, raw.offset(1), 0}, {2, 1, raw.offset(2), 0}, {10, 1, raw.offset(10), 0}};
    if (list_in_xref) {
      e.push_back({11, 2, 10, 0});
      e.push_back({12, 2, 10, 1});
    }
    e.push_back({20, 1, xs, 0});
    raw.add_xref_stream(20, e, "/Size 21 /Root 1 0 R");
    return {raw.finish(xs)};
  }
};

TEST(ObjectStreams, ObjectsAreReadByIndex) {
  for (bool flate : {false, true}) {
    auto doc = open_doc(ObjStmFile::make(flate).pdf);
    ASSERT_TRUE(doc);
    auto o12 = doc->getobj_shared(12);
    ASSERT_TRUE(o12.ok()) << o12.error().to_string();
    EXPECT_EQ(str_of(*o12), "in stream");
    auto o11 = doc->getobj_shared(11);
    ASSERT_TRUE(o11.ok());
    EXPECT_TRUE((*o11)->is_dict());
    EXPECT_FALSE(doc->parse_object_from_stream(10, 2).ok());  // /N is 2
    EXPECT_FALSE(doc->parse_object_from_stream(1, 0).ok());   // not a stream
  }
}

TEST(ObjectStreams, UnlistedObjectsAreFoundThroughTheIndex) {
  auto doc = open_doc(ObjStmFile::make(true, false).pdf);
  ASSERT_TRUE(doc);
  auto o12 = doc->getobj_shared(12);
  ASSERT_TRUE(o12.ok());
  EXPECT_EQ(str_of(*o12), "in stream");
  auto missing = doc->getobj_shared(13);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(PdfError::Kind::ObjectNotFound));
  EXPECT_EQ(missing.error().value(), 13u);
}

TEST(ObjectStreams, ConcurrentLookupsThroughTheIndex) {
  // Many unlisted objects in two object streams, fetched from many threads
  // while the index is built on demand.
  std::vector<std::pair<int, std::string>> a, b;
  for (int i = 0; i < 100; ++i) a.push_back({100 + i, "(a" + std::to_string(100 + i) + ")"});
  for (int i = 0; i < 100; ++i) b.push_back({200 + i, "(b" + std::to_string(200 + i) + ")"});
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog >>");
  raw.add(5, objstm_body(a, true));
  raw.add(6, objstm_body(b, true));
  const size_t t = raw.add_table({1, 5, 6}, "/Size 7 /Root 1 0 R");
  const std::string pdf = raw.finish(t);
  for (size_t cache : {size_t{0}, size_t{16}}) {
    auto doc = open_doc(pdf, cache);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int th = 0; th < 8; ++th)
      threads.emplace_back([&, th] {
        for (int k = 0; k < 200; ++k) {
          const int id = (k + th * 25) % 2 == 0 ? 100 + (k * 7 + th) % 100 : 200 + (k * 3 + th) % 100;
          auto r = doc->getobj_shared(static_cast<uint32_t>(id));
          const std::string want = (id < 200 ? "a" : "b") + std::to_string(id);
          if (!r.ok() || !(*r)->string_if() || to_string(*(*r)->string_if()) != want) ++bad;
        }
      });
    for (auto& x : threads) x.join();
    EXPECT_EQ(bad.load(), 0) << "cache " << cache;
  }
}

// A file whose cross-reference data are lost is rebuilt by the scan, which
// also lists the objects inside the object streams it finds.
TEST(ObjectStreams, RebuiltSectionListsObjectStreamMembers) {
  for (bool flate : {false, true}) {
    std::string pdf = ObjStmFile::make(flate).pdf;
    pdf = pdf.substr(0, pdf.rfind("startxref")) + "startxref\n3\n%%EOF\n";
    auto doc = open_doc(pdf);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->all_xrefs_are_fallback());
    auto r = doc->getobj_shared(12);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(str_of(*r), "in stream");
    EXPECT_EQ(doc->get_objids(), (std::vector<uint32_t>{1, 2, 10, 11, 12, 20})) << flate;
    EXPECT_EQ(doc->xrefs()[0].get_pos(11), XRefEntry::in_object_stream(10, 0));
  }
}

// Top-level objects win over members; among streams, the later one in the
// file wins, as the later of two top-level objects does. A stream listing its
// own number, or that of another stream, changes nothing.
TEST(ObjectStreams, RebuiltSectionPrefersTopLevelObjectsAndLaterStreams) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog >>");
  raw.add(14, "(top level)");
  raw.add(5, objstm_body({{12, "(first)"}, {13, "(thirteen)"}, {5, "(self)"}, {14, "(shadowed)"}}));
  raw.add(6, objstm_body({{12, "(second)"}, {5, "(other stream)"}}, true));
  auto doc = open_doc(raw.finish(0));
  ASSERT_TRUE(doc);
  EXPECT_EQ(str_of(*doc->getobj_shared(12)), "second");
  EXPECT_EQ(str_of(*doc->getobj_shared(13)), "thirteen");
  EXPECT_EQ(str_of(*doc->getobj_shared(14)), "top level");
  EXPECT_TRUE((*doc->getobj_shared(5))->is_stream());
}

// Streams whose header cannot be read add nothing and cost no more than
// their data: huge or negative /N and /First, headers shorter than /N says,
// data that do not decode.
TEST(ObjectStreams, RebuiltSectionSkipsUnreadableStreams) {
  struct Case {
    std::string dict;
    std::string data;
  } cases[] = {
      {"/Type /ObjStm /N 9223372036854775807 /First 4", "7 0 (x)"},
      {"/Type /ObjStm /N 4000000000 /First 4", "7 0 (x)"},
      {"/Type /ObjStm /N 3 /First 4", "7 0 (x)"},
      {"/Type /ObjStm /N -1 /First 4", "7 0 (x)"},
      {"/Type /ObjStm /N 1 /First -4", "7 0 (x)"},
      {"/Type /ObjStm /N 1 /First 18446744073709551615", "7 0 (x)"},
      {"/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", "7 0 (x)"},
      {"/Type /ObjStm /N (1) /First 4", "7 0 (x)"},
  };
  for (const auto& c : cases) {
    RawPdf raw;
    raw.add(1, "<< /Type /Catalog >>");
    raw.add_stream(5, c.dict, c.data);
    auto doc = open_doc(raw.finish(0));
    ASSERT_TRUE(doc) << c.dict;
    EXPECT_EQ(doc->get_objids(), (std::vector<uint32_t>{1, 5})) << c.dict;
    EXPECT_FALSE(doc->getobj_shared(7).ok()) << c.dict;
  }
}

TEST(ObjectStreams, FirstStreamInTheFileWinsInTheIndex) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog >>");
  raw.add(5, objstm_body({{12, "(first)"}}));
  raw.add(6, objstm_body({{12, "(second)"}, {13, "(thirteen)"}}));
  const size_t t = raw.add_table({1, 5, 6}, "/Size 14 /Root 1 0 R");
  auto doc = open_doc(raw.finish(t));
  EXPECT_EQ(str_of(*doc->getobj_shared(12)), "first");
  EXPECT_EQ(str_of(*doc->getobj_shared(13)), "thirteen");
}

TEST(ObjectStreams, MalformedHeaders) {
  struct Case {
    std::string dict;
    std::string data;
  } cases[] = {
      {"/Type /ObjStm /First 4", "1 0 (x)"},                   // no /N
      {"/Type /ObjStm /N 1", "1 0 (x)"},                       // no /First
      {"/Type /ObjStm /N 1.0 /First 4", "1 0 (x)"},
      {"/Type /ObjStm /N -1 /First 4", "1 0 (x)"},
      {"/Type /ObjStm /N 1 /First 400", "1 0 (x)"},            // /First beyond the data
      {"/Type /ObjStm /N 2 /First 4", "1 0 (x)"},              // fewer pairs than /N
      {"/Type /ObjStm /N 1 /First 4", "1 -1 (x)"},             // negative offset
      {"/Type /ObjStm /N 1 /First 4", "1 /a (x)"},             // not an integer
      {"/Type /ObjStm /N 1 /First 7", "1 0 (x)"},              // entry at the very end
  };
  for (const auto& c : cases) {
    RawPdf raw;
    raw.add_stream(5, c.dict, c.data);
    const size_t t = raw.add_table({5}, "/Size 6");
    auto doc = open_doc(raw.finish(t));
    EXPECT_FALSE(doc->parse_object_from_stream(5, 0).ok()) << c.dict << " | " << c.data;
  }
}

TEST(Lookup, ObjectZeroAndMissingObjects) {
  auto doc = open_doc(PdfBuilder::simple_page(""));
  auto r = doc->getobj_shared(0);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is(PdfError::Kind::ObjectNotFound));
  EXPECT_EQ(r.error().value(), 0u);
  EXPECT_FALSE(doc->object_is_cached(0));
  EXPECT_TRUE(doc->getobj_shared(99).error().is(PdfError::Kind::ObjectNotFound));
}

TEST(Lookup, OlderSectionServesWhenTheNewerEntryIsBroken) {
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog >>");
  raw.add(2, "(good)");
  const size_t t1 = raw.add_table({1, 2}, "/Size 3 /Root 1 0 R");
  // The newer section points object 2 at garbage and marks 1 as free.
  const size_t t2 = raw.size();
  raw.raw("xref\n0 1\n0000000000 65535 f \n1 2\n0000000000 00001 f \n0000000003 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R /Prev " +
          std::to_string(t1) + " >>\n");
  auto doc = open_doc(raw.finish(t2));
  ASSERT_EQ(doc->xrefs().size(), 2u);
  EXPECT_EQ(str_of(*doc->getobj_shared(2)), "good");
  EXPECT_TRUE((*doc->getobj_shared(1))->is_dict());  // free in the newer section, in use in the older
}

TEST(Lookup, CachingAndCapacities) {
  PdfBuilder b;
  for (int i = 1; i <= 4; ++i) b.set(i, "(o" + std::to_string(i) + ")");
  const std::string pdf = b.build();
  // Capacity 0: every lookup reads again; handles differ, content is equal.
  auto d0 = open_doc(pdf, 0);
  auto a = *d0->getobj_shared(1);
  auto c = *d0->getobj_shared(1);
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(*a, *c);
  EXPECT_FALSE(d0->object_is_cached(1));
  // Capacity 2: 1, 2, 1, 3 leaves 1 and 3.
  auto d2 = open_doc(pdf, 2);
  auto h1 = *d2->getobj_shared(1);
  (void)*d2->getobj_shared(2);
  EXPECT_EQ(d2->getobj_shared(1)->get(), h1.get());  // a hit hands out the same object
  (void)*d2->getobj_shared(3);
  EXPECT_TRUE(d2->object_is_cached(1));
  EXPECT_FALSE(d2->object_is_cached(2));
  EXPECT_TRUE(d2->object_is_cached(3));
  auto copy = d2->getobj(3);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(to_string(*copy->string_if()), "o3");
}

TEST(LruCache, InsertReplacesAndEvictsOne) {
  LruCache<int, int> c(2);
  c.insert(1, 10);
  c.insert(2, 20);
  c.insert(1, 11);  // replaces, becomes most recent
  c.insert(3, 30);  // evicts 2
  EXPECT_EQ(c.get(1), 11);
  EXPECT_FALSE(c.get(2).has_value());
  EXPECT_EQ(c.get(3), 30);
  EXPECT_EQ(c.size(), 2u);
  LruCache<int, int> off(0);
  off.insert(1, 1);
  EXPECT_FALSE(off.get(1).has_value());
  EXPECT_EQ(off.size(), 0u);
}

TEST(Resolve, ChainsAndCycles) {
  PdfBuilder b;
  b.set(1, "2 0 R");
  b.set(2, "3 0 R");
  b.set(3, "(end)");
  b.set(5, "6 0 R");
  b.set(6, "5 0 R");
  b.set(7, "7 0 R");
  auto doc = open_doc(b.build());
  auto r = doc->resolve(PDFObject::make_ref(1, 0));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(to_string(*r->string_if()), "end");
  auto cyc = doc->resolve_shared(PDFObject::make_ref(5, 0));
  ASSERT_FALSE(cyc.ok());
  EXPECT_EQ(cyc.error().text(), "circular reference detected for obj 5");
  EXPECT_EQ(doc->resolve(PDFObject::make_ref(7, 0)).error().text(), "circular reference detected for obj 7");
  // Non-references come back as they are; generation numbers are ignored.
  EXPECT_EQ(*doc->resolve(PDFObject::make_int(4))->int_if(), 4);
  EXPECT_EQ(to_string(*doc->resolve(PDFObject::make_ref(3, 9))->string_if()), "end");
}

TEST(Lookup, LengthChainsDeeperThanTheLimitFailInsteadOfOverflowing) {
  // Each stream's /Length refers to the next stream: a chain of nested lookups.
  RawPdf raw;
  const int n = 2000;
  for (int i = 1; i <= n; ++i)
    raw.add(i, "<< /Length " + std::to_string(i + 1) + " 0 R >>\nstream\nxy\nendstream");
  raw.add(n + 1, "2");
  std::vector<int> nums;
  for (int i = 1; i <= n + 1; ++i) nums.push_back(i);
  const size_t t = raw.add_table(nums, "/Size " + std::to_string(n + 2));
  auto doc = open_doc(raw.finish(t), 0);
  auto r = doc->getobj_shared(1);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->get()->stream_if()->rawdata.view(), "xy");
}

TEST(Lookup, ConcurrentReadersShareOneDocument) {
  PdfBuilder b;
  for (int i = 1; i <= 200; ++i) b.set(i, "<< /N " + std::to_string(i) + " >>");
  auto doc = open_doc(b.build(), 16);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 2000; ++k) {
        const uint32_t id = 1 + static_cast<uint32_t>((k * 7 + t * 13) % 200);
        auto r = doc->getobj_shared(id);
        if (!r.ok() || *(*r)->get("N")->int_if() != id) ++bad;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

// `pdf` with the bytes [at, at + erase) replaced by `insert` and only the
// startxref value corrected: every offset of its sections is wrong.
std::string shifted(const std::string& pdf, size_t at, size_t erase, const std::string& insert) {
  const size_t sx = pdf.rfind("startxref\n") + 10;
  const size_t end = pdf.find('\n', sx);
  const long value = std::stol(pdf.substr(sx, end - sx)) + static_cast<long>(insert.size()) - static_cast<long>(erase);
  std::string out = pdf.substr(0, sx) + std::to_string(value) + pdf.substr(end);
  return out.replace(at, erase, insert);
}

// A file with a classic table whose page tree needs every object.
std::string three_pages() {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  for (int i = 3; i <= 5; ++i)
    b.set(i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(i) + " 9] /Contents 6 0 R >>");
  b.set(6, PdfBuilder::stream("", "BT ET"));
  b.set(7, "(seven)");
  return b.build();
}

TEST(MisplacedOffsets, ObjectsAreFoundWhereTheScanFindsThem) {
  const std::string table = three_pages();
  const std::string stream = ObjStmFile::make(true).pdf;
  const size_t body = table.find("1 0 obj");  // after the header lines
  struct Case {
    const char* name;
    std::string pdf;
    std::vector<uint32_t> objids;
  };
  const std::vector<Case> cases = {
      {"bytes inserted", shifted(table, body, 0, "% added by an editor\n"), {1, 2, 3, 4, 5, 6, 7}},
      {"prefix", shifted(table, 0, 0, std::string(700, ' ') + "\n"), {1, 2, 3, 4, 5, 6, 7}},
      {"bytes removed", shifted(table, body - 6, 6, ""), {1, 2, 3, 4, 5, 6, 7}},
      {"line ends converted", shifted(table, body, 0, "\r\n\r\n"), {1, 2, 3, 4, 5, 6, 7}},
      {"cross-reference stream", shifted(stream, stream.find("1 0 obj"), 0, "%%%%%%%%%%%%%\n"), {1, 2, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    auto doc = open_doc(c.pdf);
    ASSERT_TRUE(doc) << c.name;
    EXPECT_FALSE(doc->xrefs()[0].is_fallback) << c.name;
    EXPECT_TRUE(doc->recovery_scan_ran()) << c.name;
    ASSERT_FALSE(doc->catalog().empty()) << c.name;
    for (uint32_t id : c.objids) EXPECT_TRUE(doc->getobj_shared(id).ok()) << c.name << " obj " << id;
    const size_t pages = doc->page_count();
    EXPECT_EQ(pages, c.objids.size() == 7 ? 3u : 1u) << c.name;
    for (size_t i = 0; i < pages; ++i) EXPECT_TRUE(doc->get_page_cached(i).ok()) << c.name << " page " << i;
  }
  auto doc = open_doc(cases[0].pdf);
  EXPECT_EQ(str_of(*doc->getobj_shared(7)), "seven");
  auto content = doc->getobj_shared(6);
  ASSERT_TRUE(content.ok() && (*content)->stream_if());
  EXPECT_EQ(to_string(doc->decode_stream(*(*content)->stream_if()).value()), "BT ET");
}

TEST(MisplacedOffsets, FilesWithRightOffsetsNeverScan) {
  for (const std::string& pdf : {three_pages(), ObjStmFile::make(true).pdf, ObjStmFile::make(false, false).pdf}) {
    auto doc = open_doc(pdf);
    ASSERT_TRUE(doc);
    for (uint32_t id : doc->get_objids()) (void)doc->getobj_shared(id);
    for (size_t i = 0; i < doc->page_count(); ++i) EXPECT_TRUE(doc->get_page_cached(i).ok());
    (void)doc->getobj_shared(99);  // not listed anywhere: no scan either
    EXPECT_FALSE(doc->recovery_scan_ran());
  }
}

TEST(MisplacedOffsets, AHeaderWithAnotherNumberIsKeptWhenTheScanKnowsNothingBetter) {
  // Object 3's entry points at object 2's header, and no "3 0 obj" exists:
  // the lookup still gives what it always gave, the object at that offset.
  RawPdf raw;
  raw.add(1, "<< /Type /Catalog >>");
  const size_t two = raw.add(2, "(two)");
  const size_t t = raw.size();
  raw.raw("xref\n0 4\n0000000000 65535 f \n");
  char line[32];
  for (size_t off : {raw.offset(1), two, two}) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    raw.raw(line);
  }
  raw.raw("trailer\n<< /Size 4 /Root 1 0 R >>\n");
  auto doc = open_doc(raw.finish(t));
  ASSERT_TRUE(doc);
  EXPECT_EQ(str_of(*doc->getobj_shared(2)), "two");
  EXPECT_FALSE(doc->recovery_scan_ran());
  EXPECT_EQ(str_of(*doc->getobj_shared(3)), "two");
  EXPECT_TRUE(doc->recovery_scan_ran());
}

TEST(MisplacedOffsets, ThreadsShareOneScan) {
  PdfBuilder b;
  for (int i = 1; i <= 200; ++i) b.set(i, "<< /N " + std::to_string(i) + " >>");
  const std::string pdf = shifted(b.build(), 0, 0, "junk\n");
  auto doc = open_doc(pdf, 0);
  ASSERT_TRUE(doc);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  std::vector<const XRef*> seen(8, nullptr);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 400; ++k) {
        const uint32_t id = 1 + static_cast<uint32_t>((k * 7 + t * 13) % 200);
        auto r = doc->getobj_shared(id);
        if (!r.ok() || *(*r)->get("N")->int_if() != id) ++bad;
      }
      seen[static_cast<size_t>(t)] = doc->recovery_section();
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  ASSERT_NE(seen[0], nullptr);
  for (const XRef* x : seen) EXPECT_EQ(x, seen[0]);
}

}  // namespace
}  // namespace vostrel::test
