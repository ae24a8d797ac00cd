/*
 * Builds the Python-side values of core layout items and keeps a page's converted list. Conversion
 * is chosen by item type and recurses through figures, passing down one owner handle, so that
 * characters can point into the core page instead of copying it. A text line normally stays a view
 * of the core line, whose values are made on request. A page converts its top-level items on first
 * use and stores them under a lock; its copies share that list and the core page.
 */
#include "layout/py_lt_item.h"

#include <algorithm>
#include <type_traits>

namespace vostrel::py_bind {

namespace {

PyPathAttrs attrs_from_core(const LTCurve& c) {
  PyPathAttrs a;
  a.linewidth = c.linewidth();
  a.stroke = c.stroke;
  a.fill = c.fill;
  a.non_stroking_color = c.non_stroking_color();
  a.stroking_color = c.stroking_color();
  a.painted = c.original_path();
  a.dashing_style = c.dashing_style().to_optional();
  a.mcid = c.get_mcid();
  a.tag = c.get_tag();
  return a;
}

using Owner = std::shared_ptr<const void>;

PyLTItem element_item(const TextLineElement& e, const Owner& owner) {
  if (const auto* c = std::get_if<Owned<LTChar>>(&e)) return PyLTItem::of(PyLTChar::from_core(**c, owner));
  return PyLTItem::of(PyLTAnno{std::get<LTAnno>(e).text.str(), {}});
}

// Characters and annotations of either orientation of core line: read from
// the line itself, unless a character handle is empty (only a moved-from
// line has one), which is left out.
template <class CoreLine>
void fill_line(PyLTContainer& out, const CoreLine& line, const Owner& owner) {
  out.bbox = line.bbox();
  const auto empty_char = [](const TextLineElement& e) {
    const auto* c = std::get_if<Owned<LTChar>>(&e);
    return c != nullptr && !*c;
  };
  // The view points straight into line.elements, so owner must keep this very line alive and
  // unchanged. It also needs each character handle set, as element_item and core_char_at
  // dereference it unchecked; one empty handle sends the whole line to the copied list below.
  if (std::none_of(line.elements.begin(), line.elements.end(), empty_char)) {
    out.items = ItemList(owner, line.elements);
    return;
  }
  PyLTItems items;
  items.reserve(line.elements.size());
  for (const TextLineElement& e : line.elements) {
    if (!empty_char(e)) items.push_back(element_item(e, owner));
  }
  out.items = ItemList(std::move(items));
}

template <class Line, class CoreLine>
PyLTItem line_item(const CoreLine& line, const Owner& owner) {
  Line out;
  fill_line(out, line, owner);
  return PyLTItem::of(std::move(out));
}

template <class Box, class Line, class CoreBox>
PyLTItem box_item(const CoreBox& box, const Owner& owner) {
  Box out;
  out.bbox = box.bbox();
  PyLTItems items;
  items.reserve(box.lines.size());
  // Lines are converted now but their characters are not: a box of 3 lines with 40 characters each
  // makes 3 line values and, with all handles set, no character values.
  for (const auto& line : box.lines) items.push_back(line_item<Line>(line, owner));
  out.items = ItemList(std::move(items));
  return PyLTItem::of(std::move(out));
}

PyLTItem line_of(const TextLineType& line, const Owner& owner) {
  if (const auto* v = std::get_if<LTTextLineVertical>(&line)) return line_item<PyLTTextLineVertical>(*v, owner);
  return line_item<PyLTTextLineHorizontal>(std::get<LTTextLineHorizontal>(line), owner);
}

// A line always has two points; a shorter one repeats what it has.
PyLTItem line_segment(const LTLine& line) {
  const LTPointsView pts = line.curve.pts();
  // No points give (0, 0) twice, one point gives p1 equal to p0, and points after the second are
  // ignored.
  const PyPoint p0 = pts.empty() ? PyPoint{0, 0} : pts[0];
  const PyPoint p1 = pts.size() < 2 ? p0 : pts[1];
  return PyLTItem::of(PyLTLine{line.bbox(), p0, p1, attrs_from_core(line.curve), {}});
}

PyLTItem figure_item(const LTFigure& fig, const Owner& owner) {
  PyLTFigure out;
  out.bbox = fig.bbox();
  out.name = fig.name;
  out.matrix = fig.matrix;
  PyLTItems items;
  items.reserve(fig.container.items.size());
  for (const LTItem& child : fig.container.items) items.push_back(layout::ltitem_to_py(child, owner));
  out.items = ItemList(std::move(items));
  return PyLTItem::of(std::move(out));
}

}  // namespace

PyLTItem ItemList::at(size_t i) const {
  // A line's element becomes a new value on each call, while a stored item is copied. Neither way
  // checks the index, and an empty list has no storage to read.
  if (elements_ != nullptr) return element_item(elements_[i], owner_);
  return (*items_)[i];
}

const LTChar* ItemList::core_char_at(size_t i) const {
  if (elements_ == nullptr) return nullptr;
  const auto* c = std::get_if<Owned<LTChar>>(&elements_[i]);
  return c != nullptr ? &**c : nullptr;
}

std::optional<std::string_view> ItemList::text_at(size_t i) const {
  if (elements_ != nullptr) return element_text(elements_[i]);
  const PyLTItem& item = (*items_)[i];
  if (const auto* c = std::get_if<PyLTChar>(&item.value)) return c->text();
  if (const auto* a = std::get_if<PyLTAnno>(&item.value)) return a->text;
  return std::nullopt;
}

PyLTChar PyLTChar::from_core(const LTChar& c, std::shared_ptr<const void> owner) {
  return PyLTChar{c.bbox(), std::move(owner), &c, {}};
}

const LTChar& PyLTChar::empty() {
  static const LTChar none;
  return none;
}

namespace layout {

PyLTItem ltitem_to_py(const LTItem& item, const Owner& owner) {
  return std::visit(
      [&owner](const auto& v) -> PyLTItem {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, LTChar>) {
          return PyLTItem::of(PyLTChar::from_core(v, owner));
        } else if constexpr (std::is_same_v<T, LTAnno>) {
          return PyLTItem::of(PyLTAnno{v.text.str(), {}});
        } else if constexpr (std::is_same_v<T, LTCurve>) {
          return PyLTItem::of(PyLTCurve{v.bbox(), v.pts().to_vector(), v.evenodd, attrs_from_core(v), {}});
        } else if constexpr (std::is_same_v<T, LTLine>) {
          return line_segment(v);
        } else if constexpr (std::is_same_v<T, LTRect>) {
          return PyLTItem::of(PyLTRect{v.bbox(), attrs_from_core(v.curve), {}});
        } else if constexpr (std::is_same_v<T, LTImage>) {
          return PyLTItem::of(PyLTImage{v.bbox(), v.name, v.srcsize, v.imagemask, v.bits, v.colorspace, {}});
        } else if constexpr (std::is_same_v<T, TextLineType>) {
          return line_of(v, owner);
        } else if constexpr (std::is_same_v<T, TextBoxType>) {
          if (const auto* h = std::get_if<LTTextBoxHorizontal>(&v))
            return box_item<PyLTTextBoxHorizontal, PyLTTextLineHorizontal>(*h, owner);
          return box_item<PyLTTextBoxVertical, PyLTTextLineVertical>(std::get<LTTextBoxVertical>(v), owner);
        } else if constexpr (std::is_same_v<T, Owned<LTFigure>>) {
          return v ? figure_item(*v, owner) : PyLTItem::of(PyLTFigure{});
        } else {
          // This branch takes whatever type is left, so one newly added to LTItem stops the build
          // here until it gets its own branch.
          static_assert(std::is_same_v<T, Owned<LTPage>>);
          // A nested page is copied into a core page of its own, so characters made from it later
          // are kept alive by that copy, not by owner.
          return PyLTItem::of(v ? PyLTPage(LTPage(*v)) : PyLTPage(LTPage{}));
        }
      },
      item);
}

PyLTPage ltpage_to_py(LTPage page) { return PyLTPage(std::move(page)); }

}  // namespace layout

