"""Image export next to pdfimages -all: every image a page draws gives one
file, JPEGs byte for byte and bitmaps with the same pixels, whatever form its
colour space takes and however its data is stored."""
import base64
import os
import re
import shutil
import subprocess
import zlib

import pytest

import _vostrel as v
import pdfgen

Image = pytest.importorskip("PIL.Image")

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures")
needs_pdfimages = pytest.mark.skipif(shutil.which("pdfimages") is None, reason="needs poppler-utils")


def exported(data, out):
    """The files extract_pages_with_images writes, in the order it wrote them."""
    v.extract_pages_with_images(data, str(out))
    names = os.listdir(out)
    return sorted(names, key=lambda n: int(re.search(r"_(\d+)\.", n).group(1)))


def reference(data, tmp_path):
    src = tmp_path / "ref.pdf"
    src.write_bytes(data)
    ref = tmp_path / "ref"
    ref.mkdir()
    subprocess.run(["pdfimages", "-all", str(src), str(ref / "r")], check=True)
    return [ref / n for n in sorted(os.listdir(ref))]


def pixels(path):
    with Image.open(path) as im:
        return im.size, list(im.convert("RGB").getdata())


def assert_same_as_pdfimages(data, tmp_path, converted=()):
    """`converted`: positions of images that pdfimages writes through their
    colour profile; only their size is compared."""
    ours = exported(data, tmp_path / "out")
    theirs = reference(data, tmp_path)
    assert len(ours) == len(theirs), (ours, [t.name for t in theirs])
    for k, (name, ref) in enumerate(zip(ours, theirs)):
        path = tmp_path / "out" / name
        assert path.stat().st_size > 0, name
        if name.endswith(".jpg"):
            assert path.read_bytes() == ref.read_bytes(), name
        else:
            assert name.endswith(".bmp"), name
            if k in converted:
                assert pixels(path)[0] == pixels(ref)[0], (name, ref.name)
            else:
                assert pixels(path) == pixels(ref), (name, ref.name)
    return ours


def image_xobject(dict_text, data):
    return pdfgen.stream("/Type /XObject /Subtype /Image " + dict_text, data)


def page_drawing(objects, names):
    """One page drawing the image XObjects `objects` (bodies of 5, 6, ...)
    named Im1, Im2, ...; `names` maps each image name to its object number."""
    content = "".join("q 40 0 0 40 %d 600 cm /%s Do Q\n" % (60 * i, n) for i, n in enumerate(names, start=1))
    xobjects = " ".join("/%s %d 0 R" % (n, num) for n, num in names.items())
    return pdfgen.page_with(content, "/XObject << %s >>" % xobjects, objects)


def rgb_samples(w, h):
    return bytes((x * 37 + y * 11 + c * 70) % 256 for y in range(h) for x in range(w) for c in range(3))


@needs_pdfimages
def test_icc_and_indexed_images_of_a_pdflatex_file(tmp_path):
    # ICC-tagged RGB and grey PNGs (inside forms) and a 4-bit palette PNG
    # whose lookup table is a stream.
    data = open(os.path.join(FIXTURES, "images", "colorspaces_latex.pdf"), "rb").read()
    # The grey profile is linear, so pdfimages writes other grey levels: ours
    # are the samples as stored, those of the PNG.
    names = assert_same_as_pdfimages(data, tmp_path, converted=(1,))
    assert [n.rsplit(".", 1)[1] for n in names] == ["bmp", "bmp", "bmp"]
    assert pixels(tmp_path / "out" / names[1])[1] == [((x * 29 + y * 61) % 256,) * 3 for y in range(4) for x in range(9)]
    assert pixels(tmp_path / "out" / names[2])[0] == (6, 3)


