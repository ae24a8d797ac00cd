// Layout pages of a whole document: as a list, as a stream from PDF bytes,
// and laid out with every image written as a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "api/high_level.h"
#include "api_test_docs.h"
#include "image/image_writer.h"
#include "support/image_files.h"

namespace vostrel {
namespace {

using test::multi_page_pdf;
using test::open_pdf;
using namespace std::string_literals;

ByteView view(const std::string& s) { return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

std::string error_of(const Result<PageStream>& r) { return r.ok() ? "no error" : r.error().to_string(); }

TEST(ExtractPagesStream, ChecksTheHeaderBeforeOpening) {
  const std::string invalid = PdfError::syntax_error("Invalid PDF header").to_string();
  EXPECT_EQ(error_of(high_level::extract_pages_stream(view("%PDF-1."), std::nullopt)), invalid);
  EXPECT_EQ(error_of(high_level::extract_pages_stream(view(""), std::nullopt)), invalid);
  EXPECT_EQ(error_of(high_level::extract_pages_stream(view("%PDX-1.7 and more"), std::nullopt)), invalid);
  // Eight bytes pass the check; opening them fails.
  const std::string eight = error_of(high_level::extract_pages_stream(view("%PDF-1.7"), std::nullopt));
  EXPECT_NE(eight, invalid);
  EXPECT_NE(eight, "no error");
  // A leading blank line fails the check, even where opening would cope.
  const std::string pdf = multi_page_pdf(2);
  EXPECT_EQ(error_of(high_level::extract_pages_stream(view("\n" + pdf), std::nullopt)), invalid);
  auto doc = open_pdf("\n" + pdf);
  ASSERT_TRUE(doc);
  auto pages = high_level::extract_pages_with_document(*doc, ExtractOptions::make_default());
  ASSERT_FALSE(pages.ok());
  EXPECT_EQ(pages.error().to_string(), invalid);

  auto s = high_level::extract_pages_stream(view(pdf), std::nullopt);
  ASSERT_TRUE(s.ok()) << s.error().to_string();
  EXPECT_EQ(s->order(), (std::vector<size_t>{0, 1}));
  EXPECT_EQ((*s->next())->pageid, 1);
}

TEST(ExtractPagesWithDocument, PagesInOrderNumberedByIndex) {
  auto doc = open_pdf(multi_page_pdf(4));
  ASSERT_TRUE(doc);
  auto all = high_level::extract_pages_with_document(*doc, ExtractOptions::make_default());
  ASSERT_TRUE(all.ok()) << all.error().to_string();
  ASSERT_EQ(all->size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ((*all)[i].pageid, static_cast<int32_t>(i + 1));

  ExtractOptions second;
  second.page_numbers = std::vector<size_t>{1};
  auto one = high_level::extract_pages_with_document(*doc, second);
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].pageid, 2);

  auto broken = open_pdf(multi_page_pdf(4, {2}));
  ASSERT_TRUE(broken);
  auto failed = high_level::extract_pages_with_document(*broken, ExtractOptions::make_default());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "MediaBox missing");
}

// Pages share font objects under other resource names: one font has no name
// of its own (so each page names it after its resource name), one has a
// ToUnicode map and widths. Fonts built by earlier pages of the stream give
// the same pages as fonts built for each page alone.
TEST(ExtractPagesWithDocument, FontsSharedAcrossPagesGiveTheSamePages) {
  test::PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(3, "<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding >>");  // no BaseFont
  b.set(4, test::PdfBuilder::stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                        "1 begincodespacerange <00> <FF> endcodespacerange "
                                        "2 beginbfchar <41> <00E9> <42> <263A> endbfchar "
                                        "endcmap CMapName currentdict /CMap defineresource pop end end"));
  b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 65 /LastChar 67 "
           "/Widths [400 900 250] /ToUnicode 4 0 R >>");
  const char* names[][2] = {{"F1", "T1"}, {"G7", "T1"}, {"F1", "U"}, {"Other", "T1"}, {"G7", "U"}};
  std::string kids;
  int num = 10;
  for (const auto& [plain, times] : names) {
    const std::string content = std::string("BT /") + plain + " 11 Tf 72 700 Td (Plain words here) Tj ET " +
                                "BT /" + times + " 14 Tf 72 650 Td (ABCAB CBA) Tj ET";
    b.set(num, test::PdfBuilder::stream("", content));
    b.set(num + 1, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(num) +
                       " 0 R /Resources << /Font << /" + plain + " 3 0 R /" + times + " 5 0 R >> >> >>");
    kids += std::to_string(num + 1) + " 0 R ";
    num += 2;
  }
  b.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count 5 >>");
  auto doc = open_pdf(b.build());
  ASSERT_TRUE(doc);

  ExtractOptions shared = ExtractOptions::make_default();
  ExtractOptions alone = shared;
  alone.caching = false;
  auto with_sharing = high_level::extract_pages_with_document(*doc, shared);
  auto without = high_level::extract_pages_with_document(*doc, alone);
  ASSERT_TRUE(with_sharing.ok()) << with_sharing.error().to_string();
  ASSERT_TRUE(without.ok());
  ASSERT_EQ(with_sharing->size(), 5u);
  ASSERT_EQ(without->size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE((*with_sharing)[i] == (*without)[i]) << i;
  // The nameless font is named after the resource name of each page.
  const auto fonts_of = [](const LTPage& p) {
    std::set<std::string> out;
    for (const LTItem& item : p.container.items) {
      const auto* box = std::get_if<TextBoxType>(&item);
      if (!box) continue;
      for (const auto& line : std::get<LTTextBoxHorizontal>(*box).lines) {
        for (const TextLineElement& e : line.elements) {
          if (const auto* c = std::get_if<Owned<LTChar>>(&e)) out.insert(std::string(std::string_view((*c)->fontname())));
        }
      }
    }
    return out;
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(fonts_of((*with_sharing)[i]), (std::set<std::string>{names[i][0], "Times-Roman"})) << i;
  }
}

