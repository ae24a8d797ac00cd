#include "font/tounicode_parser.h"

#include <algorithm>
#include <string>

namespace vostrel {

namespace {

std::string_view strip_brackets(std::string_view token) {
  while (!token.empty() && token.front() == '<') token.remove_prefix(1);
  while (!token.empty() && token.back() == '>') token.remove_suffix(1);
  return token;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned 32-bit decimal: optional "+", then digits only.
std::optional<uint32_t> parse_decimal_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// The decimal after the last ">" of the line.
std::optional<uint32_t> trailing_decimal(std::string_view line) {
  const size_t gt = line.rfind('>');
  if (gt == std::string_view::npos) return std::nullopt;
  return parse_decimal_u32(font_text::trim_unicode_white_space(line.substr(gt + 1)));
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The next "<...>" of `line` from `pos` on, as extract_hex_sequences finds
// them; advances `pos` past it.
bool next_hex_sequence(std::string_view line, size_t& pos, std::string_view& token) {
  const size_t lt = line.find('<', pos);
  if (lt == std::string_view::npos) return false;
  const size_t gt = line.find('>', lt + 1);
  if (gt == std::string_view::npos) return false;
  token = line.substr(lt, gt - lt + 1);
  pos = gt + 1;
  return true;
}

// parse_hex_bytes into a reused buffer; false where it gives none.
bool parse_hex_bytes_into(std::string_view token, Bytes& out) {
  const std::string_view s = strip_brackets(token);
  if (s.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int v;
    if (s[i] == '+') {
      v = hex_digit(s[i + 1]);
    } else {
      const int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
      v = (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
    }
    if (v < 0) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// One entry as read by tokens: its hexadecimal strings in order, whether they
// came in an array (bfrange), and the number that ends it (cidchar, cidrange).
struct TokenEntry {
  std::vector<std::string_view> hex;
  bool array = false;
  std::string_view number;
};

// The entry readers below are shared by both readings: a line holds one
// entry (several for bfchar), a token entry exactly one.

void add_bfchar(std::string_view code, std::string_view text, UnicodeMap& map, Bytes& scratch) {
  auto cid = parse_hex_value(code);
  if (parse_hex_bytes_into(text, scratch) && cid) map.add_cid2unichr_bytes(*cid, scratch);
}

void add_bfrange(const std::vector<std::string_view>& tokens, bool array, UnicodeMap& map) {
  if (tokens.size() < 3) return;
  auto first = parse_hex_value(tokens[0]);
  auto last = parse_hex_value(tokens[1]);
  if (!first || !last) return;
  if (array) {
    for (size_t k = 2; k < tokens.size(); ++k) {
      const uint64_t cid = uint64_t{*first} + (k - 2);
      if (cid > *last) break;
      if (auto dst = parse_hex_bytes(tokens[k])) map.add_cid2unichr_bytes(static_cast<uint32_t>(cid), *dst);
    }
    return;
  }
  if (auto dst = parse_hex_bytes(tokens[2])) map.add_bf_range(*first, *last, *dst);
}

void add_cidchar(const std::vector<std::string_view>& tokens, std::optional<uint32_t> value, UnicodeMap& map) {
  if (tokens.empty()) return;
  auto cid = parse_hex_value(tokens[0]);
  if (!cid) return;
  if (value && font_text::is_scalar_value(*value)) map.add_cid2unichr(*cid, font_text::utf8_of(*value));
}

void add_cidrange(const std::vector<std::string_view>& tokens, std::optional<uint32_t> base, UnicodeMap& map,
                  size_t& budget) {
  if (tokens.size() < 2) return;
  auto first = parse_hex_value(tokens[0]);
  auto last = parse_hex_value(tokens[1]);
  if (!first || !last || !base) return;
  // Codes stop at 0xFFFF, as CIDs do: one entry adds at most 65536 entries.
  const uint64_t end = std::min<uint64_t>(*last, kMaxCidRangeCode);
  for (uint64_t c = *first; c <= end && budget > 0; ++c, --budget) {
    const uint64_t value = uint64_t{*base} + (c - *first);
    if (value <= 0xFFFFFFFFu && font_text::is_scalar_value(static_cast<uint32_t>(value)))
      map.add_cid2unichr(static_cast<uint32_t>(c), font_text::utf8_of(static_cast<uint32_t>(value)));
    else if (value > 0x10FFFF)
      break;  // every later value is out of range as well
  }
}

enum class BlockKind { Char, Range };

// One kind of block: its keywords, and whether its entries are parsed at
// once (Char) or at the end keyword (Range).
struct BlockSyntax {
  enum class Block { BfChar, BfRange, CidChar, CidRange } block;
  std::string_view begin_kw;
  std::string_view end_kw;
  BlockKind kind;
};

using Block = BlockSyntax::Block;
constexpr BlockSyntax kBlocks[] = {
    {Block::BfChar, "beginbfchar", "endbfchar", BlockKind::Char},
    {Block::BfRange, "beginbfrange", "endbfrange", BlockKind::Range},
    {Block::CidChar, "begincidchar", "endcidchar", BlockKind::Char},
    {Block::CidRange, "begincidrange", "endcidrange", BlockKind::Range},
};

// Both readings of the four kinds of block into one map.
class BlockReader {
 public:
  explicit BlockReader(UnicodeMap& map) : map_(map) {}

  // A line inside a block.
  void line(Block block, std::string_view line) {
    if (block == Block::BfChar) {
      // Pairs read without building the token list: these lines make up
      // most of a ToUnicode map.
      size_t pos = 0;
      std::string_view code, text;
      while (next_hex_sequence(line, pos, code) && next_hex_sequence(line, pos, text))
        add_bfchar(code, text, map_, scratch_);
      return;
    }
    const auto tokens = extract_hex_sequences(line);
    if (block == Block::BfRange)
      add_bfrange(tokens, line.find('[') != std::string_view::npos, map_);
    else if (block == Block::CidChar)
      add_cidchar(tokens, trailing_decimal(line), map_);
    else
      add_cidrange(tokens, trailing_decimal(line), map_, budget_);
  }

  // An entry read by tokens.
  void entry(Block block, const TokenEntry& e) {
    if (block == Block::BfChar) {
      if (e.hex.size() == 2) add_bfchar(e.hex[0], e.hex[1], map_, scratch_);
    } else if (block == Block::BfRange) {
      add_bfrange(e.hex, e.array, map_);
    } else if (block == Block::CidChar) {
      add_cidchar(e.hex, parse_decimal_u32(e.number), map_);
    } else {
      add_cidrange(e.hex, parse_decimal_u32(e.number), map_, budget_);
    }
  }

 private:
  UnicodeMap& map_;
  Bytes scratch_;
  size_t budget_ = kMaxCidRangeEntries;
};

// PostScript white space and delimiters: they end a word.
bool is_delimiter(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '\f': case '\v': case '\0':
    case '<': case '>': case '[': case ']': case '(': case ')': case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

bool is_eol(char c) { return c == '\r' || c == '\n'; }

size_t line_end(std::string_view text, size_t pos) {
  while (pos < text.size() && !is_eol(text[pos])) ++pos;
  return pos;
}

// The first occurrence of `kw` in `line` that stands as a word of its own.
size_t find_keyword(std::string_view line, std::string_view kw) {
  for (size_t p = line.find(kw); p != std::string_view::npos; p = line.find(kw, p + 1)) {
    const size_t after = p + kw.size();
    if ((p == 0 || is_delimiter(line[p - 1])) && (after == line.size() || is_delimiter(line[after]))) return p;
  }
  return std::string_view::npos;
}

// Tokens of a block read across line ends: hexadecimal strings (which, as in
// the line reading, never span a line end), array brackets and words;
// comments are skipped.
class BlockTokenizer {
 public:
  enum class Type { Hex, Open, Close, Word };
  struct Token {
    Type type;
    std::string_view text;
    size_t end;  // position after the token
  };

  BlockTokenizer(std::string_view text, size_t pos) : text_(text), pos_(pos) {}

  std::optional<Token> next() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      const size_t at = pos_;
      if (c == '%') {
        pos_ = line_end(text_, pos_);
      } else if (c == '<') {
        const size_t close = text_.find_first_of(">\r\n", at + 1);
        if (close != std::string_view::npos && text_[close] == '>') {
          pos_ = close + 1;
          return token(Type::Hex, at);
        }
        ++pos_;  // no ">" on this line: not a token
      } else if (c == '[' || c == ']') {
        ++pos_;
        return token(c == '[' ? Type::Open : Type::Close, at);
      } else if (is_delimiter(c)) {
        ++pos_;
      } else {
        while (pos_ < text_.size() && !is_delimiter(text_[pos_])) ++pos_;
        return token(Type::Word, at);
      }
    }
    return std::nullopt;
  }

 private:
  Token token(Type type, size_t at) const { return Token{type, text_.substr(at, pos_ - at), pos_}; }

  std::string_view text_;
  size_t pos_;
};

// Groups the tokens of a block into entries: two hexadecimal strings
// (bfchar); two and then a third or an array of them (bfrange); hexadecimal
// strings ended by a number (cidchar, cidrange). A token that cannot
// continue the entry (a stray word or bracket) drops what was gathered.
class EntryAssembler {
 public:
  explicit EntryAssembler(Block block) : block_(block) {}

  void reset() { entry_ = TokenEntry{}; }

  // The entry this token completes, if any.
  std::optional<TokenEntry> feed(const BlockTokenizer::Token& t) {
    using Type = BlockTokenizer::Type;
    switch (block_) {
      case Block::BfChar:
        if (t.type != Type::Hex) break;
        entry_.hex.push_back(t.text);
        if (entry_.hex.size() == 2) return take();
        return std::nullopt;
      case Block::BfRange:
        if (entry_.array) {
          if (t.type == Type::Close) return take();
          if (t.type != Type::Hex) break;
          entry_.hex.push_back(t.text);
          return std::nullopt;
        }
        if (t.type == Type::Open && entry_.hex.size() == 2) {
          entry_.array = true;
          return std::nullopt;
        }
        if (t.type != Type::Hex) break;
        entry_.hex.push_back(t.text);
        if (entry_.hex.size() == 3) return take();
        return std::nullopt;
      case Block::CidChar:
      case Block::CidRange:
        if (t.type == Type::Hex) {
          entry_.hex.push_back(t.text);
          return std::nullopt;
        }
        if (t.type != Type::Word || entry_.hex.empty()) break;
        entry_.number = t.text;
        return take();
    }
    reset();
    return std::nullopt;
  }

  // At the end keyword: an array left open still counts, as it does in a line.
  std::optional<TokenEntry> finish() {
    if (entry_.array) return take();
    reset();
    return std::nullopt;
  }

 private:
  std::optional<TokenEntry> take() {
    TokenEntry e = std::move(entry_);
    reset();
    return e;
  }

  Block block_;
  TokenEntry entry_;
};

struct TokenBlockEnd {
  enum class How { Closed, LineMode, Exhausted } how;
  size_t resume;  // after the end keyword; or the end of the line that opened a line-read block
};

// Reads a block whose entries follow its begin keyword on the same line, by
// tokens up to its end keyword, whatever the line ends between them.
TokenBlockEnd read_token_block(std::string_view text, size_t from, const BlockSyntax& syn, BlockReader& reader) {
  BlockTokenizer tokens(text, from);
  EntryAssembler entries(syn.block);
  std::vector<TokenEntry> collected;
  while (auto t = tokens.next()) {
    if (t->type == BlockTokenizer::Type::Word) {
      if (t->text == syn.end_kw) {
        if (auto e = entries.finish()) collected.push_back(std::move(*e));
        for (const TokenEntry& e : collected) reader.entry(syn.block, e);
        return {TokenBlockEnd::How::Closed, t->end};
      }
      if (t->text == syn.begin_kw) {
        const size_t eol = line_end(text, t->end);
        // Ending its line, the keyword opens a block read by lines, as it
        // always has.
        if (font_text::trim_unicode_white_space(text.substr(t->end, eol - t->end)).empty())
          return {TokenBlockEnd::How::LineMode, eol};
        entries.reset();
        collected.clear();
        continue;
      }
    }
    if (auto e = entries.feed(*t)) {
      if (syn.kind == BlockKind::Char)
        reader.entry(syn.block, *e);
      else
        collected.push_back(std::move(*e));
    }
  }
  return {TokenBlockEnd::How::Exhausted, text.size()};
}

// One scan over the text for one kind of block. Lines (split at every CR and
// LF, trimmed) are read as they always were: a line ending with the begin
// keyword opens a block, a line that is exactly the end keyword closes it,
// and each line between holds entries. A begin keyword followed on its line
// by more text (a map written on one line) starts a block read by tokens
// instead; after its end keyword the rest of that line is read as a line.
void scan_blocks(std::string_view text, const BlockSyntax& syn, BlockReader& reader) {
  bool open = false;
  std::vector<std::string_view> collected;
  size_t pos = 0;
  for (;;) {
    const size_t eol = line_end(text, pos);
    const std::string_view line = font_text::trim_unicode_white_space(text.substr(pos, eol - pos));
    if (!open) {
      const size_t kw = find_keyword(line, syn.begin_kw);
      if (kw != std::string_view::npos && kw + syn.begin_kw.size() < line.size()) {
        const size_t from = static_cast<size_t>(line.data() - text.data()) + kw + syn.begin_kw.size();
        const TokenBlockEnd end = read_token_block(text, from, syn, reader);
        if (end.how == TokenBlockEnd::How::Exhausted) return;
        if (end.how == TokenBlockEnd::How::Closed) {
          pos = end.resume;
          continue;
        }
        open = true;
        collected.clear();
        if (end.resume >= text.size()) return;
        pos = end.resume + 1;
        continue;
      }
    }
    if (ends_with(line, syn.begin_kw)) {
      open = true;
      collected.clear();
    } else if (line == syn.end_kw) {
      if (open && syn.kind == BlockKind::Range)
        for (std::string_view l : collected) reader.line(syn.block, l);
      collected.clear();
      open = false;
    } else if (open) {
      if (syn.kind == BlockKind::Char)
        reader.line(syn.block, line);
      else if (!line.empty())
        collected.push_back(line);
    }
    if (eol >= text.size()) return;
    pos = eol + 1;
  }
}

}  // namespace

std::vector<std::string_view> extract_hex_sequences(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  while (true) {
    const size_t lt = line.find('<', pos);
    if (lt == std::string_view::npos) break;
    const size_t gt = line.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    tokens.push_back(line.substr(lt, gt - lt + 1));
    pos = gt + 1;
  }
  return tokens;
}

std::optional<uint32_t> parse_hex_value(std::string_view token) {
  std::string_view s = strip_brackets(token);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

std::optional<Bytes> parse_hex_bytes(std::string_view token) {
  Bytes out;
  if (!parse_hex_bytes_into(token, out)) return std::nullopt;
  return out;
}

UnicodeMap parse_tounicode_cmap(ByteView data) {
  const std::string text =
      font_text::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  UnicodeMap map;
  BlockReader reader(map);
  for (const BlockSyntax& syn : kBlocks) scan_blocks(text, syn, reader);
  map.build_range_index();
  return map;
}

}  // namespace vostrel
