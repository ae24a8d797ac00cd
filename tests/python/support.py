"""Helpers that several test files share."""

# page_numbers/maxpages arguments over a three-page document, and the
# 0-based pages they select.
PAGE_SELECTIONS = [
    (dict(), [0, 1, 2]),
    (dict(page_numbers=[]), []),
    (dict(page_numbers=[5, 0]), [0]),
    (dict(page_numbers=(2, 1)), [1, 2]),
    (dict(maxpages=1), [0]),
    (dict(maxpages=0), [0, 1, 2]),
    (dict(page_numbers=[1, 2], maxpages=1), [1]),
]


def walk(items):
    """Every item, depth first, children after their container."""
    for item in items:
        yield item
        if hasattr(type(item), "__iter__"):
            yield from walk(item)
