"""The converter classes and the sink that writes into Python file objects."""
import gc
import io
import sys

import pytest

import _vostrel
from _vostrel import HOCRConverter, HTMLConverter, LAParams, TextConverter, XMLConverter

CONVERTERS = [TextConverter, XMLConverter, HTMLConverter, HOCRConverter]
XML_HEAD = b'<?xml version="1.0" encoding="utf-8" ?>\n<pages>\n'


class Recorder:
    """A file object that keeps every chunk it is given, and counts flushes."""

    def __init__(self, result=None):
        self.chunks = []
        self.flushes = 0
        self.result = result

    def write(self, data):
        self.chunks.append(data)
        return self.result

    def flush(self):
        self.flushes += 1

    def value(self):
        return b"".join(self.chunks)


class OnlyWrite:
    def __init__(self):
        self.chunks = []

    def write(self, data):
        self.chunks.append(data)


def test_each_chunk_is_one_bytes_write_and_none_is_empty():
    out = Recorder()
    conv = XMLConverter(None, out)
    assert out.chunks == [b'<?xml version="1.0" encoding="utf-8" ?>\n', b"<pages>\n"]
    conv.close()
    assert out.chunks[-1] == b"</pages>\n" and out.flushes == 1
    assert all(type(c) is bytes and c for c in out.chunks)


@pytest.mark.parametrize("result", [0, None, -5, "ignored"])
def test_whatever_write_returns_each_chunk_is_written_once(result):
    out = Recorder(result)
    XMLConverter(None, out).close()
    assert out.value() == XML_HEAD + b"</pages>\n"


@pytest.mark.parametrize("cls, head, trailer", [
    (TextConverter, b"", b""),
    (XMLConverter, XML_HEAD, b"</pages>\n"),
    (HTMLConverter, b'<html><head>\n<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n'
                    b'</head><body>\n',
     b'<div style="position:absolute; top:0px;">Page: </div>\n</body></html>\n'),
    (HOCRConverter, None, b"<!-- comment in the following line to debug -->\n"
                          b"<!--script src='https://unpkg.com/hocrjs'></script--></body></html>\n"),
])
def test_headers_come_from_the_constructor_and_trailers_from_close(cls, head, trailer):
    out = io.BytesIO()
    conv = cls(None, out)
    written = out.getvalue()
    if head is not None:
        assert written == head
    else:
        assert written.startswith(b"<html xmlns='http://www.w3.org/1999/xhtml'") and written.endswith(b"<body>\n")
    conv.close()
    assert out.getvalue()[len(written):].startswith(trailer)
    # close() keeps no state: a second one writes the trailer again.
    conv.close()
    tail = out.getvalue()[len(written):]
    half = len(tail) // 2
    assert tail[:half] == tail[half:]


def test_hocr_trailer_keeps_its_script_in_a_comment():
    out = io.BytesIO()
    conv = HOCRConverter(None, out)
    head = out.getvalue()
    conv.close()
    lines = out.getvalue()[len(head):].split(b"\n")
    assert lines[0] == b"<!-- comment in the following line to debug -->"
    # The viewer script is one a public CDN serves, and stays inside the comment.
    assert lines[1] == b"<!--script src='https://unpkg.com/hocrjs'></script--></body></html>"
    assert lines[2:] == [b""]


@pytest.mark.parametrize("codec, xml_decl", [
    ("latin-1", b'<?xml version="1.0" encoding="latin-1" ?>\n'),
    ("", b'<?xml version="1.0" ?>\n'),
])
def test_codec_names_the_encoding_only(codec, xml_decl):
    out = io.BytesIO()
    XMLConverter(None, out, codec=codec)
    assert out.getvalue() == xml_decl + b"<pages>\n"


class RaisingWrite:
    def __init__(self, exc=OSError, message="disk full"):
        self.calls = 0
        self.exc = exc
        self.message = message

    def write(self, data):
        self.calls += 1
        raise self.exc(self.message)


class RaisingFlush(Recorder):
    def flush(self):
        self.flushes += 1
        raise OSError("flush failed")


class FlushProperty(Recorder):
    reads = 0

    @property
    def flush(self):
        FlushProperty.reads += 1
        return lambda: None


class FlushLookupFails(Recorder):
    def __getattribute__(self, name):
        if name == "flush":
            raise RuntimeError("no looking")
        return object.__getattribute__(self, name)


def text_mode(tmp_path):
    return open(tmp_path / "t.txt", "w")


