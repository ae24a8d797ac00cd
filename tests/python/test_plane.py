import gc
import math
import random
import weakref

import pytest

from _vostrel import Plane

import _vostrel


class Boxed:
    def __init__(self, bbox):
        self.bbox = bbox


class Corners:
    def __init__(self, x0, y0, x1, y1):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1


def new_plane():
    return Plane((0, 0, 100, 100))


@pytest.mark.parametrize("query, found", [
    ((0, 0, 15, 15), True),
    ((20, 20, 30, 30), False),    # corner contact
    ((20, 0, 30, 100), False),    # edge contact
    ((0, 0, 10, 100), False),
    ((19.5, 19.5, 30, 30), True),
    ((12, 12, 13, 13), True),     # inside
    ((0, 0, 100, 100), True),
])
def test_find_needs_overlap_with_area(query, found):
    plane = new_plane()
    obj = Boxed((10, 10, 20, 20))
    plane.add(obj)
    result = plane.find(query)
    assert type(result) is list
    assert result == ([obj] if found else [])
    if found:
        assert result[0] is obj
    assert len(plane) == 1


def test_a_flat_box_inside_the_query_is_found():
    plane = new_plane()
    line = Boxed((10, 50, 90, 50))
    plane.add(line)
    assert plane.find((0, 0, 100, 100)) == [line]


def test_box_from_attributes_when_bbox_is_not_a_four_tuple():
    plane = new_plane()
    corners = Corners(1, 1, 2, 2)
    listed = Corners(50, 50, 60, 60)
    listed.bbox = [1, 1, 2, 2]
    short = Corners(70, 70, 80, 80)
    short.bbox = (1, 1, 2)
    texty = Corners(30, 30, 40, 40)
    texty.bbox = ("a", 1, 2, 2)
    plane.extend([corners, listed, short, texty])
    assert plane.find((0, 0, 3, 3)) == [corners]
    assert plane.find((55, 55, 56, 56)) == [listed]
    assert plane.find((75, 75, 76, 76)) == [short]
    assert plane.find((35, 35, 36, 36)) == [texty]


def test_outside_items_are_found_but_not_counted_or_iterated():
    plane = new_plane()
    inside, outside = Boxed((10, 10, 20, 20)), Boxed((200, 200, 210, 210))
    plane.add(inside)
    plane.add(outside)
    assert plane.find((150, 150, 250, 250)) == [outside]
    assert len(plane) == 1
    assert list(plane) == [inside]


def test_the_same_object_twice_and_identity_removal():
    plane = new_plane()
    obj = Boxed((1, 1, 5, 5))
    plane.add(obj)
    plane.add(obj)
    assert plane.find((0, 0, 10, 10)) == [obj, obj]
    assert plane.remove(obj) is True
    assert plane.find((0, 0, 10, 10)) == [obj]
    assert plane.remove(obj) is True
    assert plane.remove(obj) is False
    assert plane.find((0, 0, 10, 10)) == [] and len(plane) == 0


def test_removal_is_by_identity_not_equality():
    class Equal(Boxed):
        def __eq__(self, other):
            return True

        __hash__ = object.__hash__

    plane = new_plane()
    plane.add(Equal((1, 1, 2, 2)))
    assert plane.remove(Equal((1, 1, 2, 2))) is False
    assert plane.remove(5) is False
    assert len(plane) == 1


def test_extend_is_all_or_nothing():
    plane = new_plane()
    a, b = Boxed((1, 1, 2, 2)), Boxed((3, 3, 4, 4))
    with pytest.raises(AttributeError, match="x0"):
        plane.extend([a, 5, b])
    with pytest.raises(TypeError, match="^'set' object cannot be converted to 'Sequence'$"):
        plane.extend({a, b})
    with pytest.raises(TypeError, match="'int' object cannot be converted to 'Sequence'"):
        plane.extend(7)
    with pytest.raises(TypeError):
        plane.extend([Corners(1, 1, "2", 2)])
    assert plane.find((0, 0, 100, 100)) == [] and len(plane) == 0
    plane.extend((a, b))
    plane.extend([])
    assert sorted(map(id, plane.find((0, 0, 100, 100)))) == sorted([id(a), id(b)])


def test_box_is_read_once_when_added():
    plane = new_plane()
    obj = Boxed((1, 1, 2, 2))
    plane.add(obj)
    obj.bbox = (50, 50, 60, 60)
    assert plane.find((0, 0, 3, 3)) == [obj]
    assert plane.find((49, 49, 61, 61)) == []


def test_iterators_are_snapshots():
    plane = new_plane()
    first = Boxed((1, 1, 2, 2))
    plane.add(first)
    it = iter(plane)
    assert iter(it) is it
    second = Boxed((3, 3, 4, 4))
    plane.add(second)
    plane.remove(first)
    assert list(it) == [first]
    assert list(it) == []
    assert len(plane) == 1 and list(plane) == [second]
    assert not hasattr(_vostrel, "PyPlaneIter")
    assert type(it).__name__ == "PyPlaneIter"


@pytest.mark.parametrize("args, error, message", [
    (([0, 0, 1, 1],), TypeError, "^argument 'bbox': "),
    (((0, 0, 1),), ValueError, "^expected tuple of length 4, but got tuple of length 3$"),
    (((0, 0, 1, "x"),), TypeError, "^argument 'bbox': "),
    (((0, 0, 1, 1), 2 ** 31), OverflowError, ""),
    (((0, 0, 1, 1), "50"), TypeError, "^argument 'gridsize': "),
])
def test_constructor_arguments(args, error, message):
    with pytest.raises(error, match=message):
        Plane(*args)


