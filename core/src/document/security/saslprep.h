// SASLprep (RFC 4013, the stringprep profile of RFC 3454) for AES-256
// passwords of revision 6.
#pragma once

#include <string>
#include <string_view>

#include "error/result.h"

namespace vostrel {

// Maps (B.1 to nothing, C.1.2 to U+0020), normalises to NFKC of Unicode 3.2,
// then checks the bidirectional rule at the ends and every character for
// prohibition. Input and output are UTF-8; invalid UTF-8 sequences read as
// U+FFFD (prohibited).
// Fails with SaslPrepError "failed bidirectional check" or
// "failed prohibited character check".
Result<std::string> saslprep(std::string_view data, bool prohibit_unassigned_code_points);

// One predicate per RFC 3454 table.
bool in_table_a1(char32_t c);   // unassigned in Unicode 3.2
bool in_table_b1(char32_t c);   // commonly mapped to nothing
bool in_table_c12(char32_t c);  // non-ASCII space characters
bool in_table_c21(char32_t c);  // ASCII control characters
bool in_table_c22(char32_t c);  // non-ASCII control characters
bool in_table_c3(char32_t c);   // private use
bool in_table_c4(char32_t c);   // non-character code points
bool in_table_c5(char32_t c);   // surrogate codes
bool in_table_c6(char32_t c);   // inappropriate for plain text
bool in_table_c7(char32_t c);   // inappropriate for canonical representation
bool in_table_c8(char32_t c);   // change display properties or deprecated
bool in_table_c9(char32_t c);   // tagging characters
bool in_table_d1(char32_t c);   // bidirectional R or AL
bool in_table_d2(char32_t c);   // bidirectional L

// Whether `c` fails the prohibition step, given whether the normalised text
// starts with a D.1 character.
bool is_prohibited(char32_t c, bool first_is_randalcat, bool prohibit_unassigned_code_points);

}  // namespace vostrel