@pytest.mark.parametrize("make", [
    lambda tmp: RaisingWrite(),
    lambda tmp: RaisingWrite(ValueError),
    lambda tmp: object(),
    lambda tmp: None,
    text_mode,
    lambda tmp: RaisingFlush(),
    lambda tmp: OnlyWrite(),
    lambda tmp: FlushLookupFails(),
], ids=["write-raises", "write-raises-valueerror", "no-write", "none", "text-mode", "flush-raises", "no-flush",
        "flush-lookup-raises"])
@pytest.mark.parametrize("cls", CONVERTERS)
def test_failing_file_objects_never_fail_a_converter(cls, make, tmp_path):
    out = make(tmp_path)
    conv = cls(None, out)
    conv.close()
    conv.close()
    assert sys.exc_info() == (None, None, None)
    if isinstance(out, RaisingWrite) and cls is not TextConverter:
        # Every chunk is still tried.
        assert out.calls >= 2
    if isinstance(out, RaisingFlush):
        assert out.flushes == 2
    if hasattr(out, "close"):
        out.close()


def test_closed_file_is_not_touched_again_by_close():
    out = io.BytesIO()
    conv = XMLConverter(None, out)
    out.close()
    conv.close()
    assert out.closed


def test_flush_property_is_read_twice_per_flush():
    FlushProperty.reads = 0
    conv = TextConverter(None, FlushProperty())
    conv.close()
    assert FlushProperty.reads == 2


def test_the_file_is_never_closed():
    out = io.BytesIO()
    conv = HTMLConverter(None, out)
    conv.close()
    del conv
    gc.collect()
    assert not out.closed


@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit])
@pytest.mark.parametrize("cls", [XMLConverter, HTMLConverter, HOCRConverter])
def test_interrupts_stop_writing_and_reach_the_caller(cls, exc):
    out = RaisingWrite(exc, "stop")
    with pytest.raises(exc, match="^stop$"):
        cls(None, out)
    assert out.calls == 1


@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit])
def test_interrupt_in_close_skips_the_flush(exc):
    class Out(Recorder):
        armed = False

        def write(self, data):
            if self.armed:
                self.armed = False
                raise exc()
            return super().write(data)

    out = Out()
    conv = XMLConverter(None, out)
    out.armed = True
    with pytest.raises(exc):
        conv.close()
    assert out.flushes == 0
    # The interrupt is raised once; the next close writes again.
    conv.close()
    assert out.chunks[-1] == b"</pages>\n" and out.flushes == 1


@pytest.mark.parametrize("exc", [KeyboardInterrupt, SystemExit])
def test_interrupt_in_flush_reaches_the_caller(exc):
    class Out(Recorder):
        def flush(self):
            raise exc()

    with pytest.raises(exc):
        TextConverter(None, Out()).close()


def test_write_calling_back_into_the_converter_is_refused():
    seen = []

    class Out(Recorder):
        def write(self, data):
            if self.conv is not None:
                try:
                    self.conv.close()
                except RuntimeError as e:
                    seen.append(str(e))
            return super().write(data)

    out = Out()
    out.conv = None
    conv = XMLConverter(None, out)
    out.conv = conv
    conv.close()
    assert seen == ["Already borrowed"]
    assert out.chunks[-1] == b"</pages>\n"


@pytest.mark.parametrize("make", [RaisingWrite, RaisingFlush, FlushLookupFails])
def test_failing_sinks_leak_no_reference_to_the_file(make):
    out = make()
    before = sys.getrefcount(out)
    for cls in CONVERTERS:
        conv = cls(None, out)
        conv.close()
        del conv
    assert sys.getrefcount(out) == before


def test_cycles_through_the_file_object_are_collected():
    import weakref

    class Out(Recorder):
        pass

    out = Out()
    out.conv = HTMLConverter(None, out)
    ref = weakref.ref(out)
    del out
    gc.collect()
    assert ref() is None


@pytest.mark.parametrize("cls", CONVERTERS)
def test_unused_arguments_may_be_anything(cls):
    for anything in (None, 0, "text", object()):
        out = io.BytesIO()
        cls(anything, out, imagewriter=anything).close()
        reference = io.BytesIO()
        cls(None, reference).close()
        assert out.getvalue() == reference.getvalue()


@pytest.mark.parametrize("cls", CONVERTERS)
def test_bad_boxes_flow_is_refused_before_anything_is_written(cls):
    out = Recorder()
    with pytest.raises(ValueError, match="^boxes_flow should be None, or a number between -1 and \\+1$"):
        cls(None, out, laparams=LAParams(boxes_flow=2.0))
    assert out.chunks == []
    cls(None, out, laparams=LAParams(boxes_flow=-1.0))


