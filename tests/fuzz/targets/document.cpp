// A document opened without a password: pages, labels, objects and text.
#include "document_run.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(document) {
  vostrel::fuzz::run_document(data, size, "");
  return 0;
}
