/*
 * Converts between the bytes of a bare word and a Keyword kind through one spelling table whose
 * row number is the kind's numeric value. Lookups take one of two routes built from that table: a
 * 256-entry array for one-byte words and a hash table with linear probing for longer ones. A word
 * found in neither becomes Unknown and carries its own bytes. A new keyword needs its enumerator
 * and its row at the same position.
 */
#include "parser/keyword.h"

#include <array>
#include <cstring>

namespace vostrel {

namespace {

using K = Keyword::Kind;

struct Entry {
  std::string_view spelling;
  const char* name;
};

// Indexed by Kind; spelling and debug name of each unit keyword.
constexpr Entry kEntries[] = {
    {"[", "ArrayStart"}, {"]", "ArrayEnd"}, {"<<", "DictStart"}, {">>", "DictEnd"},
    {"{", "BraceOpen"}, {"}", "BraceClose"}, {"true", "True"}, {"false", "False"},
    {"null", "Null"}, {"obj", "Obj"}, {"endobj", "EndObj"}, {"R", "R"},
    {"stream", "Stream"}, {"endstream", "EndStream"}, {"xref", "Xref"},
    {"trailer", "Trailer"}, {"startxref", "StartXref"},
    // content-stream operators
    {"Q", "Q"}, {"q", "Qq"}, {"cm", "Cm"}, {"w", "Ww"}, {"J", "J"}, {"j", "Jj"}, {"M", "M"},
    {"d", "D"}, {"ri", "Ri"}, {"i", "I"}, {"gs", "Gs"}, {"m", "Mm"}, {"l", "L"}, {"c", "C"},
    {"v", "V"}, {"y", "Y"}, {"h", "H"}, {"re", "Re"}, {"S", "S"}, {"s", "Ss"}, {"F", "F"},
    {"f", "Ff"}, {"f*", "FStar"}, {"B", "B"}, {"B*", "BStar"}, {"b", "Bb"}, {"b*", "BbStar"},
    {"n", "N"}, {"W", "WClip"}, {"W*", "WStar"}, {"BT", "BT"}, {"ET", "ET"}, {"Tc", "Tc"},
    {"Tw", "Tw"}, {"Tz", "Tz"}, {"TL", "TL"}, {"Tf", "Tf"}, {"Tr", "Tr"}, {"Ts", "Ts"},
    {"Td", "Td"}, {"TD", "TD"}, {"Tm", "Tm"}, {"T*", "TStar"}, {"Tj", "Tj"}, {"TJ", "TJ"},
    {"'", "Quote"}, {"\"", "DoubleQuote"}, {"CS", "CS"}, {"cs", "Cs"}, {"SC", "SC"},
    {"SCN", "SCN"}, {"sc", "Sc"}, {"scn", "Scn"}, {"G", "G"}, {"g", "Gg"}, {"RG", "RG"},
    {"rg", "Rg"}, {"K", "K"}, {"k", "Kk"}, {"Do", "Do"}, {"BI", "BI"}, {"ID", "ID"},
    {"EI", "EI"}, {"MP", "MP"}, {"DP", "DP"}, {"BMC", "BMC"}, {"BDC", "BDC"}, {"EMC", "EMC"},
    {"sh", "Sh"}, {"d0", "D0"}, {"d1", "D1"}, {"BX", "BX"}, {"EX", "EX"},
    // CMap operators
    {"begincmap", "BeginCMap"}, {"endcmap", "EndCMap"}, {"usecmap", "UseCMap"},
    {"begincodespacerange", "BeginCodeSpaceRange"}, {"endcodespacerange", "EndCodeSpaceRange"},
    {"beginbfchar", "BeginBfChar"}, {"endbfchar", "EndBfChar"},
    {"beginbfrange", "BeginBfRange"}, {"endbfrange", "EndBfRange"},
    {"begincidchar", "BeginCidChar"}, {"endcidchar", "EndCidChar"},
    {"begincidrange", "BeginCidRange"}, {"endcidrange", "EndCidRange"},
    {"beginnotdefchar", "BeginNotDefChar"}, {"endnotdefchar", "EndNotDefChar"},
    {"beginnotdefrange", "BeginNotDefRange"}, {"endnotdefrange", "EndNotDefRange"},
    // PostScript operators
    {"begin", "Begin"}, {"end", "End"}, {"def", "Def"}, {"bind", "Bind"}, {"dup", "Dup"},
    {"exch", "Exch"}, {"pop", "Pop"}, {"index", "Index"}, {"roll", "Roll"}, {"copy", "Copy"},
    {"clear", "Clear"}, {"count", "Count"}, {"dict", "Dict"}, {"get", "Get"}, {"put", "Put"},
    {"known", "Known"}, {"where", "Where"}, {"currentdict", "CurrentDict"}, {"if", "If"},
    {"ifelse", "IfElse"}, {"for", "For"}, {"loop", "Loop"}, {"repeat", "Repeat"},
    {"exit", "Exit"}, {"exec", "Exec"}, {"array", "Array"}, {"string", "PsString"},
    {"length", "Length"}, {"getinterval", "GetInterval"}, {"putinterval", "PutInterval"},
    {"aload", "Aload"}, {"astore", "Astore"}, {"definefont", "DefineFont"},
    {"findfont", "FindFont"}, {"makefont", "MakeFont"}, {"scalefont", "ScaleFont"},
    {"setfont", "SetFont"}, {"currentfont", "CurrentFont"}, {"FontDirectory", "FontDirectory"},
    {"eexec", "Eexec"}, {"currentfile", "CurrentFile"}, {"closefile", "CloseFile"},
    {"readonly", "ReadOnly"}, {"executeonly", "ExecuteOnly"}, {"noaccess", "NoAccess"},
    {"mark", "Mark"}, {"counttomark", "CountToMark"}, {"cleartomark", "ClearToMark"},
    {"load", "Load"}, {"store", "Store"}, {"save", "Save"}, {"restore", "Restore"},
    {"setglobal", "SetGlobal"},
};

// This catches a missing or extra row, and the next assertion pins three positions. Two rows
// swapped inside a group pass both, so keep the rows in enumerator order by hand.
static_assert(std::size(kEntries) == Keyword::kUnitCount, "one entry per unit keyword");
static_assert(static_cast<int>(K::BeginCMap) == 90 && static_cast<int>(K::Begin) == 107 &&
              static_cast<int>(K::Unknown) == 160);

// Open-addressing table built at compile time. The hash mixes the length with
// the first two and the last byte, which separates these words well.
constexpr size_t kSlots = 512;
// Kinds in the table run from 0 to 159, so 0xFF can't be mistaken for one.
constexpr uint8_t kEmpty = 0xFF;
// The longest spelling in the table; a longer keyword needs this raised, or lookup would reject it
// before hashing.
constexpr size_t kMaxSpelling = 19;  // "begincodespacerange"

// Needs n >= 1, since it reads p[0] and p[n - 1]. Words alike in length, first two bytes and last
// byte hash the same, as "currentdict" and "currentfont" do; probing and the full comparison in
// lookup tell them apart.
constexpr uint32_t hash_word(const char* p, size_t n) {
  uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u;
  h ^= static_cast<uint8_t>(p[0]) * 0x85EBCA77u;
  if (n > 1) h ^= static_cast<uint8_t>(p[1]) * 0xC2B2AE3Du;
  h ^= static_cast<uint8_t>(p[n - 1]) * 0x27D4EB2Fu;
  // Folds high bits down, because callers keep just the low 9 bits.
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

constexpr std::array<uint8_t, kSlots> build_table() {
  std::array<uint8_t, kSlots> t{};
  for (auto& s : t) s = kEmpty;
  for (size_t k = 0; k < std::size(kEntries); ++k) {
    auto sp = kEntries[k].spelling;
    // The mask stands in for a modulo, which holds as long as kSlots is a power of two. With 160
    // words in 512 slots, probing is sure to find a free one.
    size_t i = hash_word(sp.data(), sp.size()) & (kSlots - 1);
    while (t[i] != kEmpty) i = (i + 1) & (kSlots - 1);
    t[i] = static_cast<uint8_t>(k);
  }
  return t;
}

constexpr auto kTable = build_table();

// One-byte keywords (the commonest in content) by their byte.
constexpr std::array<uint8_t, 256> build_single_byte_table(uint8_t none) {
  std::array<uint8_t, 256> t{};
  for (auto& s : t) s = none;
  // For "q", which is row 18, t['q'] becomes 18; longer spellings are passed over.
  for (size_t k = 0; k < std::size(kEntries); ++k)
    if (kEntries[k].spelling.size() == 1)
      t[static_cast<uint8_t>(kEntries[k].spelling[0])] = static_cast<uint8_t>(k);
  return t;
}

}  // namespace

// Constant-initialised: readers during static initialisation see it filled.
const std::array<uint8_t, 256> Keyword::kByByte = build_single_byte_table(kNoByteKeyword);

Keyword::Kind Keyword::lookup(std::string_view bytes) {
  const size_t n = bytes.size();
  // The empty word must leave here, as hash_word would read before its start.
  if (n == 0 || n > kMaxSpelling) return Kind::Unknown;
  if (n == 1) return lookup_byte(static_cast<uint8_t>(bytes[0]));
  size_t i = hash_word(bytes.data(), n) & (kSlots - 1);
  while (true) {
    uint8_t k = kTable[i];
    // Each word was placed in the first free slot from its hash onward, so meeting a free slot
    // proves the word absent. This also ends the loop, since the table is never full.
    if (k == kEmpty) return Kind::Unknown;
    auto sp = kEntries[k].spelling;
    if (sp.size() == n && std::memcmp(sp.data(), bytes.data(), n) == 0)
      return static_cast<Kind>(k);
    i = (i + 1) & (kSlots - 1);
  }
}

Keyword Keyword::from_bytes(std::string_view bytes) {
  Kind k = lookup(bytes);
  if (k != Kind::Unknown) return Keyword(k);
  return unknown(bytes);
}

// Makes no lookup: unknown("Q") stays Unknown and doesn't equal the unit keyword Q.
Keyword Keyword::unknown(std::string_view bytes) {
  Keyword kw(Kind::Unknown);
  kw.unknown_.assign(bytes.data(), bytes.size());
  return kw;
}

// For Unknown the view points into this object and lasts no longer than its held bytes; for a unit
// keyword it points at static text.
std::string_view Keyword::as_bytes() const {
  if (kind_ == Kind::Unknown) return unknown_;
  return kEntries[static_cast<size_t>(kind_)].spelling;
}

// Unknown is 160, one past the last row, so it has to be answered before indexing.
const char* Keyword::kind_name(Kind k) {
  if (k == Kind::Unknown) return "Unknown";
  return kEntries[static_cast<size_t>(k)].name;
}

std::string_view Keyword::spelling(Kind k) {
  if (k == Kind::Unknown) return {};
  return kEntries[static_cast<size_t>(k)].spelling;
}

std::ostream& operator<<(std::ostream& os, const Keyword& k) {
  os << k.name();
  // An Unknown word shows its bytes, as in Unknown(foo), while endobj prints as EndObj.
  if (k.is_unknown()) os << '(' << k.as_bytes() << ')';
  return os;
}

}  // namespace vostrel
