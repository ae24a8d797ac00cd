// Crypt filters (revisions 4 to 6): the method a filter name selects, the
// metadata exemption, and AES decryption of one string or stream.
#pragma once

#include <string_view>

#include "document/security/crypt_method.h"
#include "error/result.h"
#include "model/pdf_object.h"

namespace vostrel {

// "Identity" is always CryptMethod::Identity; any other name must be a direct
// dictionary in /CF whose /CFM (default "None") is V2, AESV2, AESV3 or None.
Result<CryptMethod> resolve_crypt_method(const PDFDict& cf, std::string_view name);

// A stream dictionary whose /Type is the direct name Metadata.
bool is_metadata_stream(const PDFDict* attrs);

// AES data laid out as a 16-byte IV followed by the ciphertext: data shorter
// than one block comes back unchanged, exactly one block gives empty output,
// otherwise the CBC decryption under `key` with the padding stripped when it
// is well formed.
Bytes decrypt_aes_data(ByteView key, ByteView data);

}  // namespace vostrel
