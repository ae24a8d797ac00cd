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

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      lines.push_back(font_text::trim_unicode_white_space(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return lines;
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

// Pairs of sequences (code, text), read without building the token list:
// these lines make up most of a ToUnicode map.
void parse_bfchar_line(std::string_view line, UnicodeMap& map, Bytes& scratch) {
  size_t pos = 0;
  std::string_view code, text;
  while (next_hex_sequence(line, pos, code) && next_hex_sequence(line, pos, text)) {
    auto cid = parse_hex_value(code);
    if (parse_hex_bytes_into(text, scratch) && cid) map.add_cid2unichr_bytes(*cid, scratch);
  }
}

void parse_bfrange_line(std::string_view line, UnicodeMap& map) {
  const auto tokens = extract_hex_sequences(line);
  if (tokens.size() < 3) return;
  auto first = parse_hex_value(tokens[0]);
  auto last = parse_hex_value(tokens[1]);
  if (!first || !last) return;
  if (line.find('[') != std::string_view::npos) {
    for (size_t k = 2; k < tokens.size(); ++k) {
      const uint64_t cid = uint64_t{*first} + (k - 2);
      if (cid > *last) break;
      if (auto dst = parse_hex_bytes(tokens[k])) map.add_cid2unichr_bytes(static_cast<uint32_t>(cid), *dst);
    }
    return;
  }
  if (auto dst = parse_hex_bytes(tokens[2])) map.add_bf_range(*first, *last, *dst);
}

void parse_cidchar_line(std::string_view line, UnicodeMap& map) {
  const auto tokens = extract_hex_sequences(line);
  if (tokens.empty()) return;
  auto cid = parse_hex_value(tokens[0]);
  if (!cid) return;
  auto value = trailing_decimal(line);
  if (value && font_text::is_scalar_value(*value)) map.add_cid2unichr(*cid, font_text::utf8_of(*value));
}

void parse_cidrange_line(std::string_view line, UnicodeMap& map, size_t& budget) {
  const auto tokens = extract_hex_sequences(line);
  if (tokens.size() < 2) return;
  auto first = parse_hex_value(tokens[0]);
  auto last = parse_hex_value(tokens[1]);
  if (!first || !last) return;
  auto base = trailing_decimal(line);
  if (!base) return;
  // Codes stop at 0xFFFF, as CIDs do: one line adds at most 65536 entries.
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

template <class ParseLine>
void scan_blocks(const std::vector<std::string_view>& lines, std::string_view begin_kw,
                 std::string_view end_kw, BlockKind kind, ParseLine parse_line) {
  bool open = false;
  std::vector<std::string_view> collected;
  for (std::string_view line : lines) {
    if (ends_with(line, begin_kw)) {
      open = true;
      collected.clear();
      continue;
    }
    if (line == end_kw) {
      if (open && kind == BlockKind::Range)
        for (std::string_view l : collected) parse_line(l);
      collected.clear();
      open = false;
      continue;
    }
    if (!open) continue;
    if (kind == BlockKind::Char)
      parse_line(line);
    else if (!line.empty())
      collected.push_back(line);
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
  const auto lines = split_lines(text);
  UnicodeMap map;
  size_t budget = kMaxCidRangeEntries;
  Bytes scratch;
  scan_blocks(lines, "beginbfchar", "endbfchar", BlockKind::Char,
              [&](std::string_view l) { parse_bfchar_line(l, map, scratch); });
  scan_blocks(lines, "beginbfrange", "endbfrange", BlockKind::Range,
              [&](std::string_view l) { parse_bfrange_line(l, map); });
  scan_blocks(lines, "begincidchar", "endcidchar", BlockKind::Char,
              [&](std::string_view l) { parse_cidchar_line(l, map); });
  scan_blocks(lines, "begincidrange", "endcidrange", BlockKind::Range,
              [&](std::string_view l) { parse_cidrange_line(l, map, budget); });
  map.build_range_index();
  return map;
}

}  // namespace vostrel
