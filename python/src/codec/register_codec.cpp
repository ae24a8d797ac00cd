/*
 * Adds the stream decoder functions and then the three codec classes to the module by calling
 * their register functions in turn.
 */
#include "codec/decoder_functions.h"
#include "codec/py_arcfour.h"
#include "codec/py_ccitt_fax_decoder.h"
#include "codec/py_ccitt_g4_parser.h"
#include "lib/groups.h"
#include "lib/module_registry.h"

namespace vostrel::py_bind::codec {

void register_group(pybind11::module_& m) {
  register_decoder_functions(m);
  register_arcfour(m);
  register_ccitt_g4_parser(m);
  register_ccitt_fax_decoder(m);
}

}  // namespace vostrel::py_bind::codec
