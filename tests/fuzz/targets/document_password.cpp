// A document opened with the password of the encrypted seeds ("user"), so
// that mutated encryption dictionaries and ciphertexts reach decryption.
#include "document_run.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(document_password) {
  vostrel::fuzz::run_document(data, size, "user");
  return 0;
}
