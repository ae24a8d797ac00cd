// The Python-side values of a laid-out page's items: copies of the core items
// that the layout classes hold, but for characters, which refer to their core
// page (shared, never changed). They refer to no Python object, so an item
// object outlives its page object and document.
// The records refer to each other (containers hold items, an item may be a
// nested page), so they live in one header, like the core's own item union.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "layout/types/lt_item.h"
#include "lib/poisonable_mutex.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

// Colour components; absent when the item has no colour.
using PyColor = std::optional<std::vector<double>>;
using PyPoint = LTPoint;
// Dash pattern and phase.
using PyDashing = std::pair<std::vector<double>, double>;

// One painted path operator: its command (one character, as UTF-8: Python may
// give any character) and its points.
struct PyPathSegment {
  std::string command;
  std::vector<PyPoint> points;
  bool operator==(const PyPathSegment&) const = default;
};
using PyPath = std::vector<PyPathSegment>;
// A painted path is never changed once made (a write replaces it), so copies
// of an item share it. Null when the item has none.
using SharedPath = std::shared_ptr<const PyPath>;

struct PyLTItem;
using PyLTItems = std::vector<PyLTItem>;

// The items of a page or container: never changed once made, so copies share
// them and a copy of a container, or an iterator's snapshot, costs nothing
// (an item handed out to Python is copied by itself). The items of a text
// line are read from the core line itself, each made when asked for: a line
// holds most of a page's items, and a walk wants each of them once.
class ItemList {
 public:
  ItemList() = default;
  explicit ItemList(PyLTItems items);
  // The characters and annotations of a core line that `owner` keeps alive.
  // Every character handle must be set.
  ItemList(std::shared_ptr<const void> owner, std::span<const TextLineElement> elements);

  size_t size() const;
  bool empty() const { return size() == 0; }
  // The value of item `i` (< size()).
  PyLTItem at(size_t i) const;
  // The text of item `i` when it is a character or an annotation, else none.
  std::optional<std::string_view> text_at(size_t i) const;
  // The core character of item `i` when the list reads a core line and the
  // item is one (its value is made without going through an item value),
  // else null. It lives as long as `owner()`.
  const LTChar* core_char_at(size_t i) const;
  const std::shared_ptr<const void>& owner() const { return owner_; }
  // Whether both read the same stored items (copies of one list do).
  bool shares(const ItemList& other) const {
    return items_ == other.items_ && elements_ == other.elements_ && count_ == other.count_;
  }

 private:
  std::shared_ptr<const PyLTItems> items_;  // null when empty or a core line
  std::shared_ptr<const void> owner_;       // of `elements_`
  const TextLineElement* elements_ = nullptr;
  size_t count_ = 0;  // of `elements_`
};

// A character of a held core page: the page's handle and the character in
// it. Characters never change, so a copy costs a reference, not a copy of
// its texts and colours (a walk over a page makes a value per character).
struct PyLTChar {
  Box4 bbox{};
  // Keeps `core` alive: the core page it lives in.
  std::shared_ptr<const void> owner;
  const LTChar* core = nullptr;
  UseCounter use;
  // The object's instance dictionary is still to be filled (see lazy_dict.h).
  bool dict_pending = false;

  // Never null: a value made without a character reads an empty one.
  const LTChar& value() const { return core != nullptr ? *core : empty(); }
  std::string_view text() const { return value().text.view(); }
  const LTFontName& fontname() const { return value().fontname(); }

  static PyLTChar from_core(const LTChar& c, std::shared_ptr<const void> owner);

 private:
  static const LTChar& empty();
};

struct PyLTAnno {
  std::string text;
  UseCounter use;
  bool dict_pending = false;
};

// What the three path classes share besides their geometry.
struct PyPathAttrs {
  double linewidth = 0;
  bool stroke = false;
  bool fill = false;
  // Shared with the laid-out item: a page has few colours.
  LTColor non_stroking_color;
  LTColor stroking_color;
  SharedPath original_path;
  // The laid-out path, converted only when read (a page of drawings holds
  // thousands, and few are read); set from Python, `original_path` holds it.
  PackedPath painted;
  std::optional<PyDashing> dashing_style;
  std::optional<int32_t> mcid;
  std::optional<std::string> tag;
};

// A rectangle keeps its box only: no corner points, no even-odd flag.
struct PyLTRect {
  Box4 bbox{};
  PyPathAttrs attrs;
  UseCounter use;
  bool dict_pending = false;
};

struct PyLTLine {
  Box4 bbox{};
  PyPoint p0{};
  PyPoint p1{};
  PyPathAttrs attrs;
  UseCounter use;
  bool dict_pending = false;
};

struct PyLTCurve {
  Box4 bbox{};
  std::vector<PyPoint> pts;
  bool evenodd = false;
  PyPathAttrs attrs;
  UseCounter use;
  bool dict_pending = false;
};

