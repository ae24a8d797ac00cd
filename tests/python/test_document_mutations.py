"""Broken documents through every getter, property and parser of the
document classes: small valid files (the whole-road test's seeds and some of
our own with labels, annotations and object streams) are mutated at random.
Every call must return or raise one of the documented errors; nothing may
crash or hang. The mutants run in a child process with a time limit, so a
crash or a hang fails the test instead of taking the run down.

    python3 tests/python/test_document_mutations.py SEED_DIR ROUNDS RANDOM_SEED
runs the child's part by hand."""
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# Fragments that make a mutation reach the parsers, not just the layout of
# the file (as in the whole-road test).
TOKENS = [
    b" obj ", b"endobj", b"stream\n", b"endstream", b" 0 R ", b"<<", b">>", b"[", b"]", b"(", b")", b"<",
    b">", b"{", b"}", b"/Type", b"/Page", b"/Pages", b"/Kids [", b"/Count 99999999", b"/MediaBox [",
    b"/Annots [", b"/PageLabels", b"/Nums [", b"/Parent", b" 1e308 ", b" -0 ", b" 99999999999 ",
    b" -2147483649 ", b"/FlateDecode", b"/Length 4 0 R", b"%", b"\n", b"\\", b"\\377", b"-.", b"<41",
]


def mutate(data, rng):
    s = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(7)
        at = rng.randrange(len(s) + 1)
        if kind == 0 and s:
            s[rng.randrange(len(s))] = rng.randrange(256)
        elif kind == 1:
            s[at:at] = rng.choice(TOKENS)
        elif kind == 2:
            del s[at:at + rng.randrange(64)]
        elif kind == 3:
            del s[at:]
        elif kind == 4:
            span = s[at:at + rng.randrange(128)]
            to = rng.randrange(len(s) + 1)
            s[to:to] = span
        elif kind == 5:
            digits = [i for i, c in enumerate(s) if 48 <= c <= 57]
            if digits:
                i = rng.choice(digits)
                if rng.randrange(3) == 0:
                    s[i:i] = str(rng.randrange(2 ** 64) if rng.randrange(2) else rng.randrange(100000)).encode()
                else:
                    s[i] = 48 + rng.randrange(10)
        else:
            s[at:at] = bytes([b"[]<>(){}"[rng.randrange(8)]]) * rng.randint(1, 8)
    return bytes(s)


def exercise(data, with_parsers):
    """Runs `data` through every member; returns how far it got."""
    from _vostrel import NumberTree, PDFDocument, PDFParser, PDFStream, PSBaseParser, PSStackParser
    from quorvale.psexceptions import PSEOF, PSSyntaxError

    if with_parsers:
        for cls, next_item in [(PSBaseParser, PSBaseParser.nexttoken), (PSStackParser, PSStackParser.nextobject)]:
            parser = cls(data)
            for _ in range(len(data) + 2):
                try:
                    next_item(parser)
                except PSEOF:
                    break
                except PSSyntaxError:
                    pass
            else:
                raise AssertionError("%s did not reach the end" % cls.__name__)
        parser = PDFParser(data)
        for _ in range(len(data) + 2):
            try:
                parser.nextobject()
            except PSSyntaxError as e:
                if str(e) == "unexpected end of input":
                    break
    try:
        doc = PDFDocument(data, caching=len(data) % 2 == 0)
    except ValueError as e:
        assert str(e).startswith("Failed to parse PDF: "), e
        return "unopened"
    for read in (doc.page_count, doc.page_mediaboxes, doc.get_page_labels, lambda: doc.info,
                 lambda: doc.xrefs, lambda: doc.xref_fallbacks):
        try:
            read()
        except ValueError:
            pass
    catalog = doc.catalog
    objids = sorted({n for section in doc.xref_objids for n in section})[:300]
    for objid in objids:
        try:
            obj = doc.getobj(objid)
        except ValueError as e:
            assert str(e).startswith("Failed to resolve object: "), e
            continue
        if isinstance(obj, PDFStream):
            try:
                obj.get_data()
            except ValueError as e:
                assert str(e).startswith("decode failed: "), e
    NumberTree(catalog.get("PageLabels")).values
    try:
        pages = doc.get_pages()
    except ValueError as e:
        assert str(e).startswith("Failed to get page "), e
        pages = []
    for i in range(min(doc.page_count(), 8)):
        try:
            pages.append(doc.get_page(i))
        except ValueError as e:
            assert str(e).startswith("Failed to get page %d: " % i), e
    for page in pages[:16]:
        repr(page)
        (page.pageid, page.mediabox, page.cropbox, page.bleedbox, page.trimbox, page.artbox,
         page.rotate, page.label)
        assert isinstance(page.attrs, dict) and isinstance(page.resources, dict)
        assert isinstance(page.annots, list)
    return "pages" if pages else "opened"


