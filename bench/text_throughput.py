#!/usr/bin/env python3
"""Throughput of whole-document text extraction against pdftotext.

Builds a corpus of multi-page PDFs into a work directory (fixture-builder
documents, plain-TeX books typeset with pdftex, qpdf-transformed variants of
both, plus real PDFs found on this machine), then for every file measures:

  * pages per second of `vostrel_bench_text` on one thread and on all threads
    (open + extract, best of --repeat runs, inside the process);
  * the peak resident memory of each run (from wait4);
  * pdftotext (poppler-utils) on the same file, best of --repeat runs,
    whole process time;

and prints the per-file ratio (ours on one thread / pdftotext, in pages per
second) and the overall ratio (total pages / total time of each side).

Usage:
  cmake -S . -B build-bench -G Ninja -DVOSTREL_BUILD_BENCH=ON -DVOSTREL_BUILD_PYTHON=OFF
  cmake --build build-bench --target vostrel_bench_text
  python3 bench/text_throughput.py --exe build-bench/bench/vostrel_bench_text

Nothing here runs in CI.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
import pdfgen  # noqa: E402

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud "
         "exercitation ullamco laboris nisi aliquip ex ea commodo consequat duis aute irure "
         "in reprehenderit voluptate velit esse cillum fugiat nulla pariatur excepteur sint "
         "occaecat cupidatat non proident sunt culpa qui officia deserunt mollit anim id est "
         "laborum page table column number figure section result value measure").split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


# ---------------------------------------------------------------- corpus

def gen_builder_doc(path, pages, columns, seed):
    """Helvetica text, `columns` columns of 60 lines per page."""
    rng = random.Random(seed)
    b = pdfgen.PdfBuilder()
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    font = 3
    b.set(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    kids = []
    num = 4
    col_w = 500 / columns
    for _ in range(pages):
        ops = ["BT /F1 9 Tf 11 TL"]
        for c in range(columns):
            ops.append("1 0 0 1 %.1f 750 Tm" % (50 + c * (col_w + 10)))
            for _ in range(60):
                n = max(2, int(col_w / 28))
                ops.append("(%s) '" % words(rng, rng.randint(n - 1, n + 1)))
        ops.append("ET")
        content = "\n".join(ops)
        b.set(num, pdfgen.stream("", content))
        b.set(num + 1, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       "/Resources << /Font << /F1 %d 0 R >> >> >>" % (num, font))
        kids.append("%d 0 R" % (num + 1))
        num += 2
    b.set(2, "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(kids)))
    with open(path, "wb") as f:
        f.write(b.build())


def gen_tex_doc(path, pages, seed, workdir):
    """A plain-TeX book typeset by pdftex: justified paragraphs, headings, page numbers."""
    rng = random.Random(seed)
    name = os.path.splitext(os.path.basename(path))[0]
    lines = ["\\pdfoutput=1", "\\hsize=6.5in \\vsize=9in \\parskip=4pt"]
    # About six paragraphs of ~110 words fill a page of 10pt text.
    for sec in range(pages):
        lines.append("\\bigskip\\noindent{\\bf Section %d. %s}\\par" % (sec + 1, words(rng, 4).title()))
        for _ in range(6):
            lines.append(words(rng, rng.randint(90, 130)) + ".\\par")
    lines.append("\\bye")
    tex = os.path.join(workdir, name + ".tex")
    with open(tex, "w") as f:
        f.write("\n".join(lines))
    subprocess.run(["pdftex", "-interaction=batchmode", "-output-directory", workdir, tex],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    out = os.path.join(workdir, name + ".pdf")
    if os.path.exists(out):
        shutil.move(out, path)
        return True
    return False


def qpdf_variant(src, dst, args):
    r = subprocess.run(["qpdf"] + args + [src, dst], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return r.returncode in (0, 3) and os.path.exists(dst)


def find_real_pdfs(limit):
    found = []
    for root in ("/usr/share/doc", "/usr/share", "/usr/lib/python3", "/root", "/opt"):
        if not os.path.isdir(root):
            continue
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = [d for d in dirnames if not d.startswith(".")]
            for fn in filenames:
                if fn.lower().endswith(".pdf"):
                    p = os.path.join(dirpath, fn)
                    if p not in found and 10_000 < os.path.getsize(p) < 200_000_000:
                        found.append(p)
                        if len(found) >= limit:
                            return found
    return found


def build_corpus(workdir, scale):
    os.makedirs(workdir, exist_ok=True)
    tmp = os.path.join(workdir, "tmp")
    os.makedirs(tmp, exist_ok=True)
    corpus = []

    def add(path):
        if os.path.exists(path):
            corpus.append(path)

    p = os.path.join(workdir, "builder_1col.pdf")
    gen_builder_doc(p, 100 * scale, 1, 1)
    add(p)
    p = os.path.join(workdir, "builder_2col.pdf")
    gen_builder_doc(p, 100 * scale, 2, 2)
    add(p)
    q = os.path.join(workdir, "builder_2col_objstm.pdf")
    if qpdf_variant(p, q, ["--object-streams=generate", "--compress-streams=y"]):
        add(q)

    if shutil.which("pdftex"):
        t = os.path.join(workdir, "tex_book.pdf")
        if gen_tex_doc(t, 150 * scale, 3, tmp):
            add(t)
            for suffix, args in (("linearized", ["--linearize"]),
                                 ("objstm", ["--object-streams=generate"]),
                                 ("qdf", ["--qdf", "--object-streams=disable"])):
                q = os.path.join(workdir, "tex_book_%s.pdf" % suffix)
                if qpdf_variant(t, q, args):
                    add(q)
    for real in find_real_pdfs(8):
        corpus.append(real)
    return corpus


# ---------------------------------------------------------------- measures

def run_child(cmd):
    """Runs cmd under /usr/bin/time; returns (stdout, wall seconds, peak RSS in KiB, exit code).

    The peak comes from time(1) rather than from our own wait4: a child forked
    from this interpreter would report the interpreter's size as its peak.
    """
    fd, rss_file = tempfile.mkstemp(prefix="vostrel-bench-rss-")
    os.close(fd)
    try:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        with open(rss_file) as f:
            lines = [ln for ln in f.read().split() if ln.isdigit()]
        rss = int(lines[-1]) if lines else 0
    finally:
        os.unlink(rss_file)
    return proc.stdout, wall, rss, proc.returncode


def measure_ours(exe, path, threads, repeat):
    cmd = [exe, path, "--repeat", str(repeat)]
    if threads:
        cmd += ["--threads", str(threads)]
    out, _, rss, rc = run_child(cmd)
    if rc != 0:
        return None
    info = json.loads(out.decode())
    info["rss_kib"] = rss
    return info


def measure_pdftotext(path, repeat):
    best = None
    rss = 0
    for _ in range(repeat):
        _, wall, r, rc = run_child(["pdftotext", "-q", path, "/dev/null"])
        if rc != 0:
            return None
        best = wall if best is None else min(best, wall)
        rss = max(rss, r)
    return {"seconds": best, "rss_kib": rss}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True, help="path of vostrel_bench_text")
    ap.add_argument("--workdir", default="/tmp/vostrel-bench")
    ap.add_argument("--scale", type=int, default=1, help="multiplies the generated page counts")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--scaling", action="store_true",
                    help="also print pages/s for 1, 2, 4, ... threads up to the processor count")
    ap.add_argument("files", nargs="*", help="extra PDFs to measure")
    args = ap.parse_args()

    corpus = build_corpus(args.workdir, args.scale) + args.files
    ncpu = len(os.sched_getaffinity(0))
    hdr = "%-34s %6s %9s %9s %6s %9s %7s %8s %8s %8s" % (
        "file", "pages", "1t pg/s", "%dt pg/s" % ncpu, "scale", "pdftotext", "ratio",
        "1t MiB", "Nt MiB", "p2t MiB")
    print(hdr)
    print("-" * len(hdr))
    tot = {"pages": 0, "t1": 0.0, "tn": 0.0, "p2t": 0.0}
    for path in corpus:
        one = measure_ours(args.exe, path, 1, args.repeat)
        alln = measure_ours(args.exe, path, 0, args.repeat)
        p2t = measure_pdftotext(path, args.repeat)
        name = os.path.basename(path)[:34]
        if not one or not alln:
            print("%-34s  failed in vostrel_bench_text" % name)
            continue
        pages = one["pages"]
        if pages == 0:
            print("%-34s  no pages" % name)
            continue
        r1 = pages / one["seconds"]
        rn = pages / alln["seconds"]
        if p2t:
            rp = pages / p2t["seconds"]
            ratio = "%.2f" % (r1 / rp)
            p2t_s = "%9.1f" % rp
            p2t_m = "%8.1f" % (p2t["rss_kib"] / 1024)
            tot["p2t"] += p2t["seconds"]
        else:
            ratio, p2t_s, p2t_m = "n/a", "%9s" % "fail", "%8s" % "-"
        tot["pages"] += pages
        tot["t1"] += one["seconds"]
        tot["tn"] += alln["seconds"]
        print("%-34s %6d %9.1f %9.1f %6.2f %s %7s %8.1f %8.1f %s" % (
            name, pages, r1, rn, rn / r1, p2t_s, ratio, one["rss_kib"] / 1024,
            alln["rss_kib"] / 1024, p2t_m))
    print("-" * len(hdr))
    if args.scaling:
        counts = [1]
        while counts[-1] * 2 < ncpu:
            counts.append(counts[-1] * 2)
        if counts[-1] != ncpu:
            counts.append(ncpu)
        print("scaling, pages/s by thread count: " + " ".join("%7d" % c for c in counts))
        for path in corpus:
            rates = []
            for c in counts:
                info = measure_ours(args.exe, path, c, args.repeat)
                rates.append(info["pages"] / info["seconds"] if info and info["pages"] else 0.0)
            print("%-34s " % os.path.basename(path)[:34] +
                  " ".join("%7.1f" % r for r in rates))
    if tot["pages"]:
        o1 = tot["pages"] / tot["t1"]
        on = tot["pages"] / tot["tn"]
        line = "overall: %d pages; 1 thread %.1f pages/s; %d threads %.1f pages/s (x%.2f)" % (
            tot["pages"], o1, ncpu, on, on / o1)
        if tot["p2t"]:
            op = tot["pages"] / tot["p2t"]
            line += "; pdftotext %.1f pages/s; ratio 1 thread / pdftotext %.2f" % (op, o1 / op)
        print(line)


if __name__ == "__main__":
    main()
