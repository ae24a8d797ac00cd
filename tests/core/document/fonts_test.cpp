#include <gtest/gtest.h>

#include "doc_test_util.h"

namespace vostrel::test {
namespace {

TEST(FontEncodingCache, BuiltOncePerObjectNumber) {
  auto doc = open_doc(PdfBuilder::simple_page(""));
  auto win = doc->get_or_build_font_encoding(7, PDFObject::make_name("WinAnsiEncoding"));
  ASSERT_TRUE(win);
  // The second call returns the cached map even for a different object.
  EXPECT_EQ(doc->get_or_build_font_encoding(7, PDFObject::make_name("MacRomanEncoding")), win);
  // Numbers, arrays and streams give nothing and are not cached.
  EXPECT_EQ(doc->get_or_build_font_encoding(8, PDFObject::make_int(3)), nullptr);
  EXPECT_EQ(doc->get_or_build_font_encoding(8, PDFObject::make_array({})), nullptr);
  auto later = doc->get_or_build_font_encoding(8, PDFObject::make_name("StandardEncoding"));
  EXPECT_TRUE(later);
  // A dictionary with Differences; a referenced BaseEncoding falls back to Standard.
  PDFDict d{{"BaseEncoding", PDFObject::make_ref(3, 0)},
            {"Differences", PDFObject::make_array({PDFObject::make_int(65), PDFObject::make_name("B")})}};
  auto diff = doc->get_or_build_font_encoding(9, PDFObject::make_dict(d));
  ASSERT_TRUE(diff);
  ASSERT_TRUE(diff->get(65));
  EXPECT_EQ(*diff->get(65), "B");
}

}  // namespace
}  // namespace vostrel::test
