// Handler selection, the /Encrypt readers and the handlers' rules, on
// dictionaries made here (values computed with our own derivation where the
// qpdf files cannot reach a case).
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <thread>

#include "document/security/aes.h"
#include "document/security/arcfour.h"
#include "document/security/digest.h"
#include "document/security/pdf_security_handler.h"
#include "document/security/pdf_standard_security_handler_v2.h"
#include "document/security/pdf_standard_security_handler_v4.h"
#include "document/security/pdf_standard_security_handler_v5.h"
#include "document/security/standard_key_derivation.h"
#include "hex.h"
#include "parser/pdf_parser.h"
#include "qpdf_files.h"

namespace vostrel {
namespace {

using test::bytes_of;
using test::tohex;
using test::unhex;

PDFDict parse_dict(const std::string& text) {
  auto obj = PDFParser::from_bytes(text).parse_object();
  EXPECT_TRUE(obj.ok() && obj->dict_if()) << text;
  return obj.ok() && obj->dict_if() ? *obj->dict_if() : PDFDict{};
}

std::string hexstr(ByteView b) { return "<" + tohex(b) + ">"; }

const Bytes kO = unhex("00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210");
const Bytes kDocId = bytes_of("0123456789abcdef");

// /U for `password` under revision r with key length n, as our derivation gives.
Bytes make_u(int64_t r, size_t n, uint32_t p, ByteView password, bool encrypt_metadata = true) {
  StandardKeyDerivation d(r, n, kO, {}, p, kDocId, encrypt_metadata);
  return d.compute_u_value(d.compute_encryption_key(password).view());
}

// An /Encrypt dictionary with the user password "pw".
std::string rc4_dict(int v, int r, size_t n, const std::string& extra = "", int64_t p = -4) {
  const Bytes u = make_u(r, n, static_cast<uint32_t>(p), bytes_of("pw"));
  return "<< /Filter /Standard /V " + std::to_string(v) + " /R " + std::to_string(r) + " /O " +
         hexstr(kO) + " /U " + hexstr(u) + " /P " + std::to_string(p) + " " + extra + " >>";
}

void expect_error(const PdfError& e, PdfError::Kind kind, const std::string& text) {
  EXPECT_EQ(e.kind(), kind) << e;
  EXPECT_EQ(e.text(), text);
}

TEST(HandlerSelection, EmptyDictionaryMeansNoHandler) {
  auto h = create_security_handler(PDFDict{}, {}, "");
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*h, nullptr);
}

TEST(HandlerSelection, UnsupportedAndMalformedPairs) {
  struct Case {
    const char* dict;
    PdfError::Kind kind;
    const char* text;
  };
  const Case cases[] = {
      {"<< /R 2 >>", PdfError::Kind::EncryptionError, "Unsupported encryption: V=0, R=2"},
      {"<< /V 2 /R 2 >>", PdfError::Kind::EncryptionError, "Unsupported encryption: V=2, R=2"},
      {"<< /V 1 /R 3 >>", PdfError::Kind::EncryptionError, "Unsupported encryption: V=1, R=3"},
      {"<< /V 4 /R 3 >>", PdfError::Kind::EncryptionError, "Unsupported encryption: V=4, R=3"},
      {"<< /V 3 /R 3 >>", PdfError::Kind::EncryptionError, "Unsupported encryption: V=3, R=3"},
      {"<< /V 5 /R 4 >>", PdfError::Kind::EncryptionError, "Unsupported encryption: V=5, R=4"},
      {"<< /V -1 /R 2 >>", PdfError::Kind::EncryptionError, "Unsupported encryption: V=-1, R=2"},
      {"<< /V 9 0 R /R 3 >>", PdfError::Kind::EncryptionError, "Unsupported encryption: V=0, R=3"},
      {"<< /V 2 >>", PdfError::Kind::EncryptionError, "Missing R in /Encrypt"},
      {"<< /Filter /Standard >>", PdfError::Kind::EncryptionError, "Missing R in /Encrypt"},
  };
  for (const Case& c : cases) {
    auto h = create_security_handler(parse_dict(c.dict), {}, "");
    ASSERT_FALSE(h.ok()) << c.dict;
    expect_error(h.error(), c.kind, c.text);
  }
  auto real_r = create_security_handler(parse_dict("<< /V 2 /R 3.0 >>"), {}, "");
  ASSERT_FALSE(real_r.ok());
  EXPECT_EQ(real_r.error().kind(), PdfError::Kind::TypeError);
  EXPECT_STREQ(real_r.error().expected(), "int");
  EXPECT_STREQ(real_r.error().got(), "real");
  auto ref_r = create_security_handler(parse_dict("<< /V 2 /R 5 0 R >>"), {}, "");
  ASSERT_FALSE(ref_r.ok());
  EXPECT_STREQ(ref_r.error().got(), "ref");
}

TEST(HandlerSelection, ReadersOfRequiredEntries) {
  struct Case {
    std::string dict;
    PdfError::Kind kind;
    std::string text_or_got;  // message, or the found type name of a TypeError
  };
  const std::string u = hexstr(Bytes(32, 1)), o = hexstr(kO);
  const Case cases[] = {
      {"<< /V 2 /R 3 /U " + u + " /P -4 >>", PdfError::Kind::EncryptionError, "Missing O in /Encrypt"},
      {"<< /V 2 /R 3 /O " + o + " /P -4 >>", PdfError::Kind::EncryptionError, "Missing U in /Encrypt"},
      {"<< /V 2 /R 3 /O " + o + " /U " + u + " >>", PdfError::Kind::EncryptionError,
       "Missing P in /Encrypt"},
      {"<< /V 2 /R 3 /O 7 0 R /U " + u + " /P -4 >>", PdfError::Kind::TypeError, "ref"},
      {"<< /V 2 /R 3 /O " + o + " /U /Name /P -4 >>", PdfError::Kind::TypeError, "name"},
      {"<< /V 2 /R 3 /O " + o + " /U " + u + " /P -4.0 >>", PdfError::Kind::TypeError, "real"},
      {"<< /V 4 /R 4 /U " + u + " /P -4 >>", PdfError::Kind::EncryptionError, "Missing O in /Encrypt"},
      {"<< /V 5 /R 6 /O " + o + " /U " + u + " /UE " + u + " >>", PdfError::Kind::EncryptionError,
       "Missing OE in /Encrypt"},
      {"<< /V 5 /R 6 /O " + o + " /U " + u + " /OE " + u + " >>", PdfError::Kind::EncryptionError,
       "Missing UE in /Encrypt"},
  };
  for (const Case& c : cases) {
    auto h = create_security_handler(parse_dict(c.dict), {}, "");
    ASSERT_FALSE(h.ok()) << c.dict;
    EXPECT_EQ(h.error().kind(), c.kind) << c.dict;
    if (c.kind == PdfError::Kind::TypeError)
      EXPECT_EQ(h.error().got(), c.text_or_got) << c.dict;
    else
      EXPECT_EQ(h.error().text(), c.text_or_got) << c.dict;
  }
}

TEST(HandlerSelection, FilterIsNotReadAndHandlersMatchThePair) {
  auto h = create_security_handler(parse_dict(rc4_dict(2, 3, 5, "/Filter /SomeoneElse")), {kDocId},
                                   "pw");
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_NE(dynamic_cast<const PDFStandardSecurityHandlerV2*>(h->get()), nullptr);
  // Handlers called directly refuse revisions the selection never passes.
  auto v2 = PDFStandardSecurityHandlerV2::create(parse_dict(rc4_dict(2, 4, 16)), {kDocId}, "pw");
  ASSERT_FALSE(v2.ok());
  EXPECT_EQ(v2.error().text(), "Unsupported revision: R=4");
  auto v4 = PDFStandardSecurityHandlerV4::create(parse_dict(rc4_dict(4, 3, 16)), {kDocId}, "pw");
  ASSERT_FALSE(v4.ok());
  EXPECT_EQ(v4.error().text(), "V4 handler requires R=4, got R=3");
  auto v5 = PDFStandardSecurityHandlerV5::create(parse_dict("<< /R 4 >>"), {}, "");
  ASSERT_FALSE(v5.ok());
  EXPECT_EQ(v5.error().text(), "V5 handler requires R=5 or R=6, got R=4");
}

TEST(RevisionTwoAndThree, KeyLengthFromLength) {
  struct Case {
    int v, r;
    std::string length;  // the /Length entry text, or empty
    size_t key_bytes;
  };
  const Case cases[] = {
      {1, 2, "/Length 128", 5}, {2, 3, "", 5},           {2, 3, "/Length 41", 5},
      {2, 3, "/Length 256", 16}, {2, 3, "/Length 40.0", 5}, {2, 3, "/Length 128", 16},
      {2, 3, "/Length 8", 1},  // below the standard's 40 bits: a 1-byte key still works
  };
  for (const Case& c : cases) {
    auto h = PDFStandardSecurityHandlerV2::create(parse_dict(rc4_dict(c.v, c.r, c.key_bytes, c.length)),
                                                  {kDocId}, "pw");
    ASSERT_TRUE(h.ok()) << c.length << ": " << h.error();
    EXPECT_EQ((*h)->file_key().size(), c.key_bytes) << c.length;
  }
}

TEST(RevisionTwoAndThree, LengthGivingNoKeyIsRefused) {
  for (const char* length : {"/Length 0", "/Length 7", "/Length -8", "/Length -9223372036854775808"}) {
    auto h = create_security_handler(parse_dict(rc4_dict(2, 3, 5, length)), {kDocId}, "pw");
    ASSERT_FALSE(h.ok()) << length;
    EXPECT_EQ(h.error().kind(), PdfError::Kind::EncryptionError);
    EXPECT_EQ(h.error().text().rfind("Unsupported key length: ", 0), 0u) << h.error();
  }
}

TEST(RevisionTwoAndThree, KeyDerivationMatchesAlgorithmTwo) {
  // Revision 2 by hand: MD5(padded password, O, P little-endian, id), first 5 bytes.
  auto h = PDFStandardSecurityHandlerV2::create(parse_dict(rc4_dict(1, 2, 5, "", -1)), {kDocId}, "pw");
  ASSERT_TRUE(h.ok()) << h.error();
  Bytes padded = bytes_of("pw");
  padded.insert(padded.end(), PASSWORD_PADDING, PASSWORD_PADDING + 30);
  const uint8_t p[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes expected = md5({padded, kO, p, kDocId});
  EXPECT_EQ(tohex((*h)->file_key().view()), tohex(ByteView(expected).first(5)));
  // Algorithm 4: U is the padding under RC4 with the file key.
  EXPECT_EQ((*h)->compute_u_value((*h)->file_key().view()).size(), 32u);
}

TEST(RevisionTwoAndThree, UComparison) {
  Bytes u2 = make_u(2, 5, static_cast<uint32_t>(-4), bytes_of("pw"));
  Bytes u2_long = u2;
  u2_long.push_back(0);
  const std::string r2_long = "<< /V 1 /R 2 /O " + hexstr(kO) + " /U " + hexstr(u2_long) + " /P -4 >>";
  auto h2 = create_security_handler(parse_dict(r2_long), {kDocId}, "pw");
  ASSERT_FALSE(h2.ok());
  EXPECT_EQ(h2.error().text(), "Incorrect password");

  Bytes u3 = make_u(3, 16, static_cast<uint32_t>(-4), bytes_of("pw"));
  for (size_t k = 16; k < 32; ++k) u3[k] ^= 0x5A;  // only the first 16 bytes are compared
  const std::string r3 = "<< /V 2 /R 3 /Length 128 /O " + hexstr(kO) + " /U " + hexstr(u3) + " /P -4 >>";
  EXPECT_TRUE(create_security_handler(parse_dict(r3), {kDocId}, "pw").ok());
  u3.resize(15);
  const std::string r3_short = "<< /V 2 /R 3 /Length 128 /O " + hexstr(kO) + " /U " + hexstr(u3) + " /P -4 >>";
  EXPECT_FALSE(create_security_handler(parse_dict(r3_short), {kDocId}, "pw").ok());
}

TEST(RevisionTwoAndThree, OnlyTheFirst32PasswordBytesCount) {
  const std::string pw32(32, 'x');
  const Bytes u = make_u(3, 16, static_cast<uint32_t>(-4), bytes_of(pw32));
  const std::string dict = "<< /V 2 /R 3 /Length 128 /O " + hexstr(kO) + " /U " + hexstr(u) + " /P -4 >>";
  EXPECT_TRUE(create_security_handler(parse_dict(dict), {kDocId}, pw32 + "anything").ok());
}

TEST(RevisionTwoAndThree, DecryptionPerObject) {
  auto h = PDFStandardSecurityHandlerV2::create(parse_dict(rc4_dict(2, 3, 16, "/Length 128")),
                                                {kDocId}, "pw");
  ASSERT_TRUE(h.ok()) << h.error();
  const PDFSecurityHandler& handler = **h;
  const Bytes data = bytes_of("some encrypted bytes");
  // Object numbers differing only above their low 24 bits share a key.
  EXPECT_EQ(handler.decrypt_string(0x01000005, 0, data), handler.decrypt_string(5, 0, data));
  EXPECT_NE(handler.decrypt_string(6, 0, data), handler.decrypt_string(5, 0, data));
  EXPECT_NE(handler.decrypt_string(5, 1, data), handler.decrypt_string(5, 0, data));
  // A metadata stream is decrypted like any other by revisions 2 and 3.
  const PDFDict meta = parse_dict("<< /Type /Metadata >>");
  EXPECT_EQ(handler.decrypt_stream(5, 0, data, meta), handler.decrypt_string(5, 0, data));
  EXPECT_NE(handler.decrypt_stream(5, 0, data, meta), data);
  EXPECT_TRUE(handler.decrypt_string(5, 0, {}).empty());
  // Algorithm 1 by hand: RC4 under MD5(key, 05 00 00, 00 00), all 16 bytes.
  Bytes k = (*h)->file_key().release_copy();
  const uint8_t tail[5] = {5, 0, 0, 0, 0};
  const Bytes obj_key = md5({k, tail});
  auto rc4 = Arcfour::create(obj_key);
  EXPECT_EQ(handler.decrypt_string(5, 0, data), rc4->process(data));
}

// AES-128 ciphertext of `plain` for object (objid, 0) under `file_key`, padded.
Bytes aes128_encrypt_object(ByteView file_key, uint32_t objid, Bytes plain) {
  const uint8_t tail[9] = {static_cast<uint8_t>(objid), static_cast<uint8_t>(objid >> 8),
                           static_cast<uint8_t>(objid >> 16), 0, 0, 0x73, 0x41, 0x6C, 0x54};
  const Bytes key = md5({file_key, tail});
  const size_t pad = 16 - plain.size() % 16;
  plain.insert(plain.end(), pad, static_cast<uint8_t>(pad));
  const Bytes iv(16, 0x33);
  Bytes out = iv;
  const Bytes body = aes_cbc_encrypt(key, iv, plain).value();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::string r4_dict(const std::string& filters, bool encrypt_metadata = true) {
  const Bytes u = make_u(4, 16, static_cast<uint32_t>(-4), bytes_of("pw"), encrypt_metadata);
  return "<< /V 4 /R 4 /Length 40 /O " + hexstr(kO) + " /U " + hexstr(u) + " /P -4 " + filters +
         (encrypt_metadata ? "" : " /EncryptMetadata false") + " >>";
}

TEST(RevisionFour, CryptFilterResolution) {
  struct Case {
    std::string filters;
    CryptMethod strf, stmf;
  };
  const std::string cf = "/CF << /StdCF << /CFM /AESV2 /Length 16 >> /RC << /CFM /V2 >> "
                         "/Bare << >> /Identity << /CFM /AESV2 >> /Six << /CFM /AESV3 >> "
                         "/Nil << /CFM /None >> /Str << /CFM (V2) >> >>";
  const Case cases[] = {
      {"", CryptMethod::Identity, CryptMethod::Identity},
      {cf + " /StmF /StdCF", CryptMethod::Identity, CryptMethod::AESV2},
      {cf + " /StrF /RC /StmF /Identity", CryptMethod::V2, CryptMethod::Identity},
      {cf + " /StrF /Bare /StmF /Six", CryptMethod::Identity, CryptMethod::AESV3},
      {cf + " /StrF /Nil /StmF /Str", CryptMethod::Identity, CryptMethod::Identity},
      {cf + " /StrF 3 /StmF /RC", CryptMethod::Identity, CryptMethod::V2},
  };
  for (const Case& c : cases) {
    auto h = PDFStandardSecurityHandlerV4::create(parse_dict(r4_dict(c.filters)), {kDocId}, "pw");
    ASSERT_TRUE(h.ok()) << c.filters << ": " << h.error();
    EXPECT_EQ((*h)->string_method(), c.strf) << c.filters;
    EXPECT_EQ((*h)->stream_method(), c.stmf) << c.filters;
    EXPECT_EQ((*h)->file_key().size(), 16u);  // /Length 40 is ignored
  }
}

TEST(RevisionFour, CryptFilterErrorsComeBeforeThePassword) {
  struct Case {
    std::string filters;
    const char* text;
  };
  const Case cases[] = {
      {"/StrF /Missing", "Crypt filter 'Missing' not found in CF"},
      {"/CF << /Ref 4 0 R >> /StmF /Ref", "Crypt filter 'Ref' not found in CF"},
      {"/CF 4 0 R /StmF /StdCF", "Crypt filter 'StdCF' not found in CF"},
      {"/CF << /F << /CFM /Foo >> >> /StmF /F", "Unknown crypt filter method: Foo"},
      {"/CF << /F << /CFM /Foo >> >> /StrF /Gone /StmF /F", "Crypt filter 'Gone' not found in CF"},
      {"/CF << /F << /CFM /Foo >> >> /StrF /F /StmF /Gone", "Unknown crypt filter method: Foo"},
  };
  for (const Case& c : cases) {
    auto h = create_security_handler(parse_dict(r4_dict(c.filters)), {kDocId}, "wrong password");
    ASSERT_FALSE(h.ok()) << c.filters;
    expect_error(h.error(), PdfError::Kind::EncryptionError, c.text);
  }
}

TEST(RevisionFour, AesStreamsAndMetadata) {
  const std::string filters = "/CF << /StdCF << /CFM /AESV2 >> >> /StmF /StdCF";
  auto h = PDFStandardSecurityHandlerV4::create(parse_dict(r4_dict(filters, false)), {kDocId}, "pw");
  ASSERT_TRUE(h.ok()) << h.error();
  const PDFSecurityHandler& handler = **h;
  const ByteView key = (*h)->file_key().view();
  const PDFDict plain_stream = parse_dict("<< /Length 3 >>");
  const PDFDict meta = parse_dict("<< /Type /Metadata >>");
  const Bytes secret = bytes_of("stream text of some length");
  const Bytes enc = aes128_encrypt_object(key, 9, secret);
  EXPECT_EQ(handler.decrypt_stream(9, 0, enc, plain_stream), secret);
  EXPECT_EQ(handler.decrypt_stream(9, 0, enc, meta), enc);  // metadata left in the clear
  EXPECT_EQ(handler.decrypt_string(9, 0, enc), enc);        // strings: Identity
  struct Case {
    Bytes data;
    Bytes expected;
  };
  const Case cases[] = {
      {Bytes(10, 7), Bytes(10, 7)},                             // shorter than the IV
      {Bytes(16, 7), Bytes()},                                  // IV only
      {aes128_encrypt_object(key, 9, Bytes()), Bytes()},        // one block of padding
      {aes128_encrypt_object(key, 9, Bytes(16, 16)), Bytes(16, 16)},
  };
  for (const Case& c : cases) EXPECT_EQ(handler.decrypt_stream(9, 0, c.data, plain_stream), c.expected);
  // A cut final block never crashes; the whole blocks still decrypt.
  Bytes cut = aes128_encrypt_object(key, 9, bytes_of("0123456789abcdef0123456789abcdef"));
  cut.resize(cut.size() - 20);
  EXPECT_EQ(handler.decrypt_stream(9, 0, cut, plain_stream), bytes_of("0123456789abcdef"));
  // With /EncryptMetadata false the key derivation includes FF FF FF FF, so
  // the same /U does not authenticate when the flag is true.
  const std::string flipped = r4_dict(filters, false);
  const std::string as_true = flipped.substr(0, flipped.find(" /EncryptMetadata")) + " >>";
  EXPECT_FALSE(create_security_handler(parse_dict(as_true), {kDocId}, "pw").ok());
}

TEST(RevisionFour, Aes256FilterIsNotAppliedByRevisionFour) {
  auto h = PDFStandardSecurityHandlerV4::create(
      parse_dict(r4_dict("/CF << /S << /CFM /AESV3 >> >> /StmF /S /StrF /S")), {kDocId}, "pw");
  ASSERT_TRUE(h.ok()) << h.error();
  const Bytes data(48, 0x21);
  EXPECT_EQ((*h)->decrypt_stream(3, 0, data, PDFDict{}), data);
  EXPECT_EQ((*h)->decrypt_string(3, 0, data), data);
}

// A revision-6 /Encrypt dictionary made by qpdf, to be edited by the tests.
struct R6File {
  PDFDict encrypt;
  std::vector<Bytes> id;
  std::string user = "user-pw", owner = "owner-pw";

  explicit R6File(const char* scheme_name = "r6") {
    for (const test::QpdfScheme& s : test::kQpdfSchemes) {
      if (std::string(s.name) != scheme_name) continue;
      const std::string path = test::qpdf_encrypt(std::string("edit_") + scheme_name, s, user, owner);
      const test::RawFile f = test::RawFile::read(test::read_file(path));
      if (const PDFDict* d = f.encrypt_dict()) encrypt = *d;
      id = f.doc_id();
    }
  }
  Bytes& str(const char* key) { return *const_cast<Bytes*>(encrypt[key].string_if()); }
};

TEST(RevisionsFiveAndSix, LengthChecksInOrder) {
  R6File f;
  ASSERT_FALSE(f.encrypt.empty());
  struct Case {
    std::vector<std::pair<const char*, size_t>> cuts;
    const char* text;
  };
  const Case cases[] = {
      {{{"O", 47}}, "O value too short: 47 bytes, expected 48"},
      {{{"U", 0}}, "U value too short: 0 bytes, expected 48"},
      {{{"OE", 16}}, "OE value too short: 16 bytes, expected 32"},
      {{{"UE", 31}}, "UE value too short: 31 bytes, expected 32"},
      {{{"UE", 31}, {"O", 47}}, "O value too short: 47 bytes, expected 48"},
  };
  for (const Case& c : cases) {
    R6File g = f;
    for (auto [key, n] : c.cuts) g.str(key).resize(n);
    auto h = create_security_handler(g.encrypt, g.id, g.user);
    ASSERT_FALSE(h.ok()) << c.text;
    expect_error(h.error(), PdfError::Kind::EncryptionError, c.text);
  }
}

TEST(RevisionsFiveAndSix, LongValuesAndPerms) {
  R6File f;
  ASSERT_FALSE(f.encrypt.empty());
  auto reference = PDFStandardSecurityHandlerV5::create(f.encrypt, f.id, f.owner);
  ASSERT_TRUE(reference.ok()) << reference.error();
  {
    // /OE and /UE longer than 32 bytes (and not whole blocks): the first 32 count.
    R6File g = f;
    g.str("OE").resize(45, 0xAB);
    g.str("UE").resize(64, 0xCD);
    for (const std::string& pw : {g.user, g.owner}) {
      auto h = PDFStandardSecurityHandlerV5::create(g.encrypt, g.id, pw);
      ASSERT_TRUE(h.ok()) << h.error();
      EXPECT_EQ(tohex((*h)->file_key().view()), tohex((*reference)->file_key().view()));
    }
  }
  {
    // /O and /U of 127 bytes: the hash and salts come from the first 48, but
    // the whole /U enters the owner hashes, so only the user route still works.
    R6File g = f;
    g.str("O").resize(127, 0x11);
    g.str("U").resize(127, 0x22);
    EXPECT_TRUE(create_security_handler(g.encrypt, g.id, g.user).ok());
    EXPECT_FALSE(create_security_handler(g.encrypt, g.id, g.owner).ok());
  }
  {
    // The owner route is tried first and takes the key from /OE alone.
    R6File g = f;
    for (uint8_t& b : g.str("UE")) b ^= 0xFF;
    auto h = PDFStandardSecurityHandlerV5::create(g.encrypt, g.id, g.owner);
    ASSERT_TRUE(h.ok()) << h.error();
    EXPECT_EQ(tohex((*h)->file_key().view()), tohex((*reference)->file_key().view()));
  }
  {
    R6File g = f;
    g.str("Perms").assign(16, 0);  // /Perms is never checked
    EXPECT_TRUE(create_security_handler(g.encrypt, g.id, g.user).ok());
  }
}

TEST(RevisionsFiveAndSix, DecryptionRules) {
  R6File f;
  ASSERT_FALSE(f.encrypt.empty());
  auto h = PDFStandardSecurityHandlerV5::create(f.encrypt, f.id, f.user);
  ASSERT_TRUE(h.ok()) << h.error();
  const PDFSecurityHandler& handler = **h;
  EXPECT_EQ((*h)->file_key().size(), 32u);
  EXPECT_EQ(handler.decrypt_string(1, 0, Bytes(10, 5)), Bytes(10, 5));
  EXPECT_TRUE(handler.decrypt_string(1, 0, Bytes(16, 5)).empty());
  // No key per object: the same ciphertext gives the same text anywhere.
  const Bytes data(48, 0x61);
  EXPECT_EQ(handler.decrypt_string(1, 0, data), handler.decrypt_string(77, 3, data));
  EXPECT_EQ(handler.decrypt_string(1, 0, data), handler.decrypt_stream(2, 0, data, PDFDict{}));
  // An AESV2 filter in a revision-6 file leaves the data as stored.
  R6File g = f;
  g.encrypt["CF"] = PDFObject::make_dict(parse_dict("<< /StdCF << /CFM /AESV2 >> >>"));
  auto h2 = PDFStandardSecurityHandlerV5::create(g.encrypt, g.id, g.user);
  ASSERT_TRUE(h2.ok()) << h2.error();
  EXPECT_EQ((*h2)->decrypt_stream(2, 0, data, PDFDict{}), data);
}

TEST(RevisionsFiveAndSix, PasswordPreparation) {
  const std::string long_pw(200, 'q');
  const std::string refused = "pw\uE000";    // private use: SASLprep refuses, raw bytes count
  const std::string mapped = "I\u00ADX";     // SASLprep would give "IX"
  struct Case {
    const char* scheme;
    std::string encrypt_with, open_with;
    bool opens;
  };
  const Case cases[] = {
      {"r6", long_pw.substr(0, 127), long_pw, true},
      {"r5", long_pw.substr(0, 127), long_pw, true},
      {"r6", refused, refused, true},
      {"r5", mapped, mapped, true},
      {"r5", mapped, "IX", false},
  };
  for (const Case& c : cases) {
    const test::QpdfScheme* scheme = nullptr;
    for (const test::QpdfScheme& s : test::kQpdfSchemes)
      if (std::string(s.name) == c.scheme) scheme = &s;
    const std::string path = test::qpdf_encrypt("prep", *scheme, c.encrypt_with, "owner-pw");
    ASSERT_FALSE(path.empty());
    const test::RawFile file = test::RawFile::read(test::read_file(path));
    auto h = create_security_handler(*file.encrypt_dict(), file.doc_id(), c.open_with);
    EXPECT_EQ(h.ok(), c.opens) << c.scheme << " " << c.open_with;
  }
  // The helpers in isolation.
  EXPECT_EQ(PDFStandardSecurityHandlerV5::bytes_mod_3(unhex("00000000000000000000000000000003")), 0);
  EXPECT_EQ(PDFStandardSecurityHandlerV5::bytes_mod_3(unhex("ffffffffffffffffffffffffffffffff")), 0);
  EXPECT_EQ(PDFStandardSecurityHandlerV5::bytes_mod_3(unhex("01000000000000000000000000000001")), 2);
  EXPECT_EQ(tohex(PDFStandardSecurityHandlerV5::r5_password(bytes_of("ab"), bytes_of("c"), {}).view()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// AES-256-CBC with a zero IV and no padding, for building /OE and /UE.
Bytes aes256_wrap(ByteView key, ByteView data) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const uint8_t iv[16] = {};
  Bytes out(data.size());
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// A revision-6 dictionary whose user and owner passwords hash as the given
// (already prepared) bytes.
std::string r6_dict_for(ByteView user, ByteView owner, ByteView file_key) {
  using H = PDFStandardSecurityHandlerV5;
  const Bytes uvs = bytes_of("uvsaltxx"), uks = bytes_of("uksaltxx");
  const Bytes ovs = bytes_of("ovsaltxx"), oks = bytes_of("oksaltxx");
  Bytes u = H::r6_password(user, uvs, {}).release_copy();
  u.insert(u.end(), uvs.begin(), uvs.end());
  u.insert(u.end(), uks.begin(), uks.end());
  const Bytes ue = aes256_wrap(H::r6_password(user, uks, {}).view(), file_key);
  Bytes o = H::r6_password(owner, ovs, u).release_copy();
  o.insert(o.end(), ovs.begin(), ovs.end());
  o.insert(o.end(), oks.begin(), oks.end());
  const Bytes oe = aes256_wrap(H::r6_password(owner, oks, u).view(), file_key);
  return "<< /V 5 /R 6 /O " + hexstr(o) + " /U " + hexstr(u) + " /OE " + hexstr(oe) + " /UE " +
         hexstr(ue) + " /P -4 >>";
}

TEST(RevisionsFiveAndSix, Revision6PasswordsGoThroughSaslPrep) {
  const Bytes file_key(32, 0x3C);
  const std::string dict = r6_dict_for(bytes_of("IX"), bytes_of("user name"), file_key);
  struct Case {
    const char* password;
    bool opens;
  };
  const Case cases[] = {
      {"IX", true},
      {"I\u00ADX", true},       // soft hyphen mapped to nothing
      {"\u2168", true},         // ROMAN NUMERAL NINE, by NFKC
      {"user\u00A0name", true},  // owner password: no-break space mapped to a space
      {"user\u3000name", true},
      {"I X", false},
      {"ix", false},
  };
  for (const Case& c : cases) {
    auto h = PDFStandardSecurityHandlerV5::create(parse_dict(dict), {}, c.password);
    EXPECT_EQ(h.ok(), c.opens) << c.password;
    if (h.ok()) {
      EXPECT_EQ(tohex((*h)->file_key().view()), tohex(file_key));
    }
  }
}

TEST(Handlers, MalformedValuesNeverCrash) {
  // Odd lengths of every value, with both passwords; whatever opens must
  // decrypt data of any length without reading out of bounds.
  const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 127, 300};
  const char* schemes[] = {"/V 1 /R 2", "/V 2 /R 3 /Length 128", "/V 2 /R 3 /Length 9223372036854775807",
                           "/V 4 /R 4 /CF << /A << /CFM /AESV2 >> >> /StmF /A /StrF /A",
                           "/V 5 /R 5 /CF << /A << /CFM /AESV3 >> >> /StmF /A /StrF /A",
                           "/V 5 /R 6 /CF << /A << /CFM /AESV3 >> >> /StmF /A /StrF /A"};
  int opened = 0;
  for (const char* scheme : schemes) {
    for (size_t n : lengths) {
      const std::string v = hexstr(Bytes(n, static_cast<uint8_t>(n)));
      const std::string dict = std::string("<< ") + scheme + " /O " + v + " /U " + v + " /OE " + v +
                               " /UE " + v + " /P -1 >>";
      for (const char* pw : {"", "pw"}) {
        auto h = create_security_handler(parse_dict(dict), {Bytes(n, 1)}, pw);
        if (!h.ok()) continue;
        ++opened;
        for (size_t len : lengths) {
          const Bytes data(len, 0x42);
          EXPECT_LE((*h)->decrypt_string(5, 0, data).size(), len);
          EXPECT_LE((*h)->decrypt_stream(5, 0, data, PDFDict{}).size(), len);
        }
      }
    }
  }
  // Garbage values do not authenticate by chance.
  EXPECT_EQ(opened, 0);
}

TEST(Handlers, ConcurrentDecryptionAgreesWithSerial) {
  auto h = create_security_handler(parse_dict(r4_dict("/CF << /A << /CFM /AESV2 >> /R << /CFM /V2 >> >> "
                                                      "/StmF /A /StrF /R")),
                                   {kDocId}, "pw");
  ASSERT_TRUE(h.ok()) << h.error();
  const PDFSecurityHandler& handler = **h;
  const Bytes data(4096, 0x5C);
  std::vector<Bytes> serial;
  for (uint32_t obj = 1; obj <= 8; ++obj) serial.push_back(handler.decrypt_stream(obj, 0, data, PDFDict{}));
  std::vector<Bytes> parallel(8);
  std::vector<std::thread> threads;
  for (uint32_t obj = 1; obj <= 8; ++obj)
    threads.emplace_back([&, obj] {
      for (int k = 0; k < 20; ++k) parallel[obj - 1] = handler.decrypt_stream(obj, 0, data, PDFDict{});
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(parallel, serial);
}

}  // namespace
}  // namespace vostrel
