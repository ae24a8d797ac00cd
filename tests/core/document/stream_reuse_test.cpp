// Decoded streams reused within a document, and the budget on what the
// decoders of one document may produce.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "document/decoded_stream_cache.h"
#include "document/pdf_page.h"

#include "doc_test_util.h"

namespace vostrel::test {
namespace {

Bytes bytes_of(size_t n, char c) { return Bytes(n, static_cast<uint8_t>(c)); }

TEST(DecodedStreamCache, KeepsRecentDataWithinItsCapacity) {
  // Room for two 400-byte entries (each also counts a small overhead).
  DecodedStreamCache cache(1000);
  int decodes = 0;
  auto fetch = [&](uint64_t key, size_t size) {
    auto r = cache.get_or_decode(key, [&]() -> Result<Bytes> {
      ++decodes;
      return bytes_of(size, static_cast<char>('a' + key));
    });
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : nullptr;
  };
  auto first = fetch(1, 400);
  EXPECT_EQ(fetch(1, 400), first);  // the same data, not decoded again
  fetch(2, 400);
  fetch(1, 400);  // 1 is now the most recent
  fetch(3, 400);  // evicts 2, the least recently used
  EXPECT_EQ(decodes, 3);
  fetch(1, 400);
  EXPECT_EQ(decodes, 3);
  fetch(2, 400);
  EXPECT_EQ(decodes, 4);
  EXPECT_LE(cache.held_bytes(), cache.capacity());

  // Data larger than the whole cache are handed out but not kept.
  auto huge = fetch(9, 2000);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->size(), 2000u);
  fetch(9, 2000);
  EXPECT_EQ(decodes, 6);

  // A failure is returned, not kept.
  for (int i = 0; i < 2; ++i) {
    auto r = cache.get_or_decode(7, [&]() -> Result<Bytes> {
      ++decodes;
      return PdfError::decode_error("no");
    });
    EXPECT_FALSE(r.ok());
  }
  EXPECT_EQ(decodes, 8);
}

TEST(DecodedStreamCache, ConcurrentReadersShareOneDecoding) {
  DecodedStreamCache cache(1 << 20);
  std::atomic<int> decodes{0};
  std::atomic<int> arrived{0};
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<DecodedStreamCache::Data> seen(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ++arrived;
      auto r = cache.get_or_decode(42, [&]() -> Result<Bytes> {
        ++decodes;
        // Slow enough that the other threads ask meanwhile.
        while (arrived.load() < kThreads) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return bytes_of(1000, 'x');
      });
      seen[t] = r.ok() ? r.value() : nullptr;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(decodes.load(), 1);
  for (const auto& d : seen) EXPECT_EQ(d, seen[0]);

  // A decoding that throws lets the waiters decode for themselves.
  EXPECT_THROW(cache.get_or_decode(43, []() -> Result<Bytes> { throw std::runtime_error("x"); }),
               std::runtime_error);
  auto after = cache.get_or_decode(43, [] { return Result<Bytes>(bytes_of(3, 'y')); });
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after.value()->size(), 3u);
}

// Objects 1 to 3: compressed streams of 600000 bytes each; object 4 stored.
PDFDocument::Ptr three_big_streams() {
  PdfBuilder b;
  for (int i = 1; i <= 3; ++i)
    b.set(i, PdfBuilder::stream("/Filter /FlateDecode", zlib_compress(std::string(600000, static_cast<char>('0' + i)))));
  b.set(4, PdfBuilder::stream("", "stored"));
  return open_doc(b.build());
}

const PDFStream& stream_of(const PDFDocument& doc, uint32_t objid) {
  static thread_local std::vector<PDFObjectPtr> keep;
  keep.push_back(doc.getobj_shared(objid).value());
  return *keep.back()->stream_if();
}

TEST(DecodeBudget, DocumentStreamsAreDecodedOnceAndCharged) {
  auto doc = three_big_streams();
  ASSERT_TRUE(doc);
  const uint64_t full = doc->decode_budget().remaining();
  EXPECT_EQ(full, PDFDocument::kMinDecodeBudgetBytes);
  auto a = doc->decode_stream_cached(stream_of(*doc, 1));
  auto again = doc->decode_stream_cached(stream_of(*doc, 1));
  ASSERT_TRUE(a.ok() && again.ok());
  EXPECT_EQ(a->data(), again->data());  // shared, not decoded twice
  EXPECT_EQ(doc->decode_budget().remaining(), full - 600000);
  // Stored data cost nothing.
  ASSERT_TRUE(doc->decode_stream(stream_of(*doc, 4)).ok());
  EXPECT_EQ(doc->decode_budget().remaining(), full - 600000);
  // Large files get a multiple of their size.
  EXPECT_EQ(PDFDocument::decode_budget_for(size_t{1} << 30), (uint64_t{1} << 30) * 64);
}

TEST(DecodeBudget, PastTheBudgetStreamsFailAndAreNeverCut) {
  auto doc = three_big_streams();
  ASSERT_TRUE(doc);
  doc->set_decode_budget(1000000);
  const std::string spent = "decode error: decode budget of 1000000 bytes for this document spent";
  auto first = doc->decode_stream(stream_of(*doc, 1));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->size(), 600000u);
  // The second reaches the end of the budget: a cut stream is no result.
  auto second = doc->decode_stream(stream_of(*doc, 2));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().to_string(), spent);
  // The third is not decoded at all.
  auto third = doc->decode_stream(stream_of(*doc, 3));
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error().to_string(), spent);
  // Stored data still read; a new call has the whole budget again.
  EXPECT_TRUE(doc->decode_stream(stream_of(*doc, 4)).ok());
  doc->renew_decode_budget();
  auto renewed = doc->decode_stream(stream_of(*doc, 2));
  ASSERT_TRUE(renewed.ok());
  EXPECT_EQ(to_string(*renewed), std::string(600000, '2'));
  // A stream that ends exactly at the budget is whole, not cut.
  doc->set_decode_budget(600000);
  EXPECT_TRUE(doc->decode_stream(stream_of(*doc, 3)).ok());
}

