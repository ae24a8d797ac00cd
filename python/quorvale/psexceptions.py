"""Exceptions of the PostScript-style parsers."""


class PSException(Exception):
    pass


class PSEOF(PSException):
    """End of the input."""


class PSSyntaxError(PSException):
    """Malformed input."""
