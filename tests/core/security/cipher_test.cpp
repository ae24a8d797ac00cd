/*
 * Checks RC4, AES in CBC mode, the removal of AES padding, and the MD5 and SHA-2 digests, using
 * known vectors and inputs at the edges of what is accepted. Inputs and results pass through hex
 * text, so a mismatch prints readably. An Arcfour object carries its keystream from call to call,
 * whereas the AES functions are given key and IV on each call. Decryption leaves the padding in
 * place, and unpad_aes removes it as a separate step.
 */
#include <gtest/gtest.h>

#include "document/security/aes.h"
#include "document/security/arcfour.h"
#include "document/security/digest.h"
#include "hex.h"

namespace vostrel {
namespace {

using test::bytes_of;
using test::tohex;
using test::unhex;

TEST(Arcfour, PublishedVectors) {
  struct Case {
    std::string key_hex, plain, cipher_hex;
  };
  // RC4 combines the data with its keystream by XOR, so a plaintext of zeros yields the keystream
  // itself.
  const Case cases[] = {
      {tohex(bytes_of("Key")), "Plaintext", "bbf316e8d940af0ad3"},
      {tohex(bytes_of("Wiki")), "pedia", "1021bf0420"},
      {tohex(bytes_of("Secret")), "Attack at dawn", "4543cb48deea40ac797757fb1333"},
      // RFC 6229, 40-bit key, keystream bytes 0..31 (plaintext of zeros).
      {"0102030405", std::string(32, '\0'),
       "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh object, because process moves the keystream forward.
    auto rc4 = Arcfour::create(unhex(c.key_hex));
    ASSERT_TRUE(rc4.ok());
    EXPECT_EQ(tohex(rc4->process(bytes_of(c.plain))), c.cipher_hex) << c.plain;
  }
}

TEST(Arcfour, StateCarriesOverAndProcessIsItsOwnInverse) {
  const Bytes key = bytes_of("a key");
  const Bytes msg = bytes_of("one continuous keystream across calls");
  auto whole = Arcfour::create(key);
  // Both objects start from the same key and so from the same keystream. Taking 10 bytes first and
  // the rest afterwards must give the same output as a single call.
  auto split = Arcfour::create(key);
  ASSERT_TRUE(whole.ok() && split.ok());
  const Bytes once = whole->process(msg);
  Bytes twice = split->process(ByteView(msg).first(10));
  EXPECT_TRUE(split->process({}).empty());  // empty input does not advance the stream
  const Bytes rest = split->process(ByteView(msg).subspan(10));
  twice.insert(twice.end(), rest.begin(), rest.end());
  EXPECT_EQ(once, twice);
  // Decrypting needs a new object: whole has already moved past the keystream bytes that encrypted
  // the message.
  auto back = Arcfour::create(key);
  EXPECT_EQ(back->process(once), msg);
}

TEST(Arcfour, KeyLengthLimits) {
  EXPECT_TRUE(Arcfour::create(Bytes(1, 7)).ok());
  EXPECT_TRUE(Arcfour::create(Bytes(256, 7)).ok());
  // 0 and 257 are the nearest lengths on either side of the accepted range.
  for (size_t n : {size_t{0}, size_t{257}}) {
    auto rc4 = Arcfour::create(Bytes(n, 7));
    ASSERT_FALSE(rc4.ok());
    EXPECT_EQ(rc4.error().kind(), PdfError::Kind::InvalidArgument);
    EXPECT_EQ(rc4.error().text(), "RC4 key must be 1-256 bytes");
  }
}

// NIST SP 800-38A, F.2.1/F.2.2 (AES-128) and F.2.5/F.2.6 (AES-256).
const char* kIv = "000102030405060708090a0b0c0d0e0f";
const char* kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(Aes, Sp80038aCbcVectors) {
  const char* key128 = "2b7e151628aed2a6abf7158809cf4f3c";
  const char* cipher128 =
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
  const char* key256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
  const char* cipher256 =
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";
  auto enc = aes_cbc_encrypt(unhex(key128), unhex(kIv), unhex(kPlain));
  ASSERT_TRUE(enc.ok());
  // The plaintext is 64 bytes, and so is the expected output: encryption adds no padding of its
  // own, so the caller has to supply whole blocks.
  EXPECT_EQ(tohex(*enc), cipher128);
  auto dec128 = aes_cbc_decrypt(unhex(key128), unhex(kIv), unhex(cipher128));
  ASSERT_TRUE(dec128.ok());
  EXPECT_EQ(tohex(*dec128), kPlain);
  // The 256-bit vector is checked by decryption alone, because aes_cbc_encrypt accepts only
  // 16-byte keys.
  auto dec256 = aes_cbc_decrypt(unhex(key256), unhex(kIv), unhex(cipher256));
  ASSERT_TRUE(dec256.ok());
  EXPECT_EQ(tohex(*dec256), kPlain);
}

TEST(Aes, RoundTripKeepsPaddingAndEmptyStaysEmpty) {
  const Bytes key(16, 0x42), iv(16, 0x07);
  Bytes data = bytes_of("sixteen byte msg");
  // The message already fills one block, so its padding is a further block of sixteen bytes with
  // the value 16. Decryption must return all 32 bytes.
  data.insert(data.end(), 16, 16);  // a full block of padding
  auto enc = aes_cbc_encrypt(key, iv, data);
  ASSERT_TRUE(enc.ok());
  auto dec = aes_cbc_decrypt(key, iv, *enc);
  ASSERT_TRUE(dec.ok());
  EXPECT_EQ(*dec, data);
  auto empty = aes_cbc_decrypt(key, iv, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(Aes, PartialFinalBlockIsDropped) {
  const Bytes key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  Bytes cipher = unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  // 32 - 5 leaves 27 bytes, which is one whole block and 11 bytes over. Only the first block is
  // decrypted, giving 16 bytes or 32 hex digits.
  cipher.resize(cipher.size() - 5);
  auto dec = aes_cbc_decrypt(key, unhex(kIv), cipher);
  ASSERT_TRUE(dec.ok());
  EXPECT_EQ(tohex(*dec), std::string(kPlain).substr(0, 32));
  // Seven bytes hold no whole block, so the result is empty rather than an error.
  auto tiny = aes_cbc_decrypt(key, unhex(kIv), Bytes(7, 1));
  ASSERT_TRUE(tiny.ok());
  EXPECT_TRUE(tiny->empty());
}

TEST(Aes, ContractChecks) {
  // Only the sizes matter here. 24 bytes is a valid key length for AES-192, but these functions
  // refuse it, and iv15 is one byte short.
  const Bytes k16(16), k32(32), k24(24), iv(16), iv15(15), block(16);
  struct Case {
    Result<Bytes> got;
    const char* text;
  };
  Case cases[] = {
      {aes_cbc_decrypt(k16, iv15, block), "AES IV must be 16 bytes"},
      {aes_cbc_decrypt(k24, iv15, block), "AES IV must be 16 bytes"},  // IV checked first
      {aes_cbc_decrypt(k24, iv, block), "AES key must be 16 or 32 bytes"},
      {aes_cbc_encrypt(k32, iv, block), "AES-128 key must be 16 bytes"},
      {aes_cbc_encrypt(k32, iv15, block), "AES-128 key must be 16 bytes"},  // key checked first
      {aes_cbc_encrypt(k16, iv15, block), "AES IV must be 16 bytes"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.got.ok()) << c.text;
    EXPECT_EQ(c.got.error().kind(), PdfError::Kind::InvalidArgument);
    EXPECT_EQ(c.got.error().text(), c.text);
  }
}

TEST(Aes, UnpadIsLenient) {
  struct Case {
    const char* in_hex;
    size_t kept;
  };
  // The last byte p gives the padding length. p bytes are removed only if p is 1 to 16, is no
  // longer than the data, and the last p bytes all equal p; otherwise everything is kept. Sixteen
  // bytes ending in 04040404 keep 12, while 41020303 keeps all 4 because its last three bytes are
  // not all 03.
  const Case cases[] = {
      {"", 0},
      {"41424344454647484950515253545556"
       "10101010101010101010101010101010", 16},
      {"41424301", 3},
      {"41424300", 4},                   // p = 0
      {"41424311", 4},                   // p = 17
      {"050505", 3},                     // p longer than the data
      {"41020303", 4},                   // 02 03 03: not all equal to p
      {"41424344454647484950515204040404", 12},
      {"01", 0},
  };
  for (const Case& c : cases) {
    const Bytes in = unhex(c.in_hex);
    // The result is a view into in, so in has to stay alive as long as out is used.
    ByteView out = unpad_aes(in);
    EXPECT_EQ(out.size(), c.kept) << c.in_hex;
    EXPECT_EQ(out.data(), in.data()) << "a prefix, not a copy";
  }
}

TEST(Digest, PublishedVectors) {
  // An empty list of pieces hashes the empty message.
  EXPECT_EQ(tohex(md5({})), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(tohex(md5({bytes_of("abc")})), "900150983cd24fb0d6963f7d28e17f72");
  // The pieces are hashed as one continuous message, so where "message digest" is split must not
  // affect the result.
  EXPECT_EQ(tohex(md5({bytes_of("message "), bytes_of("digest")})),
            "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(tohex(sha256({bytes_of("abc")})),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(tohex(sha384({bytes_of("a"), bytes_of("bc")})),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded163"
            "1a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(tohex(sha512({bytes_of("abc")})),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

}  // namespace
}  // namespace vostrel