def child(seed_dir, rounds, random_seed):
    seeds = [open(os.path.join(seed_dir, n), "rb").read() for n in sorted(os.listdir(seed_dir))]
    rng = random.Random(random_seed)
    outcomes = {}
    for r in range(rounds):
        for i, seed in enumerate(seeds):
            mutant = mutate(seed, rng)
            try:
                outcome = exercise(mutant, with_parsers=r % 4 == 0)
            except Exception:
                with open(os.path.join(seed_dir, "..", "failing.pdf"), "wb") as f:
                    f.write(mutant)
                print("mutant of seed %d in round %d failed" % (i, r), flush=True)
                raise
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
    print(" ".join("%s=%d" % kv for kv in sorted(outcomes.items())))


# ---- the test (parent process) ---------------------------------------------

def own_seeds():
    import pdfgen
    import test_document
    import test_document_real_files
    out = [test_document.DOC, test_document.pages_failing_at_third(), test_document_real_files.source_pdf(),
           pdfgen.simple_page(b"BT /F1 12 Tf 72 720 Td (Hello) Tj ET")]
    if shutil.which("qpdf"):
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "in.pdf"), os.path.join(d, "out.pdf")
            with open(src, "wb") as f:
                f.write(test_document_real_files.source_pdf())
            subprocess.run(["qpdf", "--object-streams=generate", src, dst], check=True)
            with open(dst, "rb") as f:
                out.append(f.read())
    return out


def whole_road_seeds(directory):
    """The seeds of the core's whole-road mutation test, written by its
    test program when the build has it."""
    import _vostrel
    build = os.path.dirname(os.path.dirname(os.path.abspath(_vostrel.__file__)))
    program = os.path.join(build, "tests", "core", "api", "test_api")
    if not os.path.exists(program):
        return 0
    env = dict(os.environ, VOSTREL_PIPELINE_SEEDS_OUT=directory)
    subprocess.run([program, "--gtest_filter=PipelineMutation.SeedsExtractCleanly"], env=env,
                   capture_output=True, check=True, timeout=120)
    return len(os.listdir(directory))


def test_mutated_documents_never_crash_or_hang(tmp_path):
    import _vostrel
    seed_dir = tmp_path / "seeds"
    seed_dir.mkdir()
    whole_road_seeds(str(seed_dir))
    for i, data in enumerate(own_seeds()):
        (seed_dir / ("own%d.pdf" % i)).write_bytes(data)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [os.path.dirname(_vostrel.__file__), os.path.join(ROOT, "python"), HERE]))
    r = subprocess.run([sys.executable, __file__, str(seed_dir), "100", "20261216"], env=env,
                       capture_output=True, text=True, timeout=600)
    assert r.returncode == 0, (r.stdout + r.stderr)[-3000:]
    counts = dict(item.split("=") for item in r.stdout.split())
    # Most mutants must still open, or the run tests only the header.
    assert int(counts.get("pages", 0)) > int(counts.get("unopened", 0))


if __name__ == "__main__":
    child(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
