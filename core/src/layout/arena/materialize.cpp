#include "layout/arena/materialize.h"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layout/analysis/container_analysis.h"
#include "layout/analysis/layout_arena.h"
#include "utils/cancel_poll.h"

namespace vostrel {
namespace {

std::string text_of(const ArenaLookup& arena, StringKey key) {
  return std::string(arena.resolve(key));
}

// One shared name, colour and character style per key, for all the
// characters and painted paths of a page. A page has few keys, and runs of
// characters repeat them: a small table by key goes before the maps, and the
// last style before both.
class NameCache {
 public:
  explicit NameCache(const ArenaLookup& arena) : arena_(arena) {}

  const LTName& get(std::optional<StringKey> key) {
    if (!key) return kNone;
    Recent<StringKey, LTName>& slot = recent_names_[*key % kRecent];
    if (slot.value && slot.key == *key) return *slot.value;
    auto [it, fresh] = names_.try_emplace(*key);
    if (fresh) it->second = LTName(arena_.resolve(*key));
    slot = {*key, &it->second};
    return it->second;
  }

  const LTColor& color(ColorId id) {
    Recent<ColorId, LTColor>& slot = recent_colors_[id % kRecent];
    if (slot.value && slot.key == id) return *slot.value;
    auto [it, fresh] = colors_.try_emplace(id);
    if (fresh) it->second = LTColor(arena_.color(id));
    slot = {id, &it->second};
    return it->second;
  }

  const LTCharStyle& style(const ArenaChar& c) {
    const StyleKey key = StyleKey::of(c);
    if (last_style_ && key == last_key_) [[likely]]
      return *last_style_;
    return new_style(c, key);
  }

  // The style of a painted path. Dash patterns are compared with the last
  // dashed style's only: few pages vary them.
  const LTPathStyle& path_style(ArenaPathAttrs& a) {
    const PathKey key = PathKey::of(a);
    if (a.dashing_style) {
      if (last_dashed_ && key == last_dashed_key_ &&
          same_dashing(*(*last_dashed_)->dashing_style, *a.dashing_style)) {
        return *last_dashed_;
      }
      last_dashed_key_ = key;
      last_dashed_ = path_style_of(a);
      return *last_dashed_;
    }
    if (last_path_ && key == last_path_key_) return *last_path_;
    auto [it, fresh] = path_styles_.try_emplace(key);
    if (fresh) it->second = path_style_of(a);
    last_path_key_ = key;
    last_path_ = &it->second;
    return it->second;
  }

 private:
  static constexpr size_t kRecent = 16;
  static inline const LTName kNone{};

  // Map entries stay where they are while the map grows.
  template <class Key, class Value>
  struct Recent {
    Key key{};
    const Value* value = nullptr;
  };

  // Everything of a character that goes into its style; an absent optional
  // key is kept apart from every present one by its flag.
  struct StyleKey {
    StringKey fontname = 0;
    StringKey tag = 0;
    StringKey ncs = 0;
    StringKey scs = 0;
    int32_t mcid = 0;
    uint8_t present = 0;  // bits: mcid, tag, ncs, scs, upright
    ColorId ncolor = 0;
    ColorId scolor = 0;

    static StyleKey of(const ArenaChar& c) {
      StyleKey k;
      k.fontname = c.fontname;
      k.tag = c.tag.value_or(0);
      k.ncs = c.ncs_name.value_or(0);
      k.scs = c.scs_name.value_or(0);
      k.mcid = c.mcid.value_or(0);
      k.present = static_cast<uint8_t>(c.mcid.has_value() | c.tag.has_value() << 1 |
                                       c.ncs_name.has_value() << 2 |
                                       c.scs_name.has_value() << 3 | c.upright << 4);
      k.ncolor = c.ncolor;
      k.scolor = c.scolor;
      return k;
    }
    bool operator==(const StyleKey&) const = default;
  };
  // The fields of a style key mixed into one hash.
  static size_t mix(std::initializer_list<uint64_t> fields) {
    uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (uint64_t v : fields) {
      h = (h ^ v) * 0x100000001B3ULL;
      h ^= h >> 29;
    }
    return static_cast<size_t>(h);
  }
  struct StyleKeyHash {
    size_t operator()(const StyleKey& k) const {
      return mix({uint64_t{k.fontname}, uint64_t{k.tag}, uint64_t{k.ncs}, uint64_t{k.scs},
                  uint64_t{static_cast<uint32_t>(k.mcid)}, uint64_t{k.present},
                  uint64_t{k.ncolor}, uint64_t{k.scolor}});
    }
  };