def test_constructor_box_and_grid_do_not_shape_the_index():
    plane = Plane(bbox=(0, 0, 1, 1), gridsize=-5)
    far = Boxed((1000, 1000, 1001, 1001))
    plane.add(far)
    assert plane.find((999, 999, 1002, 1002)) == [far]
    with pytest.raises(ValueError, match="length 4, but got tuple of length 2"):
        plane.find((0, 0))
    with pytest.raises(TypeError, match="^argument 'bbox': "):
        plane.find([0, 0, 1, 1])


def test_reentrant_use_from_a_bbox_property():
    seen = []

    class Sneaky:
        def __init__(self, plane):
            self.plane = plane

        @property
        def bbox(self):
            for call in (lambda: self.plane.find((0, 0, 1, 1)), lambda: self.plane.add(5)):
                try:
                    call()
                except RuntimeError as e:
                    seen.append(str(e))
            return (1, 1, 2, 2)

    plane = new_plane()
    obj = Sneaky(plane)
    plane.add(obj)
    plane.extend([obj])
    assert seen == ["Already mutably borrowed", "Already borrowed"] * 2
    assert plane.find((0, 0, 3, 3)) == [obj, obj]


def test_a_cycle_through_a_plane_is_collected():
    plane = new_plane()
    obj = Boxed((1, 1, 2, 2))
    obj.plane = plane
    plane.add(obj)
    removed = Boxed((3, 3, 4, 4))
    removed.plane = plane
    plane.add(removed)
    plane.remove(removed)
    it = iter(plane)
    obj.it = it
    refs = [weakref.ref(obj), weakref.ref(removed), weakref.ref(plane)]
    del plane, obj, removed, it
    gc.collect()
    assert [r() for r in refs] == [None, None, None]


def test_removed_objects_live_as_long_as_the_plane():
    plane = new_plane()
    obj = Boxed((1, 1, 2, 2))
    ref = weakref.ref(obj)
    plane.add(obj)
    plane.remove(obj)
    del obj
    gc.collect()
    assert ref() is not None
    del plane
    assert ref() is None


def brute_force(boxes, query):
    qx0, qy0, qx1, qy1 = query
    return [i for i, (x0, y0, x1, y1) in enumerate(boxes)
            if x1 > qx0 and x0 < qx1 and y1 > qy0 and y0 < qy1]


@pytest.mark.parametrize("bulk", [True, False])
def test_queries_match_a_brute_force_search(bulk):
    rng = random.Random(5 if bulk else 6)
    boxes = []
    for _ in range(400):
        x, y = rng.uniform(-50, 150), rng.uniform(-50, 150)
        boxes.append((x, y, x + rng.choice([0, rng.uniform(0, 30)]), y + rng.uniform(0, 30)))
    objs = [Boxed(b) for b in boxes]
    plane = new_plane()
    if bulk:
        plane.extend(objs)      # the packed tree of a first bulk load
    else:
        for o in objs:
            plane.add(o)
    gone = set(rng.sample(range(len(objs)), 60))
    for i in gone:
        assert plane.remove(objs[i])
    live = [i for i in range(len(objs)) if i not in gone]
    late = Boxed((10, 10, 90, 90))
    plane.add(late)
    for _ in range(50):
        x, y = rng.uniform(-60, 160), rng.uniform(-60, 160)
        query = (x, y, x + rng.uniform(0, 80), y + rng.uniform(0, 80))
        expected = sorted(id(objs[i]) for i in brute_force(boxes, query) if i in live)
        if brute_force([late.bbox], query):
            expected = sorted(expected + [id(late)])
        assert sorted(map(id, plane.find(query))) == expected
    assert len(plane) == len(brute_force([boxes[i] for i in live] + [late.bbox], (0, 0, 100, 100)))


def test_nan_boxes_give_answers_not_crashes():
    nan = math.nan
    plane = new_plane()
    odd = [Boxed((nan, 0, 10, 10)), Boxed((nan, nan, nan, nan)), Boxed((0, 0, math.inf, nan)),
           Boxed((5, 5, 6, 6))]
    plane.extend(odd)
    plane.add(Boxed((nan, 1, 2, nan)))
    for query in [(0, 0, 100, 100), (nan, nan, nan, nan), (0, nan, 10, 10), (-math.inf, 0, math.inf, 9)]:
        found = plane.find(query)
        assert all(isinstance(o, Boxed) for o in found)
    assert odd[3] in plane.find((0, 0, 100, 100))
    for o in odd:
        assert plane.remove(o)
    Plane((nan, nan, nan, nan)).find((nan, 0, 1, 1))
    assert len(Plane((nan, 0, 1, 1))) == 0


def test_objects_whose_init_never_ran_are_refused():
    blank = Plane.__new__(Plane)
    for call in (lambda: blank.add(Boxed((1, 1, 2, 2))), lambda: blank.find((0, 0, 1, 1)),
                 lambda: len(blank), lambda: iter(blank), lambda: blank.remove(1),
                 lambda: blank.extend([])):
        with pytest.raises(TypeError, match="^expected an initialized"):
            call()
    it_type = type(iter(new_plane()))
    blank_it = it_type.__new__(it_type)
    with pytest.raises(TypeError, match="^expected an initialized"):
        next(blank_it)
    del blank, blank_it
    gc.collect()
