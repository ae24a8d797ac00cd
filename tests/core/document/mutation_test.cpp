// Random mutations of small valid files: opening, resolution and page listing
// must never crash, hang or read out of bounds (run under the sanitizers too).
#include <gtest/gtest.h>

#include <random>

#include "doc_test_util.h"
#include "document/page_index.h"
#include "document/page_iterator.h"
#include "document/page_labels.h"
#include "document/pdf_page.h"

namespace vostrel::test {
namespace {

// Damages small PDFs at random and drives the reading API over the results; the failure signal is
// a crash, a hang or a sanitizer report, not a checked value. seeds() supplies three intact files:
// a plain page, a nested page tree with labels and inherited boxes, and a tree stored in an object
// stream reached through a cross-reference stream. The test runs the intact seeds through
// exercise() first, then mutated copies, taking the seeds in turn. One generator with a fixed seed
// feeds the mutations, so an extra draw anywhere changes the rounds after it.
std::vector<std::string> seeds() {
  std::vector<std::string> out;
  out.push_back(PdfBuilder::simple_page("BT /F1 12 Tf (Hello) Tj ET"));
  {
    PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 1 << /S /A /P (x-) >>] >> >>");
    b.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] /Resources << >> >>");
    b.set(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Rotate 90 >>");
    b.set(4, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /CropBox [1 1 5 5] >>");
    b.set(5, "<< /Type /Page /Parent 2 0 R /MediaBox 8 0 R /Contents [6 0 R 6 0 R] >>");
    b.set(6, PdfBuilder::stream("/Filter /FlateDecode", zlib_compress("0 0 m 10 10 l S")));
    // Two levels down: the MediaBox is inherited from node 2 and the CropBox from node 4.
    b.set(7, "<< /Type /Page /Parent 4 0 R /UserUnit 2 >>");
    b.set(8, "[0 0 100 100]");
    out.push_back(b.build());
  }
  {
    RawPdf raw;
    raw.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    raw.add(10, objstm_body({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 5 5] /Contents 4 0 R >>"}},
                            true));
    raw.add_stream(4, "", "BT ET");
    // Taken before the stream is appended, because the stream's own entry (object 20) must hold
    // this offset.
    const size_t xs = raw.size();
    raw.add_xref_stream(20,
                        {{1, 1, raw.offset(1), 0}, {2, 2, 10, 0}, {3, 2, 10, 1}, {4, 1, raw.offset(4), 0},
                         {10, 1, raw.offset(10), 0}, {20, 1, xs, 0}},
                        "/Size 21 /Root 1 0 R", true);
    out.push_back(raw.finish(xs));
  }
  return out;
}

const char* kTokens[] = {" obj ", "endobj", "stream\n", "endstream", " 0 R ", "<<", ">>", "[", "]", "/Type",
                         "/Page", "/Pages", "/Kids", "/Prev 0", "xref\n", "trailer", "startxref\n0\n", "-1",
                         "99999999999999999999", "/Length 1 0 R", "/Filter /FlateDecode", "(", ")", "%", "\n"};

std::string mutate(std::string s, std::mt19937_64& rng) {
  // Gives an index in [0, n), and 0 for n == 0, where the modulo would divide by zero.
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 6) {
      case 0:  // flip a byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 1:  // insert a token
        s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 2: {  // delete a span
        // The position may equal size(), which erase, insert and substr accept; one more would
        // throw. Span lengths past the end are clamped.
        size_t at = pick(s.size() + 1);
        s.erase(at, pick(64));
        break;
      }
      case 3:  // truncate
        s.resize(pick(s.size() + 1));
        break;
      case 4: {  // duplicate a span elsewhere
        size_t from = pick(s.size() + 1);
        std::string span = s.substr(from, pick(128));
        s.insert(pick(s.size() + 1), span);
        break;
      }
      case 5:  // change a digit
        // Random probing, so a string with few digits may stay unchanged. A hit alters an offset,
        // length or object number while the syntax stays intact.
        for (int tries = 0; tries < 16 && !s.empty(); ++tries) {
          size_t at = pick(s.size());
          if (s[at] >= '0' && s[at] <= '9') {
            s[at] = static_cast<char>('0' + rng() % 10);
            break;
          }
        }
        break;
    }
  }
  return s;
}

// Everything a reader does with a document, bounded.
void exercise(const std::string& bytes) {
  auto opened = PDFDocument::new_with_cache(as_view(bytes), "", 8);
  // Refusing a damaged file is a valid outcome.
  if (!opened.ok()) return;
  const PDFDocument& doc = **opened;
  for (uint32_t id : doc.get_objids()) {
    auto obj = doc.getobj_shared(id);
    if (!obj.ok()) continue;
    (void)doc.resolve(**obj);
    if (const PDFStream* s = (*obj)->stream_if()) (void)doc.decode_stream(*s);
  }
  (void)doc.find_obj_in_objstms(12345);
  size_t n = 0;
  PageIterator it = PDFPage::create_pages(doc);
  // A page that fails to load still counts towards the limit, so a damaged tree cannot keep the
  // loop going.
  while (auto p = it.next()) {
    if (p->ok()) (void)(*p)->get_contents(doc);
    if (++n > 1000) break;
  }
  const size_t count = doc.page_index().len();
  for (size_t i = 0; i < count && i < 1000; ++i) (void)doc.get_page_cached(i);
  (void)doc.page_mediaboxes();
  (void)doc.page_count();
  if (auto labels = doc.get_page_labels(); labels.ok()) labels->skip(1000);
}

TEST(Mutation, RandomDamageNeverCrashesOrHangs) {
  std::mt19937_64 rng(20261216);
  const auto base = seeds();
  for (const auto& s : base) exercise(s);
  for (int round = 0; round < 20000; ++round) {
    std::string m = mutate(base[static_cast<size_t>(round) % base.size()], rng);
    exercise(m);
  }
  SUCCEED();
}

}  // namespace
}  // namespace vostrel::test