// A grey 2 x 2 image, stored as it is.
test::TestImage grey_image(char shade) {
  return {"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", std::string(4, shade)};
}

// Page 0 shows two images, page 1 one, page 2 is broken, page 3 shows one.
std::string image_doc() {
  return test::image_pages_pdf({{grey_image('a'), grey_image('b')}, {grey_image('c')}, {grey_image('d')}, {grey_image('e')}},
                               {2});
}

TEST(ExtractPagesWithImages, WritesEveryImageInPageOrder) {
  auto doc = open_pdf(image_doc());
  ASSERT_TRUE(doc);
  const std::string base = test::fresh_dir("pages_images");
  const std::string out = base + "/one/two";  // neither level exists yet
  ExtractOptions first_two;
  first_two.page_numbers = std::vector<size_t>{0, 1};
  auto pages = high_level::extract_pages_with_images_with_document(*doc, first_two, out);
  ASSERT_TRUE(pages.ok()) << pages.error().to_string();
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ((*pages)[1].pageid, 2);
  // One counter across pages: page 1's image is the third file.
  EXPECT_EQ(test::files_in(out), (std::set<std::string>{"Im1_1.bmp", "Im2_2.bmp", "Im1_3.bmp"}));
  const std::string bmp = test::read_text_file(out + "/Im1_3.bmp");
  EXPECT_EQ(bmp.substr(bmp.size() - 8), "cc\0\0cc\0\0"s);

  const std::string capped = base + "/capped";
  ExtractOptions one_page;
  one_page.maxpages = 1;
  ASSERT_TRUE(high_level::extract_pages_with_images_with_document(*doc, one_page, capped).ok());
  EXPECT_EQ(test::files_in(capped), (std::set<std::string>{"Im1_1.bmp", "Im2_2.bmp"}));
}

TEST(ExtractPagesWithImages, FailuresKeepWhatWasWritten) {
  auto doc = open_pdf(image_doc());
  ASSERT_TRUE(doc);
  const std::string base = test::fresh_dir("pages_images_fail");
  // Page 2 cannot be fetched: the call fails after pages 0 and 1 wrote theirs.
  auto failed = high_level::extract_pages_with_images_with_document(*doc, ExtractOptions::make_default(), base + "/out");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "MediaBox missing");
  EXPECT_EQ(test::files_in(base + "/out").size(), 3u);

  // A path naming a file cannot become the output directory.
  test::write_text_file(base + "/file", "x");
  auto io = high_level::extract_pages_with_images_with_document(*doc, ExtractOptions::make_default(), base + "/file");
  ASSERT_FALSE(io.ok());
  EXPECT_EQ(io.error().kind(), PdfError::Kind::Io);

  // With a writer of the caller's, numbering goes on from where it stands.
  auto writer = ImageWriter::create(base + "/shared");
  ASSERT_TRUE(writer.ok());
  ExtractOptions last;
  last.page_numbers = std::vector<size_t>{3};
  ASSERT_TRUE(high_level::extract_pages_with_images_with_writer(*doc, last, *writer).ok());
  ASSERT_TRUE(high_level::extract_pages_with_images_with_writer(*doc, last, *writer).ok());
  EXPECT_EQ(test::files_in(base + "/shared"), (std::set<std::string>{"Im1_1.bmp", "Im1_2.bmp"}));
}

}  // namespace
}  // namespace vostrel