@pytest.mark.parametrize("cls, kwargs, exc, prefix", [
    (TextConverter, dict(codec=b"utf-8"), TypeError, "argument 'codec': "),
    (TextConverter, dict(pageno=1.0), TypeError, "argument 'pageno': "),
    (TextConverter, dict(pageno=2 ** 31), OverflowError, None),
    (TextConverter, dict(pageno=-2 ** 31 - 1), OverflowError, None),
    (TextConverter, dict(laparams={}), TypeError, "argument 'laparams': "),
    (TextConverter, dict(showpageno=1), TypeError, "argument 'showpageno': "),
    (XMLConverter, dict(stripcontrol=None), TypeError, "argument 'stripcontrol': "),
    (HOCRConverter, dict(stripcontrol="yes"), TypeError, "argument 'stripcontrol': "),
    (HTMLConverter, dict(scale="2"), TypeError, "argument 'scale': "),
    (HTMLConverter, dict(fontscale=None), TypeError, "argument 'fontscale': "),
    (HTMLConverter, dict(layoutmode=1), TypeError, "argument 'layoutmode': "),
    (HTMLConverter, dict(showpageno=0), TypeError, "argument 'showpageno': "),
    (HTMLConverter, dict(pagemargin=1.5), TypeError, "argument 'pagemargin': "),
    (HTMLConverter, dict(debug="1"), TypeError, "argument 'debug': "),
    # Converted in parameter order: the first bad one is reported.
    (HTMLConverter, dict(codec=1, scale="x"), TypeError, "argument 'codec': "),
    (HTMLConverter, dict(scale="x", laparams=LAParams(boxes_flow=2.0)), TypeError, "argument 'scale': "),
    (TextConverter, dict(unknown=1), TypeError, None),
])
def test_argument_errors(cls, kwargs, exc, prefix):
    out = Recorder()
    with pytest.raises(exc) as e:
        cls(None, out, **kwargs)
    if prefix:
        assert str(e.value).startswith(prefix)
    assert out.chunks == []


def test_rsrcmgr_and_outfp_are_required():
    with pytest.raises(TypeError):
        TextConverter(None)
    with pytest.raises(TypeError):
        XMLConverter(outfp=io.BytesIO())


@pytest.mark.parametrize("bad", [{"page": 1}, {1: "red"}, ["page", "red"], "red"])
@pytest.mark.parametrize("which", ["rect_colors", "text_colors"])
def test_bad_colour_map_fails_after_the_head(which, bad):
    out = io.BytesIO()
    with pytest.raises(TypeError):
        HTMLConverter(None, out, **{which: bad})
    assert out.getvalue().endswith(b"</head><body>\n")


@pytest.mark.parametrize("cls", CONVERTERS)
def test_receive_layout_takes_only_pages(cls):
    out = Recorder()
    conv = cls(None, out)
    before = list(out.chunks)
    for bad in (None, 1, "page", _vostrel.LTAnno("\n"), _vostrel.LTPage.__new__(_vostrel.LTPage)):
        with pytest.raises(TypeError, match="^argument 'ltpage': "):
            conv._receive_layout(bad)
    with pytest.raises(TypeError):
        conv._receive_layout()
    assert out.chunks == before


@pytest.mark.parametrize("cls", CONVERTERS + [_vostrel.TagExtractor])
def test_classes_are_final_without_instance_dict(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    obj = cls(None, io.BytesIO())
    with pytest.raises(AttributeError):
        obj.extra = 1
    # Made without __init__: refused, never read.
    half = cls.__new__(cls)
    with pytest.raises(TypeError):
        half.close()
    del half
    gc.collect()


@pytest.mark.parametrize("cls, signature, description", [
    (TextConverter, '(rsrcmgr, outfp, codec="utf-8", pageno=1, laparams=None, showpageno=False, imagewriter=None)',
     "TextConverter for converting layout to text."),
    (XMLConverter, '(rsrcmgr, outfp, codec="utf-8", pageno=1, laparams=None, stripcontrol=False, imagewriter=None)',
     "XMLConverter for converting layout to XML."),
    (HOCRConverter, '(rsrcmgr, outfp, codec="utf-8", pageno=1, laparams=None, stripcontrol=False, imagewriter=None)',
     "HOCRConverter for converting layout to hOCR."),
    (HTMLConverter, '(rsrcmgr, outfp, codec="utf-8", pageno=1, laparams=None, scale=1.0, fontscale=1.0, '
                    'layoutmode="normal", showpageno=True, pagemargin=50, imagewriter=None, debug=0, '
                    'rect_colors=None, text_colors=None)',
     "HTMLConverter for converting layout to HTML."),
])
def test_signatures_and_docs(cls, signature, description):
    assert cls.__text_signature__ == signature
    assert cls.__doc__ == description
    assert cls._receive_layout.__text_signature__ == "($self, ltpage)"
    assert cls.close.__text_signature__ == "($self)"
