"""Literal names as _vostrel hands them out for document values."""


class PSLiteral:
    """A literal name; `name` is what it was made from (bytes from _vostrel)."""

    def __init__(self, name):
        self.name = name

    def __repr__(self):
        name = self.name.decode("utf-8", "replace") if isinstance(self.name, bytes) else self.name
        return "/" + name
