// A ToUnicode CMap stream, then lookups of the codes it mentions and of
// every one-byte code.
#include "font/tounicode_parser.h"
#include "fuzz_target.h"

VOSTREL_FUZZ_TARGET(tounicode) {
  using namespace vostrel;
  UnicodeMap map = parse_tounicode_cmap(ByteView(data, size));
  for (uint32_t cid = 0; cid < 256; ++cid) (void)map.get_unichr(cid);
  for (const auto& [cid, text] : map.cid2unichr()) (void)map.get_unichr(cid + 1);
  for (const auto& range : map.ranges()) {
    (void)map.get_unichr(range.cid_start);
    (void)map.get_unichr(range.cid_end);
  }
  return 0;
}
