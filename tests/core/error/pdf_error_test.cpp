/*
 * Checks the display text of PdfError values and how Result carries an error through VOSTREL_TRY.
 * A table pairs errors with their exact texts, and the system error case builds its expected text
 * from the platform's own message. half and quarter form a chain in which a failure at either step
 * must reach the caller unchanged.
 */
#include "error/pdf_error.h"

#include <gtest/gtest.h>

#include "error/result.h"

namespace vostrel {
namespace {

struct Case {
  PdfError error;
  const char* text;
};

TEST(PdfError, DisplayTexts) {
  const Case cases[] = {
      {PdfError::token_error(17, "invalid number"), "invalid token at position 17: invalid number"},
      {PdfError::unexpected_eof(), "unexpected end of input"},
      {PdfError::unknown_glyph("foo"), "unknown glyph name: foo"},
      {PdfError::invalid_unicode(57343), "invalid unicode codepoint: 0xdfff"},
      {PdfError::invalid_unicode(55296), "invalid unicode codepoint: 0xd800"},
      {PdfError::invalid_unicode(0), "invalid unicode codepoint: 0x0"},
      {PdfError::type_error("int", "real"), "type error: expected int, got real"},
      {PdfError::key_error("Root"), "key not found: Root"},
      {PdfError::object_not_found(12), "PDF object not found: 12"},
      {PdfError::no_valid_xref(), "no valid xref table found"},
      {PdfError::syntax_error("bad"), "PDF syntax error: bad"},
      {PdfError::no_page_labels(), "document has no page labels"},
      {PdfError::not_initialized(), "PDF document not initialized"},
      {PdfError::decode_error("x"), "decode error: x"},
      {PdfError::invalid_argument("y"), "invalid argument: y"},
      {PdfError::saslprep_error("prohibited"), "SASLprep: prohibited"},
      {PdfError::cmap_not_found("UniJIS-UCS2-H"), "CMap not found: UniJIS-UCS2-H"},
      {PdfError::destination_not_found("d1"), "named destination not found: d1"},
      {PdfError::encryption_error("e"), "encryption error: e"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(PdfError, IoUsesSystemText) {
  auto code = std::make_error_code(std::errc::no_such_file_or_directory);
  // The message wording differs between platforms, so it is taken from the code itself; the number
  // 2 is the value of ENOENT.
  EXPECT_EQ(PdfError::io(code).to_string(), "io error: " + code.message() + " (os error 2)");
}

Result<int> half(int v) {
  // Any non-zero remainder counts, so negative odd numbers fail too: -3 % 2 is -1.
  if (v % 2) return PdfError::invalid_argument("odd");
  return v / 2;
}

Result<int> quarter(int v) {
  int h = VOSTREL_TRY(half(v));
  // For 6 the first step gives 3 and this second one fails on it; for 8 the steps give 4 and then
  // 2.
  return VOSTREL_TRY(half(h));
}

TEST(Result, PropagatesFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  auto r = quarter(6);
  // This has to stop the test on failure, since the next line reads an error that a successful
  // result does not hold.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "invalid argument: odd");
}

}  // namespace
}  // namespace vostrel
