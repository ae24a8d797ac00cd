// The code trees of Group 4 fax decoding: the two-dimensional mode codes, the
// white and black run-length codes and the uncompressed-mode codes.
#pragma once

#include "codec/huff_tree.h"

namespace vostrel::ccitt {

HuffTree build_mode_tree();
HuffTree build_white_tree();
HuffTree build_black_tree();
HuffTree build_uncompressed_tree();

// Built once per process on first use (safe under concurrent first use) and
// never changed.
const HuffTree& mode_tree();
const HuffTree& white_tree();
const HuffTree& black_tree();
const HuffTree& uncompressed_tree();

}  // namespace vostrel::ccitt
