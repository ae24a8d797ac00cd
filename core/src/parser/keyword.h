// Keyword: every bare word the PostScript-style syntax knows (structure and
// brackets of PDF files, content-stream operators, CMap operators and a set of
// PostScript operators). Any other word keeps its bytes as `Unknown`.
//
// Both tokenizers call Keyword::from_bytes for every keyword token, so known
// words are found by a compile-time hash table without allocating; only
// `Unknown` copies its bytes (short words stay in the string's inline buffer).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "model/shared_bytes.h"

namespace vostrel {

class Keyword {
 public:
  // Declaration order is part of the interface; the enumerator names are the
  // keywords' debug texts (see kind_name).
  enum class Kind : uint8_t {
    // Structure (17)
    ArrayStart, ArrayEnd, DictStart, DictEnd, BraceOpen, BraceClose, True, False, Null, Obj,
    EndObj, R, Stream, EndStream, Xref, Trailer, StartXref,
    // Content-stream operators (73)
    Q, Qq, Cm, Ww, J, Jj, M, D, Ri, I, Gs, Mm, L, C, V, Y, H, Re, S, Ss, F, Ff, FStar, B, BStar,
    Bb, BbStar, N, WClip, WStar, BT, ET, Tc, Tw, Tz, TL, Tf, Tr, Ts, Td, TD, Tm, TStar, Tj, TJ,
    Quote, DoubleQuote, CS, Cs, SC, SCN, Sc, Scn, G, Gg, RG, Rg, K, Kk, Do, BI, ID, EI, MP, DP,
    BMC, BDC, EMC, Sh, D0, D1, BX, EX,
    // CMap operators (17)
    BeginCMap, EndCMap, UseCMap, BeginCodeSpaceRange, EndCodeSpaceRange, BeginBfChar, EndBfChar,
    BeginBfRange, EndBfRange, BeginCidChar, EndCidChar, BeginCidRange, EndCidRange,
    BeginNotDefChar, EndNotDefChar, BeginNotDefRange, EndNotDefRange,
    // PostScript operators (53)
    Begin, End, Def, Bind, Dup, Exch, Pop, Index, Roll, Copy, Clear, Count, Dict, Get, Put, Known,
    Where, CurrentDict, If, IfElse, For, Loop, Repeat, Exit, Exec, Array, PsString, Length,
    GetInterval, PutInterval, Aload, Astore, DefineFont, FindFont, MakeFont, ScaleFont, SetFont,
    CurrentFont, FontDirectory, Eexec, CurrentFile, CloseFile, ReadOnly, ExecuteOnly, NoAccess,
    Mark, CountToMark, ClearToMark, Load, Store, Save, Restore, SetGlobal,
    // Any other word; holds its bytes.
    Unknown,
  };

  static constexpr size_t kUnitCount = static_cast<size_t>(Kind::Unknown);  // 160

  // A unit keyword (for Kind::Unknown: the empty unknown word).
  constexpr Keyword(Kind kind = Kind::Null) : kind_(kind) {}  // NOLINT: implicit on purpose

  // The keyword spelled exactly `bytes` (case-sensitive, no trimming); any
  // other word, the empty one included, is Unknown holding a copy.
  static Keyword from_bytes(std::string_view bytes);
  static Keyword from_bytes(ByteView bytes) {
    return from_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  static Keyword unknown(std::string_view bytes);

  // The kind spelled exactly `bytes`, or Kind::Unknown; never allocates.
  static Kind lookup(std::string_view bytes);
  // The same for a one-byte spelling, inline: the operator loop's commonest.
  static Kind lookup_byte(uint8_t b) {
    const uint8_t k = kByByte[b];
    return k == kNoByteKeyword ? Kind::Unknown : static_cast<Kind>(k);
  }

  // The spelling of a unit keyword, or the held bytes of Unknown.
  std::string_view as_bytes() const;
  ByteView as_byte_view() const {
    auto s = as_bytes();
    return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }

  // Assignments without moving a string when the keyword is a unit one
  // (the operator loop's form); the same result as `*this = Keyword(k)` and
  // `*this = std::move(o)`.
  void set_unit(Kind k) {
    kind_ = k;
    unknown_.clear();
  }
  void take(Keyword& o) {
    if (o.kind_ == Kind::Unknown)
      *this = std::move(o);
    else
      set_unit(o.kind_);
  }

  Kind kind() const { return kind_; }
  bool is(Kind k) const { return kind_ == k; }
  bool is_unknown() const { return kind_ == Kind::Unknown; }

  // The debug text: the variant name ("EndObj", "Unknown").
  const char* name() const { return kind_name(kind_); }
  static const char* kind_name(Kind k);
  // The spelling of a unit kind; empty for Unknown.
  static std::string_view spelling(Kind k);

  bool operator==(const Keyword& o) const {
    return kind_ == o.kind_ && (kind_ != Kind::Unknown || unknown_ == o.unknown_);
  }
  bool operator==(Kind k) const { return kind_ == k; }

 private:
  static constexpr uint8_t kNoByteKeyword = 0xFF;
  // The kind of each one-byte keyword by its byte, kNoByteKeyword elsewhere.
  static const std::array<uint8_t, 256> kByByte;

  Kind kind_;
  std::string unknown_;  // bytes of an Unknown word
};

std::ostream& operator<<(std::ostream& os, const Keyword& k);

}  // namespace vostrel
