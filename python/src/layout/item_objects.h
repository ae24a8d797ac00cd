// Python objects of the layout classes, made from item values: a new object
// per item on every pass, its instance dictionary filled with the item's
// plain attributes (box set first).
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "layout/py_lt_item.h"

namespace vostrel::py_bind {

// The iterator over a page's or container's items: a snapshot of them, each
// item copied when handed out.
struct PyLTPageIter {
  ItemList items;
  size_t index = 0;
  UseCounter use;
};

namespace layout {

// The object's instance dictionary; the lookup's error, or TypeError when
// `__dict__` is not a dict.
pybind11::dict instance_dict(const pybind11::handle& obj);

// Stores x0, y0, x1, y1, width, height and bbox, in this order.
void set_bbox_attrs(const pybind11::handle& obj, const Box4& box);

// A new object of the item's class, owning `item`, with its dictionary filled.
pybind11::object item_to_object(PyLTItem item);

// The same for a character: what most items of a page are.
pybind11::object char_to_object(PyLTChar&& value);

// A new _vostrel.LTPage (nothing of the page is converted).
pybind11::object page_to_object(PyLTPage page);

// A new list of _vostrel.LTPage objects in the same order.
pybind11::list pages_to_py(std::vector<LTPage> pages);

// A new iterator over `items`.
pybind11::object make_iterator(ItemList items);

// Gives the classes of items, pages and iterators the deallocation of the
// objects made above; called once, after every class is registered.
void use_direct_deallocs();

}  // namespace layout

}  // namespace vostrel::py_bind
