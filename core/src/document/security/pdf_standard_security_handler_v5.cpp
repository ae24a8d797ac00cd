#include "document/security/pdf_standard_security_handler_v5.h"

#include <string>

#include "document/security/aes.h"
#include "document/security/crypt_filter.h"
#include "document/security/digest.h"
#include "document/security/encrypt_dict.h"
#include "document/security/saslprep.h"
#include "document/security/secret_bytes.h"

namespace vostrel {

namespace {

constexpr size_t kHashBytes = 32;
constexpr size_t kSaltBytes = 8;
constexpr size_t kOUBytes = kHashBytes + 2 * kSaltBytes;  // 48
constexpr size_t kOEUEBytes = 32;
constexpr int kMinR6Rounds = 64;
constexpr int kR6Repeats = 64;

Bytes slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

PdfError too_short(const char* what, size_t got, size_t expected) {
  return PdfError::encryption_error(std::string(what) + " value too short: " + std::to_string(got) +
                                    " bytes, expected " + std::to_string(expected));
}

// The file key from /OE or /UE: AES-256 with a zero IV, no unpadding. Only
// the first 32 bytes count, so an overlong value still gives a 32-byte key.
SecretBytes unwrap_file_key(ByteView intermediate_key, const Bytes& wrapped) {
  static const uint8_t kZeroIv[16] = {};
  auto plain = aes_cbc_decrypt(intermediate_key, kZeroIv, ByteView(wrapped).first(kOEUEBytes));
  if (!plain.ok()) return SecretBytes();
  return SecretBytes(std::move(plain).value());
}

}  // namespace

Result<std::unique_ptr<PDFStandardSecurityHandlerV5>> PDFStandardSecurityHandlerV5::create(
    const PDFDict& encrypt, const std::vector<Bytes>&, std::string_view password) {
  using namespace encrypt_dict;
  const int64_t r = VOSTREL_TRY(get_int(encrypt, "R"));
  if (r != 5 && r != 6)
    return PdfError::encryption_error("V5 handler requires R=5 or R=6, got R=" +
                                      std::to_string(r));
  Bytes o = VOSTREL_TRY(get_bytes(encrypt, "O"));
  Bytes u = VOSTREL_TRY(get_bytes(encrypt, "U"));
  Bytes oe = VOSTREL_TRY(get_bytes(encrypt, "OE"));
  Bytes ue = VOSTREL_TRY(get_bytes(encrypt, "UE"));
  if (o.size() < kOUBytes) return too_short("O", o.size(), kOUBytes);
  if (u.size() < kOUBytes) return too_short("U", u.size(), kOUBytes);
  if (oe.size() < kOEUEBytes) return too_short("OE", oe.size(), kOEUEBytes);
  if (ue.size() < kOEUEBytes) return too_short("UE", ue.size(), kOEUEBytes);

  std::unique_ptr<PDFStandardSecurityHandlerV5> h(new PDFStandardSecurityHandlerV5());
  h->r = r;
  h->o_hash = slice(o, 0, kHashBytes);
  h->o_validation_salt = slice(o, kHashBytes, kSaltBytes);
  h->o_key_salt = slice(o, kHashBytes + kSaltBytes, kSaltBytes);
  h->u_hash = slice(u, 0, kHashBytes);
  h->u_validation_salt = slice(u, kHashBytes, kSaltBytes);
  h->u_key_salt = slice(u, kHashBytes + kSaltBytes, kSaltBytes);
  h->u = std::move(u);
  h->oe = std::move(oe);
  h->ue = std::move(ue);

  const std::string strf_name = get_name_default(encrypt, "StrF", "Identity");
  const std::string stmf_name = get_name_default(encrypt, "StmF", "Identity");
  const PDFDict cf = get_dict(encrypt, "CF").value_or(PDFDict{});
  h->strf = VOSTREL_TRY(resolve_crypt_method(cf, strf_name));
  h->stmf = VOSTREL_TRY(resolve_crypt_method(cf, stmf_name));
  h->encrypt_metadata = get_bool_default(encrypt, "EncryptMetadata", true);

  auto key = h->authenticate(password);
  if (!key) return PdfError::encryption_error("Incorrect password");
  h->key = std::move(*key);
  return h;
}

SecretBytes PDFStandardSecurityHandlerV5::normalize_password(std::string_view password) const {
  const auto raw = [&] {
    return SecretBytes(ByteView(reinterpret_cast<const uint8_t*>(password.data()),
                                std::min(password.size(), kMaxPasswordBytes)));
  };
  if (r != 6 || password.empty()) return raw();
  auto prepared = saslprep(password, true);
  if (!prepared.ok()) return raw();
  std::string& text = *prepared;
  SecretBytes out(ByteView(reinterpret_cast<const uint8_t*>(text.data()),
                           std::min(text.size(), kMaxPasswordBytes)));
  wipe_secret(text.data(), text.size());
  return out;
}

int PDFStandardSecurityHandlerV5::bytes_mod_3(ByteView bytes) {
  // 256 = 1 (mod 3), so the number mod 3 is the digit sum mod 3.
  unsigned sum = 0;
  for (uint8_t b : bytes.first(std::min<size_t>(bytes.size(), 16))) sum += b % 3;
  return static_cast<int>(sum % 3);
}

SecretBytes PDFStandardSecurityHandlerV5::r5_password(ByteView password, ByteView salt,
                                                      ByteView vector) {
  return SecretBytes(sha256({password, salt, vector}));
}

SecretBytes PDFStandardSecurityHandlerV5::r6_password(ByteView password, ByteView salt,
                                                      ByteView vector) {
  SecretBytes k(sha256({password, salt.first(std::min<size_t>(salt.size(), kSaltBytes)), vector}));
  for (int round = 0;;) {
    // K1: 64 copies of password || K || vector; its length is a multiple of 64.
    const size_t piece = password.size() + k.size() + vector.size();
    SecretBytes block(piece);
    std::copy(password.begin(), password.end(), block.data());
    std::copy(k.data(), k.data() + k.size(), block.data() + password.size());
    std::copy(vector.begin(), vector.end(), block.data() + password.size() + k.size());
    SecretBytes repeated(piece * kR6Repeats);
    for (int c = 0; c < kR6Repeats; ++c)
      std::copy(block.data(), block.data() + piece, repeated.data() + static_cast<size_t>(c) * piece);
    auto enc = aes_cbc_encrypt(k.first(16), k.view().subspan(16, 16), repeated.view());
    if (!enc.ok()) return SecretBytes(k.first(kHashBytes));  // unreachable: K >= 32 bytes
    const SecretBytes e(std::move(enc).value());
    switch (bytes_mod_3(e.first(16))) {
      case 0: k = SecretBytes(sha256({e.view()})); break;
      case 1: k = SecretBytes(sha384({e.view()})); break;
      default: k = SecretBytes(sha512({e.view()})); break;
    }
    ++round;
    const int last = e[e.size() - 1];
    if (round >= kMinR6Rounds && last <= ((round - 32) & 0xFF)) break;
  }
  return SecretBytes(k.first(kHashBytes));
}

SecretBytes PDFStandardSecurityHandlerV5::password_hash(ByteView password, ByteView salt,
                                                        ByteView vector) const {
  return r == 6 ? r6_password(password, salt, vector) : r5_password(password, salt, vector);
}

std::optional<SecretBytes> PDFStandardSecurityHandlerV5::authenticate(
    std::string_view password) const {
  const SecretBytes pw = normalize_password(password);
  const SecretBytes owner_check = password_hash(pw.view(), o_validation_salt, u);
  if (secrets_equal(owner_check.data(), o_hash.data(), kHashBytes)) {
    const SecretBytes intermediate = password_hash(pw.view(), o_key_salt, u);
    SecretBytes file_key = unwrap_file_key(intermediate.view(), oe);
    if (!file_key.empty()) return file_key;
    return std::nullopt;
  }
  const SecretBytes user_check = password_hash(pw.view(), u_validation_salt, ByteView());
  if (secrets_equal(user_check.data(), u_hash.data(), kHashBytes)) {
    const SecretBytes intermediate = password_hash(pw.view(), u_key_salt, ByteView());
    SecretBytes file_key = unwrap_file_key(intermediate.view(), ue);
    if (!file_key.empty()) return file_key;
  }
  return std::nullopt;
}

Bytes PDFStandardSecurityHandlerV5::decrypt_aes256(ByteView data) const {
  return decrypt_aes_data(key.view(), data);
}

Bytes PDFStandardSecurityHandlerV5::decrypt_with_method(CryptMethod method, ByteView data) const {
  if (method == CryptMethod::AESV3) return decrypt_aes256(data);
  return Bytes(data.begin(), data.end());  // this handler applies AES-256 only
}

Bytes PDFStandardSecurityHandlerV5::decrypt(uint32_t, uint16_t, ByteView data,
                                            const PDFDict* attrs) const {
  if (!encrypt_metadata && is_metadata_stream(attrs)) return Bytes(data.begin(), data.end());
  return decrypt_with_method(attrs ? stmf : strf, data);
}

}  // namespace vostrel
