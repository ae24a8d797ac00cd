"""TagExtractor: marked-content tags written by hand into a file object."""
import io

import pytest

from _vostrel import PSKeyword, PSLiteral, TagExtractor
from quorvale import psparser


class Recorder:
    def __init__(self):
        self.chunks = []
        self.flushes = 0

    def write(self, data):
        self.chunks.append(data)

    def flush(self):
        self.flushes += 1


def test_begin_write_end_are_three_chunks():
    out = Recorder()
    t = TagExtractor(None, out)
    t.begin_tag("P", None)
    t.write("Hi")
    t.end_tag()
    assert out.chunks == [b"<P>", b"Hi", b"</P>"]


def test_nested_tags_close_innermost_first():
    out = io.BytesIO()
    t = TagExtractor(None, out)
    t.begin_tag("Div", {})
    t.begin_tag("Span", {})
    t.end_tag()
    t.end_tag()
    t.end_tag()
    assert out.getvalue() == b"<Div><Span></Span></Div>"


def test_point_tag_writes_only_its_opening_and_opens_nothing():
    out = Recorder()
    t = TagExtractor(None, out)
    t.do_tag("Artifact", None)
    t.end_tag()
    assert out.chunks == [b"<Artifact>"]
    t.begin_tag("P", None)
    t.do_tag("Artifact", None)
    t.end_tag()
    assert out.chunks[1:] == [b"<P>", b"<Artifact>", b"</P>"]


def test_names_are_escaped_and_text_is_not():
    out = io.BytesIO()
    t = TagExtractor(None, out)
    t.begin_tag("A&<b>\"'", None)
    t.write("1 < 2 & \u00e9")
    t.end_tag()
    assert out.getvalue() == (b"<A&amp;&lt;b&gt;&quot;&#x27;>1 < 2 & \xc3\xa9"
                              b"</A&amp;&lt;b&gt;&quot;&#x27;>")


@pytest.mark.parametrize("tag", [
    "Span",
    psparser.PSLiteral("Span"),
    PSLiteral("Span"),
    PSKeyword(b"Span"),
    type("Named", (), {"name": b"Span"})(),
])
@pytest.mark.parametrize("props", [None, {"MCID": 3}, 0])
def test_literal_like_tags_and_str_write_the_same(tag, props):
    out = io.BytesIO()
    t = TagExtractor(None, out)
    t.begin_tag(tag, props)
    t.end_tag()
    assert out.getvalue() == b"<Span></Span>"


@pytest.mark.parametrize("bad", [1, None, b"Span", ["Span"]])
def test_bad_tags_write_nothing_and_leave_the_stack(bad):
    out = Recorder()
    t = TagExtractor(None, out)
    t.begin_tag("Outer", None)
    for method in (t.begin_tag, t.do_tag):
        with pytest.raises(TypeError) as e:
            method(bad, None)
        assert not str(e.value).startswith("argument")
    t.end_tag()
    assert out.chunks == [b"<Outer>", b"</Outer>"]


def test_arguments_are_required_and_checked():
    t = TagExtractor(None, io.BytesIO())
    for call in (lambda: t.begin_tag("P"), lambda: t.do_tag("P"), lambda: t.write(), lambda: TagExtractor(None)):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(TypeError, match="^argument 'text': "):
        t.write(b"bytes")
    with pytest.raises(TypeError, match="^argument 'codec': "):
        TagExtractor(None, io.BytesIO(), codec=None)


def test_empty_text_writes_nothing():
    out = Recorder()
    TagExtractor(None, out, "latin-1").write("")
    assert out.chunks == []


def test_page_counter():
    t = TagExtractor(None, io.BytesIO())
    assert t.pageno() == 0
    t.increment_pageno()
    t.increment_pageno()
    assert t.pageno() == 2


def test_close_flushes_and_leaves_open_tags_open():
    out = Recorder()
    t = TagExtractor(None, out)
    t.begin_tag("P", None)
    t.close()
    t.close()
    assert out.chunks == [b"<P>"] and out.flushes == 2
    t.end_tag()
    assert out.chunks == [b"<P>", b"</P>"]


def test_failing_file_never_raises():
    class Bad:
        def write(self, data):
            raise OSError("gone")

        def flush(self):
            raise OSError("gone")

    t = TagExtractor(None, Bad())
    t.begin_tag("P", None)
    t.write("x")
    t.end_tag()
    t.close()
    t = TagExtractor(None, None)
    t.begin_tag("P", None)
    t.close()


@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit])
def test_interrupts_reach_the_caller_once(exc):
    class Out(Recorder):
        raised = False

        def write(self, data):
            super().write(data)
            if not self.raised:
                self.raised = True
                raise exc()

    out = Out()
    t = TagExtractor(None, out)
    with pytest.raises(exc):
        t.begin_tag("P", None)
    assert out.chunks == [b"<P>"]
    # The tag was opened all the same, and the next call writes again.
    t.end_tag()
    t.close()
    assert out.chunks == [b"<P>", b"</P>"] and out.flushes == 1


def test_write_calling_back_is_refused():
    seen = []

    class Out:
        def write(self, data):
            try:
                tags.pageno()
            except RuntimeError as e:
                seen.append(str(e))

    tags = TagExtractor(None, Out())
    tags.write("x")
    assert seen == ["Already mutably borrowed"]


def test_signatures_and_docs():
    assert TagExtractor.__text_signature__ == '(rsrcmgr, outfp, codec="utf-8")'
    assert TagExtractor.__doc__ == "TagExtractor for extracting marked content tags."
    for name, sig in [("begin_tag", "($self, tag, _props)"), ("end_tag", "($self)"),
                      ("do_tag", "($self, tag, _props)"), ("write", "($self, text)"), ("pageno", "($self)"),
                      ("increment_pageno", "($self)"), ("close", "($self)")]:
        assert getattr(TagExtractor, name).__text_signature__ == sig
