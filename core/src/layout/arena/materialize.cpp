#include "layout/arena/materialize.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vostrel {
namespace {

std::string text_of(const ArenaLookup& arena, StringKey key) {
  return std::string(arena.resolve(key));
}

std::optional<std::string> text_of(const ArenaLookup& arena, std::optional<StringKey> key) {
  if (!key) return std::nullopt;
  return text_of(arena, *key);
}

std::vector<double> color_of(const ArenaLookup& arena, ColorId id) {
  auto c = arena.color(id);
  return std::vector<double>(c.begin(), c.end());
}

std::optional<std::vector<LTPathOp>> path_of(std::optional<std::vector<ArenaPathOp>>&& path) {
  if (!path) return std::nullopt;
  // ArenaPoint and LTPoint are the same pair type, so the lists move over.
  static_assert(std::is_same_v<ArenaPathOp, LTPathOp>);
  return std::move(path);
}

template <class Shape, class MakePlain, class MakeDashed>
Shape make_path_shape(ArenaPathAttrs& attrs, const ArenaLookup& arena, MakePlain&& plain,
                      MakeDashed&& dashed) {
  // Stroking colour first, then non-stroking.
  std::vector<double> stroking = color_of(arena, attrs.stroking_color);
  std::vector<double> non_stroking = color_of(arena, attrs.non_stroking_color);
  Shape shape = (!attrs.original_path && !attrs.dashing_style)
                    ? plain(std::move(stroking), std::move(non_stroking))
                    : dashed(std::move(stroking), std::move(non_stroking),
                             path_of(std::move(attrs.original_path)),
                             std::move(attrs.dashing_style));
  shape.set_marked_content(attrs.mcid, text_of(arena, attrs.tag));
  return shape;
}

LTItem materialize_char(ArenaChar& c, const ArenaLookup& arena) {
  LTChar ch = LTChar::with_colors_matrix(c.bbox, arena.resolve(c.text), arena.resolve(c.fontname),
                                         c.size, c.upright, c.adv, c.matrix, c.mcid,
                                         text_of(arena, c.tag), LTColor(arena.color(c.ncolor)),
                                         LTColor(arena.color(c.scolor)));
  if (c.ncs_name) ch.set_ncs(text_of(arena, *c.ncs_name));
  if (c.scs_name) ch.set_scs(text_of(arena, *c.scs_name));
  return ch;
}

LTItem materialize_image(ArenaImage& im, const ArenaLookup& arena) {
  std::vector<std::string> names;
  names.reserve(im.colorspace.size());
  for (StringKey k : im.colorspace) names.push_back(text_of(arena, k));
  return LTImage::create(arena.resolve(im.name), im.bbox, im.srcsize, im.imagemask, im.bits,
                         std::move(names));
}

}  // namespace

LTItem materialize_item(ArenaItem&& item, const ArenaLookup& arena) {
  if (auto* c = item.get_if<ArenaChar>()) return materialize_char(*c, arena);
  if (auto* l = item.get_if<ArenaLine>()) {
    ArenaLine& line = *l;
    return make_path_shape<LTLine>(
        line, arena,
        [&](std::vector<double> s, std::vector<double> n) {
          return LTLine::create(line.linewidth, line.p0, line.p1, line.stroke, line.fill,
                                line.evenodd, std::move(s), std::move(n));
        },
        [&](std::vector<double> s, std::vector<double> n, auto path, auto dash) {
          return LTLine::create_with_dashing(line.linewidth, line.p0, line.p1, line.stroke,
                                             line.fill, line.evenodd, std::move(s), std::move(n),
                                             std::move(path), std::move(dash));
        });
  }
  if (auto* r = item.get_if<ArenaRect>()) {
    ArenaRect& rect = *r;
    return make_path_shape<LTRect>(
        rect, arena,
        [&](std::vector<double> s, std::vector<double> n) {
          return LTRect::create(rect.linewidth, rect.bbox, rect.stroke, rect.fill, rect.evenodd,
                                std::move(s), std::move(n));
        },
        [&](std::vector<double> s, std::vector<double> n, auto path, auto dash) {
          return LTRect::create_with_dashing(rect.linewidth, rect.bbox, rect.stroke, rect.fill,
                                             rect.evenodd, std::move(s), std::move(n),
                                             std::move(path), std::move(dash));
        });
  }
  if (auto* cv = item.get_if<ArenaCurve>()) {
    ArenaCurve& curve = *cv;
    return make_path_shape<LTCurve>(
        curve, arena,
        [&](std::vector<double> s, std::vector<double> n) {
          return LTCurve::create(curve.linewidth, std::move(curve.pts), curve.stroke, curve.fill,
                                 curve.evenodd, std::move(s), std::move(n));
        },
        [&](std::vector<double> s, std::vector<double> n, auto path, auto dash) {
          return LTCurve::create_with_dashing(curve.linewidth, std::move(curve.pts), curve.stroke,
                                              curve.fill, curve.evenodd, std::move(s),
                                              std::move(n), std::move(path), std::move(dash));
        });
  }
  if (auto* im = item.get_if<ArenaImage>()) return materialize_image(*im, arena);
  ArenaFigure& fig = std::get<ArenaFigure>(item.value);
  LTFigure figure = LTFigure::create(arena.resolve(fig.name), fig.bbox, fig.matrix);
  figure.container.items.reserve(fig.items.size());
  for (ArenaItem& child : fig.items) figure.add(materialize_item(std::move(child), arena));
  return Owned<LTFigure>(std::move(figure));
}

LTPage materialize(ArenaPage&& arena_page, const ArenaLookup& arena) {
  // Take the page over so its arena lists are gone when this returns.
  ArenaPage page = std::move(arena_page);
  LTPage out = LTPage::create(page.pageid, page.bbox, page.rotate);
  out.container.items.reserve(page.items.size());
  for (ArenaItem& item : page.items) out.add(materialize_item(std::move(item), arena));
  return out;
}

}  // namespace vostrel