  // A style other than the last one: out of line, so that the common case
  // above stays small enough to inline.
  [[gnu::noinline]] const LTCharStyle& new_style(const ArenaChar& c, const StyleKey& key) {
    auto [it, fresh] = styles_.try_emplace(key);
    if (fresh) {
      LTCharStyle::Fields f;
      f.fontname = LTFontName(get(c.fontname));
      f.mcid = c.mcid;
      f.upright = c.upright;
      f.tag = get(c.tag);
      f.ncs = get(c.ncs_name);
      f.scs = get(c.scs_name);
      f.non_stroking_color = color(c.ncolor);
      f.stroking_color = color(c.scolor);
      it->second = LTCharStyle(std::move(f));
    }
    last_key_ = key;
    last_style_ = &it->second;
    return it->second;
  }

  // Everything of a painted path that goes into its style but the dashes;
  // the line width by its bits, so that -0 and NaN payloads stay apart.
  struct PathKey {
    uint64_t linewidth = 0;
    ColorId scolor = 0;
    ColorId ncolor = 0;
    StringKey tag = 0;
    int32_t mcid = 0;
    uint8_t present = 0;  // bits: mcid, tag

    static PathKey of(const ArenaPathAttrs& a) {
      PathKey k;
      k.linewidth = std::bit_cast<uint64_t>(a.linewidth);
      k.scolor = a.stroking_color;
      k.ncolor = a.non_stroking_color;
      k.tag = a.tag.value_or(0);
      k.mcid = a.mcid.value_or(0);
      k.present = static_cast<uint8_t>(a.mcid.has_value() | a.tag.has_value() << 1);
      return k;
    }
    bool operator==(const PathKey&) const = default;
  };
  struct PathKeyHash {
    size_t operator()(const PathKey& k) const {
      return mix({k.linewidth, uint64_t{k.scolor}, uint64_t{k.ncolor}, uint64_t{k.tag},
                  uint64_t{static_cast<uint32_t>(k.mcid)}, uint64_t{k.present}});
    }
  };

  // Equal to the bit, as the values will be read back.
  static bool same_dashing(const LTDashing& held, const ArenaDashing& d) {
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    const auto& [array, phase] = held;
    return bits(phase) == bits(d.second) && std::ranges::equal(array, d.first, {}, bits, bits);
  }

  LTPathStyle path_style_of(ArenaPathAttrs& a) {
    LTPathStyle::Fields f;
    f.linewidth = a.linewidth;
    // Stroking colour first, then non-stroking.
    f.stroking_color = color(a.stroking_color);
    f.non_stroking_color = color(a.non_stroking_color);
    if (a.dashing_style) f.dashing_style = SharedValue<LTDashing>(std::move(*a.dashing_style));
    f.tag = get(a.tag);
    f.mcid = a.mcid;
    return LTPathStyle(std::move(f));
  }

