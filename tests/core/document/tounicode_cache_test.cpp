#include <gtest/gtest.h>

#include "doc_test_util.h"
#include "font/pdf_cid_font.h"

namespace vostrel::test {
namespace {

std::optional<std::string> text_of(const SharedUnicodeMap& map, uint32_t cid) {
  return map ? dyn_get_unichr(*map, cid) : std::nullopt;
}

TEST(ToUnicodeCache, ParsedOncePerStreamObject) {
  auto doc = open_doc(PdfBuilder::simple_page(""));
  int loads = 0;
  auto loader = [&loads](std::string text) {
    return [&loads, text]() -> std::optional<Bytes> {
      ++loads;
      return Bytes(text.begin(), text.end());
    };
  };
  const std::string cmap = "1 beginbfchar\n<0041> <0042>\nendbfchar\n";
  auto first = doc->get_or_build_tounicode({5, 0}, loader(cmap));
  ASSERT_TRUE(first);
  EXPECT_EQ(text_of(first, 0x41), "B");
  // Same object: the shared map, not loaded again, whatever the loader gives.
  EXPECT_EQ(doc->get_or_build_tounicode({5, 0}, loader("")), first);
  EXPECT_EQ(loads, 1);
  // Another generation is another object.
  auto other = doc->get_or_build_tounicode({5, 1}, loader("1 begincidchar\n<0041> 67\nendcidchar\n"));
  EXPECT_NE(other, first);
  EXPECT_EQ(text_of(other, 0x41), "C");
  EXPECT_EQ(loads, 2);
  // A stream that maps nothing, or fails to load, gives null, also cached.
  EXPECT_EQ(doc->get_or_build_tounicode({6, 0}, loader("junk")), nullptr);
  EXPECT_EQ(doc->get_or_build_tounicode({6, 0}, loader(cmap)), nullptr);
  EXPECT_EQ(doc->get_or_build_tounicode({7, 0}, [] { return std::optional<Bytes>(); }), nullptr);
  EXPECT_EQ(loads, 3);
}

}  // namespace
}  // namespace vostrel::test
