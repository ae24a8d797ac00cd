// ICU's common library, opened on first use: most documents never need it
// (their text reads left to right without it), and linking it would make
// every process that loads us pay for loading it.
#pragma once

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

namespace vostrel {

struct IcuLibrary {
  decltype(&u_charDirection) char_direction = nullptr;
  decltype(&u_charType) char_type = nullptr;
  decltype(&u_hasBinaryProperty) has_binary_property = nullptr;
  decltype(&u_strFromUTF8) str_from_utf8 = nullptr;
  decltype(&u_strToUTF8) str_to_utf8 = nullptr;
  decltype(&ubidi_openSized) bidi_open_sized = nullptr;
  decltype(&ubidi_close) bidi_close = nullptr;
  decltype(&ubidi_setPara) bidi_set_para = nullptr;
  decltype(&ubidi_setLine) bidi_set_line = nullptr;
  decltype(&ubidi_getDirection) bidi_get_direction = nullptr;
  decltype(&ubidi_countParagraphs) bidi_count_paragraphs = nullptr;
  decltype(&ubidi_getParagraphByIndex) bidi_get_paragraph_by_index = nullptr;
  decltype(&ubidi_writeReordered) bidi_write_reordered = nullptr;
  decltype(&unorm2_getNFKCInstance) norm2_get_nfkc_instance = nullptr;
  decltype(&unorm2_openFiltered) norm2_open_filtered = nullptr;
  decltype(&unorm2_normalize) norm2_normalize = nullptr;
  decltype(&uset_openPattern) set_open_pattern = nullptr;
  decltype(&uset_freeze) set_freeze = nullptr;

  // The library, opened once for the process; null when it cannot be opened
  // or lacks a function (the message says why).
  static const IcuLibrary* get();
  static const char* load_error();
  // The library, or std::runtime_error with the message.
  static const IcuLibrary& require();
};

}  // namespace vostrel
