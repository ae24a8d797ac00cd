import gc
import inspect
import os
import shutil
import subprocess
import zlib

import pytest
from PIL import Image

import pdfgen
from _vostrel import LIT, ImageWriter, PDFStream


def jpeg_stream(data):
    return PDFStream({"Filter": LIT("DCTDecode")}, data)


def rendered_jpeg(tmp_path):
    """A JPEG that pdftoppm writes for a small page with a coloured square."""
    pdf = tmp_path / "page.pdf"
    pdf.write_bytes(pdfgen.simple_page(b"0.8 0.2 0.1 rg 10 10 60 40 re f 0 0 1 RG 5 w 0 0 m 90 70 l S"))
    subprocess.run(["pdftoppm", "-jpeg", "-r", "12", "-singlefile", str(pdf), str(tmp_path / "page")],
                   check=True)
    return (tmp_path / "page.jpg").read_bytes()


def test_a_dct_stream_is_saved_as_the_same_jpeg(tmp_path):
    jpeg = rendered_jpeg(tmp_path)
    assert jpeg[:2] == b"\xff\xd8"
    with Image.open(tmp_path / "page.jpg") as img:
        width, height = img.size
    out = tmp_path / "out"
    writer = ImageWriter(str(out))
    stream = PDFStream({"Filter": LIT("DCTDecode"), "Width": width, "Height": height}, jpeg)
    name = writer.export_image("Im0", stream, (width, height), 8, ["DeviceRGB"])
    assert name == "Im0_1.jpg"
    assert (out / name).read_bytes() == jpeg
    # Filters before the last one are decoded first.
    flated = PDFStream({"Filter": [LIT("FlateDecode"), LIT("DCTDecode")]}, zlib.compress(jpeg))
    assert (out / writer.export_image("Im0", flated)).read_bytes() == jpeg


def test_rgb_samples_become_a_bitmap(tmp_path):
    pixels = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90])
    writer = ImageWriter(output_dir=str(tmp_path))
    name = writer.export_image(name="Im/1", stream=PDFStream({}, pixels), srcsize=(3, 2), bits=8,
                               colorspace=("DeviceRGB",))
    assert name == "Im_1_1.bmp"
    with Image.open(tmp_path / name) as img:
        assert img.size == (3, 2)
        assert list(img.convert("RGB").getdata()) == [tuple(pixels[i:i + 3]) for i in range(0, 18, 3)]
    # Without a size or a known colour space the samples are written as they are.
    raw = writer.export_image("Im1", PDFStream({}, pixels))
    assert raw == "Im1_2.bin" and (tmp_path / raw).read_bytes() == pixels


def test_directories_are_made_with_their_parents_and_may_exist(tmp_path):
    nested = tmp_path / "a" / "b" / "c"
    ImageWriter(str(nested))
    assert nested.is_dir()
    ImageWriter(str(nested))
    (tmp_path / "file").write_bytes(b"")
    with pytest.raises(ValueError) as e:
        ImageWriter(str(tmp_path / "file" / "below"))
    assert str(e.value).startswith("Failed to create ImageWriter: io error: ")
    assert "(os error 20)" in str(e.value)


def test_names_are_distinct_per_writer_and_repeat_across_writers(tmp_path):
    stream = jpeg_stream(b"\xff\xd8one")
    first, second = ImageWriter(str(tmp_path)), ImageWriter(str(tmp_path))
    names = [first.export_image("X", stream), first.export_image("X", stream)]
    assert names == ["X_1.jpg", "X_2.jpg"]
    assert second.export_image("X", jpeg_stream(b"\xff\xd8two")) == "X_1.jpg"
    assert (tmp_path / "X_1.jpg").read_bytes() == b"\xff\xd8two"


def test_export_failures_leave_the_writer_usable(tmp_path):
    out = tmp_path / "out"
    writer = ImageWriter(str(out))
    shutil.rmtree(out)
    with pytest.raises(ValueError, match="^Failed to export image: io error: .*os error 2\\)$"):
        writer.export_image("X", jpeg_stream(b"\xff\xd8"))
    out.mkdir()
    assert writer.export_image("X", jpeg_stream(b"\xff\xd8")) == "X_2.jpg"


@pytest.mark.parametrize("kwargs, error, message", [
    (dict(srcsize=[1, 2]), TypeError, "^argument 'srcsize': "),
    (dict(srcsize=(1,)), ValueError, "^expected tuple of length 2, but got tuple of length 1$"),
    (dict(srcsize=(1, None)), TypeError, "^argument 'srcsize': "),
    (dict(srcsize=(2 ** 31, 1)), OverflowError, "^argument 'srcsize': "),
    (dict(colorspace="DeviceRGB"), TypeError, "^argument 'colorspace': "),
    (dict(colorspace=[LIT("DeviceRGB")]), TypeError, "^argument 'colorspace': "),
    (dict(bits=2 ** 31), OverflowError, "^argument 'bits': "),
    (dict(bits=None), TypeError, "^argument 'bits': "),
    (dict(name=b"X"), TypeError, "^argument 'name': "),
    (dict(stream=b"\xff\xd8"), TypeError, "^argument 'stream': "),
])
def test_argument_errors(tmp_path, kwargs, error, message):
    writer = ImageWriter(str(tmp_path))
    args = dict(name="X", stream=jpeg_stream(b"\xff\xd8"))
    args.update(kwargs)
    with pytest.raises(error, match=message):
        writer.export_image(**args)
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("output_dir", [b"/tmp/x", None, 5])
def test_output_dir_must_be_a_str(output_dir):
    with pytest.raises(TypeError, match="^argument 'output_dir': "):
        ImageWriter(output_dir)


def test_output_dir_with_a_nul_is_refused():
    with pytest.raises(ValueError, match="embedded null byte"):
        ImageWriter("/tmp/a\0b")


def test_signatures_and_half_made_objects(tmp_path):
    assert str(inspect.signature(ImageWriter)) == "(output_dir)"
    assert str(inspect.signature(ImageWriter.export_image)) == \
        "(name, stream, srcsize=None, bits=8, colorspace=None)"
    assert ImageWriter.__doc__ is None
    with pytest.raises(AttributeError):
        ImageWriter(str(tmp_path)).other = 1
    blank = ImageWriter.__new__(ImageWriter)
    with pytest.raises(TypeError, match="^expected an initialized"):
        blank.export_image("X", jpeg_stream(b"\xff\xd8"))
    blank_stream = PDFStream.__new__(PDFStream)
    with pytest.raises(TypeError, match="^argument 'stream': "):
        ImageWriter(str(tmp_path)).export_image("X", blank_stream)
    del blank, blank_stream
    gc.collect()