@needs_pdfimages
def test_images_whose_colour_space_is_not_a_bare_name(tmp_path):
    gradient = bytes(range(0, 250, 7))[:32]
    objects = [
        # 5: an indirect /DeviceRGB
        image_xobject("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace 6 0 R /Filter /FlateDecode",
                      zlib.compress(rgb_samples(4, 3))),
        "/DeviceRGB",
        # 7: Indexed with a string lookup, 8-bit indices
        image_xobject("/Width 5 /Height 2 /BitsPerComponent 8 "
                      "/ColorSpace [/Indexed /DeviceRGB 3 <ff000000ff000000ff808080>]",
                      bytes([0, 1, 2, 3, 0, 3, 2, 1, 0, 1])),
        # 8: Indexed over an indirect grey base, 2-bit indices, lookup in a stream
        image_xobject("/Width 5 /Height 2 /BitsPerComponent 2 /ColorSpace [/Indexed 6 0 R 3 9 0 R]",
                      bytes([0b00011011, 0b00000000, 0b11100100, 0b01000000])),
        pdfgen.stream("/Filter /FlateDecode", zlib.compress(bytes([10, 20, 30, 200, 210, 220, 0, 5, 9, 255, 128, 1]))),
        # 10: 64 x 64 grey behind [/A85 /Fl]: the ASCII layer is longer than the image
        image_xobject("/Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                      "/Filter [/ASCII85Decode /FlateDecode]",
                      base64.a85encode(zlib.compress(bytes((i * 7919) % 251 for i in range(4096)))) + b"~>"),
        # 11: an ICC space with /N 3 in a colour-space resource named by reference
        image_xobject("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace 12 0 R", rgb_samples(2, 2)),
        "[/ICCBased 13 0 R]",
        pdfgen.stream("/N 3 /Alternate /DeviceRGB", b"not a profile"),
    ]
    # Object 8's base: replace its indirect /DeviceRGB reference by a grey one.
    objects[3] = objects[3].replace(b"/Indexed 6 0 R", b"/Indexed /DeviceGray")
    data = page_drawing(objects, {"Im1": 5, "Im2": 7, "Im3": 8, "Im4": 10, "Im5": 11})
    names = assert_same_as_pdfimages(data, tmp_path)
    assert names == ["Im1_1.bmp", "Im2_2.bmp", "Im3_3.bmp", "Im4_4.bmp", "Im5_5.bmp"]


@needs_pdfimages
def test_inline_image_data_keeps_its_white_space_bytes(tmp_path):
    # A Ghostscript-style 1 x 1 stencil mask whose one byte is 0x00, grey data
    # beginning with a space, and grey data ending with a line feed.
    content = (b"q 10 0 0 10 50 50 cm BI /IM true /W 1 /H 1 /BPC 1 ID \x00 EI Q\n"
               b"q 10 0 0 10 80 50 cm BI /W 4 /H 1 /BPC 8 /CS /G ID \x20ABC\nEI Q\n"
               b"q 10 0 0 10 110 50 cm BI /W 2 /H 2 /BPC 8 /CS /G ID AB\x0d\x0a\nEI Q\n"
               b"BT /F1 12 Tf 72 700 Td (after) Tj ET")
    data = pdfgen.page_with(content, "/Font << /F1 5 0 R >>",
                            ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])
    names = exported(data, tmp_path / "out")
    contents = [(tmp_path / "out" / n).read_bytes() for n in names]
    assert names == ["inline0_1.bmp", "inline1_2.bmp", "inline2_3.bmp"]
    # The BMP rows hold the samples as they stand (bottom row first).
    assert contents[1][-4:] == b" ABC" and contents[2][-8:] == b"\r\n\x00\x00AB\x00\x00"
    assert v.extract_text(data).strip() == "after"
    # pdfimages shows a stencil mask's set bits as black; its samples are the
    # same bytes.
    theirs = reference(data, tmp_path)
    assert len(theirs) == 3
    assert [pixels(tmp_path / "out" / n) for n in names[1:]] == [pixels(t) for t in theirs[1:]]
    assert pixels(tmp_path / "out" / names[0])[0] == pixels(theirs[0])[0] == (1, 1)


@needs_pdfimages
def test_ghostscript_stencil_masks_of_one_zero_byte(tmp_path):
    data = open(os.path.join(FIXTURES, "images", "stencil_gs.pdf"), "rb").read()
    names = exported(data, tmp_path / "out")
    assert names == ["inline0_1.bmp", "inline1_2.bmp", "inline2_3.bmp"]
    theirs = reference(data, tmp_path)
    assert len(theirs) == 3
    for name, ref in zip(names, theirs):
        # Bit 0 is black in the bitmap; pdfimages shows the mask's clear bit
        # as white.
        assert pixels(tmp_path / "out" / name) == ((1, 1), [(0, 0, 0)])
        assert pixels(ref) == ((1, 1), [(255, 255, 255)])
    assert v.extract_text(data).strip() == "Stencils"