  const ArenaLookup& arena_;
  std::unordered_map<StringKey, LTName> names_;
  std::unordered_map<ColorId, LTColor> colors_;
  std::unordered_map<StyleKey, LTCharStyle, StyleKeyHash> styles_;
  std::array<Recent<StringKey, LTName>, kRecent> recent_names_{};
  std::array<Recent<ColorId, LTColor>, kRecent> recent_colors_{};
  StyleKey last_key_;
  const LTCharStyle* last_style_ = nullptr;
  std::unordered_map<PathKey, LTPathStyle, PathKeyHash> path_styles_;
  PathKey last_path_key_;
  const LTPathStyle* last_path_ = nullptr;
  PathKey last_dashed_key_;
  std::optional<LTPathStyle> last_dashed_;
};

// Fills a character where it will live.
void fill_char(LTChar& ch, const ArenaChar& c, const ArenaLookup& arena, NameCache& names) {
  ch.component = LTComponent::from_box(c.bbox);
  ch.matrix = c.matrix;
  ch.size = c.size;
  ch.adv = c.adv;
  ch.text.assign(arena.resolve(c.text));
  ch.style = names.style(c);
}

LTItem materialize_image(ArenaImage& im, const ArenaLookup& arena) {
  std::vector<std::string> names;
  names.reserve(im.colorspace.size());
  for (StringKey k : im.colorspace) names.push_back(text_of(arena, k));
  return LTImage::create(arena.resolve(im.name), im.bbox, im.srcsize, im.imagemask, im.bits,
                         std::move(names));
}

void materialize_into(ArenaItem&& item, const ArenaLookup& arena, NameCache& names,
                      std::vector<LTItem>& out);

// Every item of `items` appended to `out`, in order.
template <class List>
void materialize_items(List& items, const ArenaLookup& arena, NameCache& names,
                       std::vector<LTItem>& out) {
  out.reserve(out.size() + items.size());
  CancelPoll poll;
  for (ArenaItem& item : items) {
    if (poll.stop()) break;
    materialize_into(std::move(item), arena, names, out);
  }
}

// One item of the matching kind appended to `out`; characters and painted
// paths are made where they stay rather than moved there, figures recurse.
void materialize_into(ArenaItem&& item, const ArenaLookup& arena, NameCache& names,
                      std::vector<LTItem>& out) {
  if (const auto* c = item.get_if<ArenaChar>()) {
    fill_char(std::get<LTChar>(out.emplace_back(std::in_place_type<LTChar>)), *c, arena, names);
    return;
  }
  if (auto* l = item.get_if<ArenaLine>()) {
    const LTPathStyle& style = names.path_style(*l);
    LTLine& line = std::get<LTLine>(out.emplace_back(std::in_place_type<LTLine>));
    line.curve.assign_styled(std::array<LTPoint, 2>{l->p0, l->p1}, l->stroke, l->fill,
                             l->evenodd, style, std::move(l->original_path), l->path_from_points);
    return;
  }
  if (auto* r = item.get_if<ArenaRect>()) {
    const LTPathStyle& style = names.path_style(*r);
    std::get<LTRect>(out.emplace_back(std::in_place_type<LTRect>))
        .assign_styled(r->bbox, r->stroke, r->fill, r->evenodd, style, std::move(r->original_path),
                       r->path_from_points);
    return;
  }
  if (auto* cv = item.get_if<ArenaCurve>()) {
    const LTPathStyle& style = names.path_style(*cv);
    std::get<LTCurve>(out.emplace_back(std::in_place_type<LTCurve>))
        .assign_styled(cv->pts, cv->stroke, cv->fill, cv->evenodd, style,
                       std::move(cv->original_path), cv->path_from_points, cv->control);
    return;
  }
  if (auto* im = item.get_if<ArenaImage>()) {
    out.push_back(materialize_image(*im, arena));
    return;
  }
  ArenaFigure& fig = std::get<ArenaFigure>(item.value);
  LTFigure figure = LTFigure::create(arena.resolve(fig.name), fig.bbox, fig.matrix);
  materialize_items(fig.items, arena, names, figure.container.items);
  out.emplace_back(Owned<LTFigure>(std::move(figure)));
}

}  // namespace

LTItem materialize_item(ArenaItem&& item, const ArenaLookup& arena) {
  NameCache names(arena);
  std::vector<LTItem> one;
  materialize_into(std::move(item), arena, names, one);
  return std::move(one.front());
}

LTPage materialize(ArenaPage&& page, const ArenaLookup& arena) {
  LTPage out = LTPage::create(page.pageid, page.bbox, page.rotate);
  NameCache names(arena);
  materialize_items(page.items, arena, names, out.container.items);
  // The list stays with the caller, empty, to be used again.
  page.items.clear();
  return out;
}

LTPage materialize_analyzed(ArenaPage&& page, const ArenaLookup& arena, const LAParams& laparams,
                            SlabPool* slabs) {
  LTPage out = LTPage::create(page.pageid, page.bbox, page.rotate);
  NameCache names(arena);
  // Top-level characters go straight into the analysis' block; everything
  // else keeps its drawing order, as analyze would find it.
  LayoutArena layout;
  layout.use_slabs(slabs);
  // The block is kept with the page: reserve the characters only.
  size_t nchars = 0;
  for (const ArenaItem& item : page.items) nchars += item.get_if<ArenaChar>() != nullptr;
  layout.reserve_chars(nchars);
  CancelPoll poll;
  for (ArenaItem& item : page.items) {
    if (poll.stop()) break;
    if (const auto* c = item.get_if<ArenaChar>()) fill_char(layout.emplace_char(), *c, arena, names);
  }
  // The other items are made once the boxes are known, straight into the
  // page's list.
  auto emit_others = [&](std::vector<LTItem>& to) {
    for (ArenaItem& item : page.items) {
      if (poll.stop()) break;
      if (item.get_if<ArenaChar>() == nullptr) materialize_into(std::move(item), arena, names, to);
    }
  };
  analyze_with_arena(out.container, layout, page.items.size() - nchars, emit_others, laparams);
  page.items.clear();
  return out;
}

}  // namespace vostrel
