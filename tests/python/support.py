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


def item_values(items):
    """(class name, instance attributes) of every item, depth first: what
    two passes or two layouts of one page must agree on."""
    return [(type(item).__name__, vars(item)) for item in walk(items)]


def render(cls, pages, **kwargs):
    """The bytes a converter of class `cls` writes for `pages`, closed."""
    import io
    out = io.BytesIO()
    conv = cls(None, out, **kwargs)
    for page in pages:
        conv._receive_layout(page)
    conv.close()
    return out.getvalue()
