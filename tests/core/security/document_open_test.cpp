// Encrypted files made by qpdf, opened as documents: the right passwords
// open them, a wrong one is refused, and every object reachable from the
// trailer, with its stream data, equals that of `qpdf --decrypt`.
#include <gtest/gtest.h>

#include <set>

#include "document/pdf_document.h"
#include "qpdf_files.h"

namespace vostrel {
namespace {

using test::QpdfScheme;

// qpdf's own layout for these files: compressed streams, object streams and
// a cross-reference stream, so decryption meets every reading path.
std::string encrypt_packed(const std::string& tag, const QpdfScheme& scheme,
                           const std::string& user, const std::string& owner) {
  const std::string clear = test::tmp_path("doc_clear.pdf");
  test::PdfBuilder::write_file(clear, test::clear_document());
  const std::string out = test::tmp_path("doc_" + tag + ".pdf");
  const std::string cmd = "qpdf --static-id --object-streams=generate --allow-weak-crypto --encrypt " +
                          test::shell_quote(user) + " " + test::shell_quote(owner) + " " +
                          scheme.bits_and_options + " -- " + test::shell_quote(clear) + " " +
                          test::shell_quote(out);
  return test::run(cmd) == 0 ? out : std::string();
}

std::string decrypt_packed(const std::string& encrypted, const std::string& password) {
  const std::string out = encrypted + ".clear.pdf";
  const std::string cmd = "qpdf --static-id --object-streams=generate --decrypt --password=" +
                          test::shell_quote(password) + " " + test::shell_quote(encrypted) + " " +
                          test::shell_quote(out);
  return test::run(cmd) == 0 ? out : std::string();
}

// Walks two documents side by side from matching objects, following
// references (object numbers may differ), comparing values and decoded
// stream data.
class Comparer {
 public:
  Comparer(const PDFDocument& a, const PDFDocument& b) : a_(a), b_(b) {}

  void compare(const PDFObject& x, const PDFObject& y, const std::string& path) {
    if (x.ref_if() || y.ref_if()) {
      if (x.ref_if() && y.ref_if() && !seen_.insert({x.ref_if()->objid, y.ref_if()->objid}).second)
        return;
      auto rx = a_.resolve_shared(x);
      auto ry = b_.resolve_shared(y);
      if (!rx.ok() || !ry.ok()) return diffs.push_back(path + ": unresolved");
      return compare(**rx, **ry, path);
    }
    if (x.type() != y.type()) return diffs.push_back(path + ": type");
    if (const PDFArray* ax = x.array_if()) {
      const PDFArray& ay = *y.array_if();
      if (ax->size() != ay.size()) return diffs.push_back(path + ": size");
      for (size_t k = 0; k < ax->size(); ++k) compare((*ax)[k], ay[k], path + "[" + std::to_string(k) + "]");
    } else if (const PDFDict* dx = x.dict_if()) {
      compare_dicts(*dx, *y.dict_if(), path, false);
    } else if (const PDFStream* sx = x.stream_if()) {
      const PDFStream& sy = *y.stream_if();
      compare_dicts(sx->attrs, sy.attrs, path, true);
      auto dx2 = a_.decode_stream(*sx);
      auto dy2 = b_.decode_stream(sy);
      if (!dx2.ok() || !dy2.ok() || *dx2 != *dy2) diffs.push_back(path + ": stream data");
      ++streams;
    } else {
      if (!(x == y)) diffs.push_back(path + ": value");
      if (x.string_if()) ++strings;
    }
  }

  std::vector<std::string> diffs;
  int strings = 0;
  int streams = 0;

 private:
  void compare_dicts(const PDFDict& x, const PDFDict& y, const std::string& path, bool stream) {
    for (const auto& [key, value] : y) {
      if (stream && key == "Length") continue;  // AES adds an IV and padding
      if (key == "Parent") continue;            // reached from above already
      const PDFObject* other = dict_get(x, key);
      if (!other) diffs.push_back(path + "/" + key + ": missing");
      else compare(*other, value, path + "/" + key);
    }
  }

  const PDFDocument& a_;
  const PDFDocument& b_;
  std::set<std::pair<uint32_t, uint32_t>> seen_;
};

void expect_same_content(const PDFDocument& enc, const PDFDocument& clear) {
  EXPECT_TRUE(enc.is_encrypted());
  EXPECT_FALSE(clear.is_encrypted());
  Comparer c(enc, clear);
  c.compare(PDFObject::make_dict(enc.catalog()), PDFObject::make_dict(clear.catalog()), "Root");
  ASSERT_EQ(enc.info().size(), clear.info().size());
  for (size_t k = 0; k < enc.info().size(); ++k)
    c.compare(PDFObject::make_dict(enc.info()[k]), PDFObject::make_dict(clear.info()[k]), "Info");
  EXPECT_TRUE(c.diffs.empty()) << ::testing::PrintToString(c.diffs);
  EXPECT_GE(c.strings, 5);  // the info strings and the page's /Note array
  EXPECT_GE(c.streams, 2);  // content and metadata
}

void expect_incorrect_password(const std::string& path, const std::string& password) {
  auto doc = PDFDocument::open_file(path, password);
  ASSERT_FALSE(doc.ok()) << password;
  EXPECT_EQ(doc.error().kind(), PdfError::Kind::EncryptionError);
  EXPECT_EQ(doc.error().text(), "Incorrect password");
}

class DocumentOpenTest : public ::testing::TestWithParam<QpdfScheme> {};

TEST_P(DocumentOpenTest, UserAndOwnerPasswords) {
  const QpdfScheme& scheme = GetParam();
  const std::string path = encrypt_packed(std::string(scheme.name) + "_uo", scheme, "user-pw", "owner-pw");
  ASSERT_FALSE(path.empty());
  const std::string clear_path = decrypt_packed(path, "owner-pw");
  ASSERT_FALSE(clear_path.empty());
  auto clear = PDFDocument::open_file(clear_path, "");
  ASSERT_TRUE(clear.ok()) << clear.error();
  for (const char* password : {"user-pw", "owner-pw"}) {
    SCOPED_TRACE(password);
    auto doc = PDFDocument::open_file(path, password);
    ASSERT_TRUE(doc.ok()) << doc.error();
    expect_same_content(**doc, **clear);
  }
  expect_incorrect_password(path, "");
  expect_incorrect_password(path, "wrong");
}

TEST_P(DocumentOpenTest, EmptyUserPassword) {
  const QpdfScheme& scheme = GetParam();
  const std::string path = encrypt_packed(std::string(scheme.name) + "_empty", scheme, "", "owner-pw");
  ASSERT_FALSE(path.empty());
  const std::string clear_path = decrypt_packed(path, "");
  ASSERT_FALSE(clear_path.empty());
  auto clear = PDFDocument::open_file(clear_path, "");
  ASSERT_TRUE(clear.ok()) << clear.error();
  for (const char* password : {"", "owner-pw"}) {
    SCOPED_TRACE(password);
    auto doc = PDFDocument::open_file(path, password);
    ASSERT_TRUE(doc.ok()) << doc.error();
    expect_same_content(**doc, **clear);
  }
  expect_incorrect_password(path, "wrong");
}

INSTANTIATE_TEST_SUITE_P(Schemes, DocumentOpenTest, ::testing::ValuesIn(test::kQpdfSchemes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vostrel