TEST(DecodeBudget, PagesSharingAStreamDecodeItOnce) {
  // Sixteen pages naming one compressed content stream, twice each.
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < 16; ++i) kids += std::to_string(10 + i) + " 0 R ";
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count 16 /MediaBox [0 0 612 792] >>");
  b.set(3, PdfBuilder::stream("/Filter /FlateDecode", zlib_compress(std::string(1 << 20, ' ') + "BT ET")));
  for (int i = 0; i < 16; ++i) b.set(10 + i, "<< /Type /Page /Parent 2 0 R /Contents [3 0 R 3 0 R] >>");
  auto doc = open_doc(b.build());
  ASSERT_TRUE(doc);
  const uint64_t full = doc->decode_budget().remaining();
  // Page content is kept once a second page asks for it: from then on every
  // page shares those data.
  const uint8_t* data = nullptr;
  for (size_t i = 0; i < 16; ++i) {
    auto page = PDFPage::get_page_by_index(*doc, i);
    ASSERT_TRUE(page.ok());
    const auto contents = PDFPage::parse_contents_shared(page->attrs, *doc);
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[1].data(), contents[0].data());  // named twice, read once
    if (i == 1) data = contents[0].data();
    if (i > 1) EXPECT_EQ(contents[0].data(), data);
  }
  EXPECT_EQ(full - doc->decode_budget().remaining(), 2 * ((1u << 20) + 5u));
}

TEST(DecodedStreamCache, StreamsKeptOnReuseAreKeptFromTheirSecondRequest) {
  DecodedStreamCache cache(1 << 20);
  int decodes = 0;
  auto fetch = [&](uint64_t key) {
    auto r = cache.get_or_decode(
        key,
        [&]() -> Result<Bytes> {
          ++decodes;
          return bytes_of(10, 'k');
        },
        DecodedStreamCache::Keep::OnReuse);
    EXPECT_TRUE(r.ok());
  };
  fetch(1);
  EXPECT_EQ(cache.size(), 0u);  // read once: not kept
  fetch(1);
  fetch(1);
  fetch(1);
  EXPECT_EQ(decodes, 2);
  EXPECT_EQ(cache.size(), 1u);
  // The memory of streams read once is bounded: past it, it starts over.
  for (uint64_t k = 100; k <= 100 + DecodedStreamCache::kMaxSeenOnce; ++k) fetch(k);
  fetch(100);
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace vostrel::test