def test_hostile_colour_spaces_and_inline_sizes_finish(tmp_path):
    samples = zlib.compress(bytes(range(16)))
    objects = [
        # 5, 6: a reference cycle
        image_xobject("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace 6 0 R /Filter /FlateDecode", samples),
        "7 0 R",
        "[/Indexed 6 0 R 255 <00>]",
        # 8: ICC with /N 0, no alternate; 9 its profile
        image_xobject("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/ICCBased 9 0 R] /Filter /FlateDecode",
                      samples),
        pdfgen.stream("/N 0", b""),
        # 10: ICC with /N 1000 and an alternate; 11 its profile
        image_xobject("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/ICCBased 11 0 R] /Filter /FlateDecode",
                      samples),
        pdfgen.stream("/N 1000 /Alternate /DeviceGray", b""),
        # 12: a short lookup, 13: hival above 255, 14: hival negative
        image_xobject("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 200 <ff00>] "
                      "/Filter /FlateDecode", samples),
        image_xobject("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 70000 <ff0000>] "
                      "/Filter /FlateDecode", samples),
        image_xobject("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray -5 <80>] "
                      "/Filter /FlateDecode", samples),
    ]
    names = {"Im%d" % i: num for i, num in enumerate((5, 8, 10, 12, 13, 14), start=1)}
    content = "".join("q 40 0 0 40 %d 600 cm /%s Do Q\n" % (60 * i, n) for i, n in enumerate(names, start=1))
    content += "q BI /W 2000000000 /H 2000000000 /BPC 8 /CS /RGB ID xyz EI Q\n"
    xobjects = " ".join("/%s %d 0 R" % (n, num) for n, num in names.items())
    data = pdfgen.page_with(content, "/XObject << %s >>" % xobjects, objects)
    files = exported(data, tmp_path / "out")
    assert len(files) == 7
    assert all((tmp_path / "out" / f).stat().st_size > 0 for f in files)
    sizes = {f.split("_")[0]: pixels(tmp_path / "out" / f)[0] for f in files if f.endswith(".bmp")}
    assert sizes["Im3"] == sizes["Im4"] == sizes["Im5"] == sizes["Im6"] == (4, 4)
    # Indices past the lookup's end give black; past hival, hival's colour.
    assert set(pixels(tmp_path / "out" / files[3])[1][1:]) == {(0, 0, 0)}
    assert set(pixels(tmp_path / "out" / files[4])[1]) == {(255, 0, 0), (0, 0, 0)}
    assert set(pixels(tmp_path / "out" / files[5])[1]) == {(128, 128, 128)}


class TestPlantedLinks:
    def image_page(self):
        objects = [image_xobject("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", b"AB"),
                   image_xobject("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", b"C")]
        return page_drawing(objects, {"Im0": 5, "Im1": 6})

    def test_extraction_never_writes_through_a_link(self, tmp_path):
        out = tmp_path / "out"
        out.mkdir()
        target = tmp_path / "victim.txt"
        target.write_bytes(b"keep me")
        os.symlink(target, out / "Im0_1.bmp")
        os.symlink(tmp_path / "absent.txt", out / "Im1_2.bmp")  # a dangling link is not followed either
        v.extract_pages_with_images(self.image_page(), str(out))
        assert target.read_bytes() == b"keep me" and not (tmp_path / "absent.txt").exists()
        assert os.path.islink(out / "Im0_1.bmp") and os.path.islink(out / "Im1_2.bmp")

    def test_the_rest_is_written_and_existing_files_are_replaced(self, tmp_path):
        out = tmp_path / "out"
        out.mkdir()
        target = tmp_path / "victim.txt"
        target.write_bytes(b"keep me")
        os.symlink(target, out / "Im0_1.bmp")
        # A hard link to a file outside is replaced, not written into.
        other = tmp_path / "other.txt"
        other.write_bytes(b"keep me too")
        os.link(other, out / "Im1_2.bmp")
        v.extract_pages_with_images(self.image_page(), str(out))
        assert target.read_bytes() == b"keep me" and other.read_bytes() == b"keep me too"
        assert (out / "Im1_2.bmp").read_bytes()[:2] == b"BM"
        assert sorted(os.listdir(out)) == ["Im0_1.bmp", "Im1_2.bmp"]  # no replacement file left over

    def test_image_writer_fails_on_a_link_and_goes_on(self, tmp_path):
        out = tmp_path / "w"
        writer = v.ImageWriter(str(out))
        target = tmp_path / "victim.bin"
        target.write_bytes(b"keep me")
        os.symlink(target, out / "Im_1.bmp")
        stream = v.PDFDocument(self.image_page()).getobj(5)
        with pytest.raises(ValueError, match="Failed to export image"):
            writer.export_image("Im", stream, (2, 1), 8, ["DeviceGray"])
        assert target.read_bytes() == b"keep me"
        assert writer.export_image("Im", stream, (2, 1), 8, ["DeviceGray"]) == "Im_2.bmp"
