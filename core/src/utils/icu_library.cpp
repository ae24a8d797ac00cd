#include "utils/icu_library.h"

#include <unicode/uvernum.h>

#include <stdexcept>
#include <string>

#include "utils/dynamic_library.h"

namespace vostrel {

namespace {

#define VOSTREL_ICU_STR2(x) #x
#define VOSTREL_ICU_STR(x) VOSTREL_ICU_STR2(x)
// The major version is the library's ABI: the headers we were built with
// name the one library whose functions they declare, under names that carry
// the version (the headers rename u_charDirection to u_charDirection_72, and
// so on): the names are spelt through the same macros.
constexpr const char* kLibraryName = "libicuuc.so." VOSTREL_ICU_STR(U_ICU_VERSION_MAJOR_NUM);

struct Loaded {
  IcuLibrary lib;
  bool ok = false;
  std::string error;
};

Loaded load() {
  Loaded out;
  DynamicLibrary d(kLibraryName);
  IcuLibrary& l = out.lib;
#define VOSTREL_ICU_BIND(function, slot) d.bind(VOSTREL_ICU_STR(function), l.slot)
  VOSTREL_ICU_BIND(u_charDirection, char_direction);
  VOSTREL_ICU_BIND(u_charType, char_type);
  VOSTREL_ICU_BIND(u_hasBinaryProperty, has_binary_property);
  VOSTREL_ICU_BIND(u_strFromUTF8, str_from_utf8);
  VOSTREL_ICU_BIND(u_strToUTF8, str_to_utf8);
  VOSTREL_ICU_BIND(ubidi_openSized, bidi_open_sized);
  VOSTREL_ICU_BIND(ubidi_close, bidi_close);
  VOSTREL_ICU_BIND(ubidi_setPara, bidi_set_para);
  VOSTREL_ICU_BIND(ubidi_setLine, bidi_set_line);
  VOSTREL_ICU_BIND(ubidi_getDirection, bidi_get_direction);
  VOSTREL_ICU_BIND(ubidi_countParagraphs, bidi_count_paragraphs);
  VOSTREL_ICU_BIND(ubidi_getParagraphByIndex, bidi_get_paragraph_by_index);
  VOSTREL_ICU_BIND(ubidi_writeReordered, bidi_write_reordered);
  VOSTREL_ICU_BIND(unorm2_getNFKCInstance, norm2_get_nfkc_instance);
  VOSTREL_ICU_BIND(unorm2_openFiltered, norm2_open_filtered);
  VOSTREL_ICU_BIND(unorm2_normalize, norm2_normalize);
  VOSTREL_ICU_BIND(uset_openPattern, set_open_pattern);
  VOSTREL_ICU_BIND(uset_freeze, set_freeze);
#undef VOSTREL_ICU_BIND
  out.ok = d.ok();
  out.error = d.error();
  return out;
}

const Loaded& loaded() {
  static const Loaded l = load();
  return l;
}

}  // namespace

const IcuLibrary* IcuLibrary::get() {
  const Loaded& l = loaded();
  return l.ok ? &l.lib : nullptr;
}

const char* IcuLibrary::load_error() {
  return loaded().error.c_str();
}

const IcuLibrary& IcuLibrary::require() {
  if (const IcuLibrary* l = get()) return *l;
  throw std::runtime_error(load_error());
}

}  // namespace vostrel
