// The handlers against files encrypted by qpdf: the right passwords
// authenticate, a wrong one is refused, and every string and stream decrypts
// to what `qpdf --decrypt` writes.
#include <gtest/gtest.h>

#include "document/security/pdf_security_handler.h"
#include "qpdf_files.h"

namespace vostrel {
namespace {

using test::QpdfScheme;
using test::RawFile;

// Checks decryption by walking two object trees side by side: the encrypted file as stored and the
// twin that qpdf decrypted. The recursive walk sends strings and stream data through the handler
// and collects differences with their paths, so one run reports them all. The parameterised tests
// build both files for each scheme, read them raw, create a handler from the encryption
// dictionary, document ID and a password, and then compare the files. Nested values keep the
// number of their enclosing top-level object, because that is the number the handler is given for
// decryption.
void compare(const PDFSecurityHandler& h, uint32_t objid, const PDFObject& enc,
             const PDFObject& clear, const std::string& path, std::vector<std::string>& diffs) {
  // The branches below dereference the clear object's accessors untested, which holds only because
  // both types are equal from here on.
  if (enc.type() != clear.type()) {
    diffs.push_back(path + ": type " + enc.type_name() + " vs " + clear.type_name());
    return;
  }
  if (const Bytes* s = enc.string_if()) {
    // Generation 0 fits every object here, since RawFile accepts only "N 0 obj" headers.
    if (h.decrypt_string(objid, 0, *s) != *clear.string_if()) diffs.push_back(path + ": string");
  } else if (const PDFArray* a = enc.array_if()) {
    const PDFArray& b = *clear.array_if();
    if (a->size() != b.size()) return diffs.push_back(path + ": array size");
    for (size_t k = 0; k < a->size(); ++k)
      compare(h, objid, (*a)[k], b[k], path + "[" + std::to_string(k) + "]", diffs);
  } else if (const PDFDict* d = enc.dict_if()) {
    const PDFDict& c = *clear.dict_if();
    // Equal sizes plus every clear key being found in the encrypted dictionary mean that both have
    // the same keys.
    if (d->size() != c.size()) return diffs.push_back(path + ": dict size");
    for (const auto& [key, value] : c) {
      const PDFObject* e = dict_get(*d, key);
      if (!e) diffs.push_back(path + "/" + key + ": missing");
      else compare(h, objid, *e, value, path + "/" + key, diffs);
    }
  } else if (const PDFStream* s = enc.stream_if()) {
    const PDFStream& c = *clear.stream_if();
    // Under AES the 27-byte metadata stream is padded to 32 bytes and gains a 16-byte IV, so its
    // /Length becomes 48.
    for (const auto& [key, value] : c.attrs) {
      if (key == "Length") continue;  // AES adds an IV and padding
      const PDFObject* e = dict_get(s->attrs, key);
      if (!e) diffs.push_back(path + "/" + key + ": missing");
      else compare(h, objid, *e, value, path + "/" + key, diffs);
    }
    // The attributes go along because the cleartext-metadata schemes leave one stream unencrypted,
    // and its /Type /Metadata entry is what tells it apart.
    if (h.decrypt_stream(objid, 0, s->rawdata.span(), s->attrs) != c.rawdata.to_vector())
      diffs.push_back(path + ": stream data");
  } else if (!(enc == clear)) {
    diffs.push_back(path + ": value");
  }
}

// Every object of the decrypted twin matches the handler's decryption.
void expect_matches_qpdf_decrypt(const PDFSecurityHandler& h, const RawFile& enc,
                                 const RawFile& clear, uint32_t encrypt_objid) {
  // With no objects the loop would find no differences and the check would pass without comparing
  // anything.
  ASSERT_FALSE(clear.objects.empty());
  std::vector<std::string> diffs;
  for (const auto& [num, obj] : clear.objects) {
    auto it = enc.objects.find(num);
    // The walk follows the clear file's numbers, so the encryption dictionary, which exists only
    // in the encrypted file, is never decrypted; a clear object bearing its number counts as a
    // mismatch.
    if (it == enc.objects.end() || num == encrypt_objid) {
      diffs.push_back("object " + std::to_string(num) + " missing");
      continue;
    }
    compare(h, num, it->second, obj, "obj " + std::to_string(num), diffs);
  }
  EXPECT_TRUE(diffs.empty()) << ::testing::PrintToString(diffs);
}

class QpdfHandlerTest : public ::testing::TestWithParam<QpdfScheme> {};

TEST_P(QpdfHandlerTest, UserOwnerAndWrongPasswords) {
  const QpdfScheme& scheme = GetParam();
  const std::string path = test::qpdf_encrypt(std::string(scheme.name) + "_uo", scheme,
                                              "user-pw", "owner-pw");
  ASSERT_FALSE(path.empty()) << "qpdf failed for " << scheme.name;
  const std::string clear_path = test::qpdf_decrypt(path, "user-pw");
  ASSERT_FALSE(clear_path.empty());
  const RawFile enc = RawFile::read(test::read_file(path));
  const RawFile clear = RawFile::read(test::read_file(clear_path));
  // Shows that the twin really is plain text before it serves as the reference; the search works
  // because the qpdf options leave streams uncompressed.
  ASSERT_NE(test::read_file(clear_path).find("(Hello secret)"), std::string::npos);
  uint32_t encrypt_objid = 0;
  // The returned pointer refers into enc, which must therefore outlive it.
  const PDFDict* encrypt = enc.encrypt_dict(&encrypt_objid);
  ASSERT_NE(encrypt, nullptr);
  EXPECT_EQ(*dict_get(*encrypt, "V")->int_if(), scheme.v);
  EXPECT_EQ(*dict_get(*encrypt, "R")->int_if(), scheme.r);

  for (const char* password : {"user-pw", "owner-pw"}) {
    SCOPED_TRACE(password);
    auto handler = create_security_handler(*encrypt, enc.doc_id(), password);
    ASSERT_TRUE(handler.ok()) << handler.error();
    ASSERT_NE(*handler, nullptr);
    expect_matches_qpdf_decrypt(**handler, enc, clear, encrypt_objid);
  }
  // The empty string must fail because this file has a user password, and the trailing space shows
  // that passwords are not trimmed.
  for (const char* wrong : {"", "nope", "user-pw "}) {
    auto handler = create_security_handler(*encrypt, enc.doc_id(), wrong);
    ASSERT_FALSE(handler.ok()) << wrong;
    EXPECT_EQ(handler.error().kind(), PdfError::Kind::EncryptionError);
    EXPECT_EQ(handler.error().text(), "Incorrect password");
  }
}

TEST_P(QpdfHandlerTest, EmptyUserPassword) {
  const QpdfScheme& scheme = GetParam();
  const std::string path =
      test::qpdf_encrypt(std::string(scheme.name) + "_empty", scheme, "", "owner-pw");
  ASSERT_FALSE(path.empty());
  const std::string clear_path = test::qpdf_decrypt(path, "");
  ASSERT_FALSE(clear_path.empty());
  const RawFile enc = RawFile::read(test::read_file(path));
  const RawFile clear = RawFile::read(test::read_file(clear_path));
  uint32_t encrypt_objid = 0;
  const PDFDict* encrypt = enc.encrypt_dict(&encrypt_objid);
  ASSERT_NE(encrypt, nullptr);
  for (const char* password : {"", "owner-pw"}) {
    auto handler = create_security_handler(*encrypt, enc.doc_id(), password);
    ASSERT_TRUE(handler.ok()) << password << ": " << handler.error();
    expect_matches_qpdf_decrypt(**handler, enc, clear, encrypt_objid);
  }
  // This password opens the files of the test above, but here the user password is empty.
  auto wrong = create_security_handler(*encrypt, enc.doc_id(), "user-pw");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().text(), "Incorrect password");
}

// The scheme name becomes the test name's suffix, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Schemes, QpdfHandlerTest, ::testing::ValuesIn(test::kQpdfSchemes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QpdfHandler, NonAsciiPasswordsOfRevision6) {
  // NFKC-stable text: SASLprep leaves it as it is, so qpdf's bytes match ours.
  const std::string user = "p\u00E4ssw\u00F6rd", owner = "\u00DCberzeugung";
  // Index 7 is the "r6" entry, so reordering the scheme table would change what this test covers.
  const std::string path = test::qpdf_encrypt("r6_utf8", test::kQpdfSchemes[7], user, owner);
  ASSERT_FALSE(path.empty());
  const RawFile enc = RawFile::read(test::read_file(path));
  const PDFDict* encrypt = enc.encrypt_dict();
  ASSERT_NE(encrypt, nullptr);
  for (const std::string& pw : {user, owner})
    EXPECT_TRUE(create_security_handler(*encrypt, enc.doc_id(), pw).ok()) << pw;
  EXPECT_FALSE(create_security_handler(*encrypt, enc.doc_id(), "passwort").ok());
}

}  // namespace
}  // namespace vostrel