// Members are set in the order the class declares them, so the numbers and the box are read before
// page is moved into core. Declaring core ahead of them would make them read a moved-from page.
PyLTPage::PyLTPage(LTPage page)
    : pageid(page.pageid),
      rotate(page.rotate),
      bbox(page.bbox()),
      core(std::make_shared<const LTPage>(std::move(page))) {}

std::optional<ItemList> PyLTPage::cached_copy(const PyLTPage& page) {
  auto guard = page.items.lock();
  if (guard.broken()) return std::nullopt;
  return *guard;
}

PyLTPage::PyLTPage(const PyLTPage& other)
    : pageid(other.pageid),
      rotate(other.rotate),
      bbox(other.bbox),
      items(cached_copy(other)),
      core(other.core),
      items_len(other.items_len.load(std::memory_order_relaxed)) {}

// Item lists are shared, so a move is a copy: a moved-from page stays whole.
PyLTPage::PyLTPage(PyLTPage&& other) noexcept : PyLTPage(static_cast<const PyLTPage&>(other)) {}

PyLTPage& PyLTPage::operator=(const PyLTPage& other) {
  if (this != &other) {
    // The source's lock is taken and released here, before this page's own is taken. Holding both
    // would let a = b and b = a on two threads wait for each other.
    std::optional<ItemList> cached = cached_copy(other);
    pageid = other.pageid;
    rotate = other.rotate;
    bbox = other.bbox;
    *items.lock() = std::move(cached);
    core = other.core;
    items_len.store(other.items_len.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  return *this;
}

PyLTPage& PyLTPage::operator=(PyLTPage&& other) noexcept { return *this = static_cast<const PyLTPage&>(other); }

PyLTPage::~PyLTPage() = default;

// The cache is checked twice because the lock is dropped while the values are built: two threads
// may both build, the first to finish stores its list and the other discards its own. With a
// poisoned cache nothing is stored and each call builds anew.
ItemList PyLTPage::materialize_items() {
  {
    auto guard = items.lock();
    if (!guard.broken() && *guard) return **guard;
  }
  PyLTItems values;
  const size_t counted = items_len.load(std::memory_order_relaxed);
  if (counted != kNotCounted) values.reserve(counted);
  const std::shared_ptr<const void> owner = core;
  for (const LTItem& item : core->container.items) values.push_back(layout::ltitem_to_py(item, owner));
  items_len.store(values.size(), std::memory_order_relaxed);
  ItemList built(std::move(values));
  auto guard = items.lock();
  if (guard.broken()) return built;
  if (*guard) return **guard;  // built meanwhile: every iterator sees the stored list
  *guard = built;
  return built;
}

// Takes the cheapest count at hand: the stored list, the saved number, then the core page. They
// agree because conversion makes exactly one value per top-level item. kNotCounted is the largest
// size_t, so 0 stays a real count: an empty page saves 0 and returns it on the next call.
size_t PyLTPage::len() {
  {
    auto guard = items.lock();
    if (!guard.broken() && *guard) {
      const size_t n = (*guard)->size();
      items_len.store(n, std::memory_order_relaxed);
      return n;
    }
  }
  const size_t counted = items_len.load(std::memory_order_relaxed);
  if (counted != kNotCounted) return counted;
  const size_t n = core->container.items.size();
  items_len.store(n, std::memory_order_relaxed);
  return n;
}

}  // namespace vostrel::py_bind