// A box and child items: text lines and boxes. The four kinds are distinct
// types only so that each has its Python class.
struct PyLTContainer {
  Box4 bbox{};
  ItemList items;
  UseCounter use;
  bool dict_pending = false;
};

// Characters and annotations of a line, in the core's order.
struct PyLTTextLineHorizontal : PyLTContainer {};
struct PyLTTextLineVertical : PyLTContainer {};
// The lines of a box, as TextLineH (horizontal box) or TextLineV values.
struct PyLTTextBoxHorizontal : PyLTContainer {};
struct PyLTTextBoxVertical : PyLTContainer {};

struct PyLTImage {
  Box4 bbox{};
  std::string name;
  std::pair<std::optional<int32_t>, std::optional<int32_t>> srcsize;
  bool imagemask = false;
  int32_t bits = 0;
  std::vector<std::string> colorspace;
  UseCounter use;
};

struct PyLTFigure {
  Box4 bbox{};
  std::string name;
  LTMatrix matrix = kIdentityMatrix;
  ItemList items;
  UseCounter use;
};

// The value of an _vostrel.LTPage. It keeps the whole core page (text groups
// included) behind a shared handle and builds the Python-side item values
// only when first iterated, once; `core` is what the converters read.
class PyLTPage {
 public:
  static constexpr size_t kNotCounted = std::numeric_limits<size_t>::max();

  // Takes the page over; nothing of it is converted.
  explicit PyLTPage(LTPage page);
  // A copy shares the core page, keeps the count and takes the cached items
  // as they stand (none when the cache is poisoned), behind a fresh lock.
  PyLTPage(const PyLTPage& other);
  PyLTPage(PyLTPage&& other) noexcept;
  PyLTPage& operator=(const PyLTPage& other);
  PyLTPage& operator=(PyLTPage&& other) noexcept;
  ~PyLTPage();

  // The item values for one iterator: the cache, which the first call builds
  // (outside the lock) and stores. No Python code runs here.
  ItemList materialize_items();
  // Number of top-level items; never builds item values.
  size_t len();

  // The held core page. Never null for a page the module made; shared by
  // every copy of this value and never changed, so converters read it as is.
  const std::shared_ptr<const LTPage>& core_page() const { return core; }

  int32_t pageid = 0;
  double rotate = 0;
  Box4 bbox{};
  // Mutable: copying a page (one held in a shared item list too) reads it.
  mutable PoisonableMutex<std::optional<ItemList>> items;
  std::shared_ptr<const LTPage> core;
  // Relaxed reads and writes: any value stored is a correct count.
  std::atomic<size_t> items_len{kNotCounted};
  UseCounter use;

 private:
  static std::optional<ItemList> cached_copy(const PyLTPage& page);
};

// An item kind held behind a shared handle in an item list: these are few on
// a page but large, and an inline one would size every character's slot.
template <class T>
using Boxed = std::shared_ptr<const T>;

// Variant order is part of the model: Char, Rect, Line, Curve, Anno,
// TextLineH, TextLineV, TextBoxH, TextBoxV, Image, Figure, Page.
struct PyLTItem {
  using Value = std::variant<PyLTChar, Boxed<PyLTRect>, Boxed<PyLTLine>, Boxed<PyLTCurve>, PyLTAnno,
                             PyLTTextLineHorizontal, PyLTTextLineVertical, PyLTTextBoxHorizontal,
                             PyLTTextBoxVertical, Boxed<PyLTImage>, Boxed<PyLTFigure>, Boxed<PyLTPage>>;
  Value value;

  // The item holding `v`, boxed when its kind is.
  template <class T>
  static PyLTItem of(T v) {
    if constexpr (std::is_constructible_v<Value, T&&>) {
      return PyLTItem{Value(std::move(v))};
    } else {
      return PyLTItem{Value(std::make_shared<const T>(std::move(v)))};
    }
  }
};

inline ItemList::ItemList(PyLTItems items)
    : items_(items.empty() ? nullptr : std::make_shared<const PyLTItems>(std::move(items))) {}
inline ItemList::ItemList(std::shared_ptr<const void> owner, std::span<const TextLineElement> elements)
    : owner_(elements.empty() ? nullptr : std::move(owner)),
      elements_(elements.empty() ? nullptr : elements.data()),
      count_(elements.size()) {}
inline size_t ItemList::size() const {
  if (elements_ != nullptr) return count_;
  return items_ ? items_->size() : 0;
}

namespace layout {

// The Python-side value of one core item of the core page `owner`; nested
// items are converted too (depth bounded by the core's own limit on nested
// forms).
PyLTItem ltitem_to_py(const LTItem& item, const std::shared_ptr<const void>& owner);

// The page value over a finished core page, taken over.
PyLTPage ltpage_to_py(LTPage page);

}  // namespace layout

}  // namespace vostrel::py_bind
