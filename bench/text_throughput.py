#!/usr/bin/env python3
"""Whole-document text extraction against pdftotext and mutool, side by side.

For every document of the corpus (corpus.py: pdfTeX, LuaTeX, XSL-FO, LibreOffice,
Ghostscript and cairo documents, and a 2-page file) it measures in one run:

  * pages per second on one core (`taskset -c 0`) and on all cores, for
    `vostrel_bench_text` (open + extract inside the process, best of --repeat
    rounds) and for `pdftotext` and `mutool draw -F txt` (whole process, best
    of --repeat runs);
  * our speed-up at 1, 2, 4, ... cores up to all of them;
  * the peak resident memory of each program on all cores (time(1));
  * the time of one call (median) on the 2-page file, on one core and on all.

and prints the ratios the performance targets are stated in, per file and
overall (total pages / total time). The load average and each processor's
speed on a fixed loop (at the start and at the end) are printed with the
figures: on a busy machine, or with processors slowed by the host, wall-clock
times and speed-ups are noisy.

Usage:
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVOSTREL_BUILD_BENCH=ON -DVOSTREL_BUILD_PYTHON=OFF -DVOSTREL_BUILD_TESTS=OFF
  cmake --build build-bench --target vostrel_bench_text
  python3 bench/text_throughput.py --exe build-bench/bench/vostrel_bench_text

Nothing here runs in CI.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus  # noqa: E402

TWO_PAGE = "two_pages"


def cpus():
    return sorted(os.sched_getaffinity(0))


SPIN = "import time\nt = time.perf_counter()\nn = 0\nfor i in range(3000000): n += i\nprint(time.perf_counter() - t)"


def processor_speeds():
    """Seconds of one fixed loop on each usable processor, one at a time.

    On a shared virtual machine the host can slow some processors for minutes
    (the same loop taking 2-3 times as long); speed-ups over cores are then
    capped by the slow ones, and a 1-core figure depends on processor 0.
    """
    out = []
    for c in cpus():
        r = subprocess.run(["taskset", "-c", str(c), sys.executable, "-c", SPIN],
                           capture_output=True, text=True)
        out.append((c, float(r.stdout) if r.returncode == 0 else float("nan")))
    return out


def print_processor_speeds(when):
    speeds = processor_speeds()
    fastest = min(s for _, s in speeds)
    print("processor speed %s (loop time / fastest): %s" % (
        when, " ".join("cpu%d %.2f" % (c, s / fastest) for c, s in speeds)))


def pinned(cmd, ncores):
    """`cmd` under taskset on the first `ncores` usable processors."""
    chosen = cpus()[:ncores]
    return ["taskset", "-c", ",".join(str(c) for c in chosen)] + cmd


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


def ours(exe, path, ncores, repeat):
    """{'pages', 'seconds' (best), 'median', 'rss_kib'} or None."""
    out, _, rss, rc = run_child(pinned([exe, path, "--repeat", str(repeat)], ncores))
    if rc != 0:
        return None
    info = json.loads(out.decode())
    info["rss_kib"] = rss
    return info


PEERS = {
    "pdftotext": lambda path: ["pdftotext", "-q", path, "/dev/null"],
    "mutool": lambda path: ["mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", path],
}


def peer(name, path, ncores, repeat):
    """{'seconds' (best), 'median', 'rss_kib'} or None."""
    times = []
    rss = 0
    for _ in range(repeat):
        _, wall, r, rc = run_child(pinned(PEERS[name](path), ncores))
        if rc != 0:
            return None
        times.append(wall)
        rss = max(rss, r)
    times.sort()
    return {"seconds": times[0], "median": times[len(times) // 2], "rss_kib": rss}


def core_counts(n):
    counts = [1]
    while counts[-1] * 2 < n:
        counts.append(counts[-1] * 2)
    if counts[-1] != n:
        counts.append(n)
    return counts


def fmt(v, spec="%.1f", missing="-"):
    return missing if v is None else spec % v


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True, help="path of vostrel_bench_text")
    ap.add_argument("--workdir", default="/tmp/vostrel-bench")
    ap.add_argument("--repeat", type=int, default=7, help="rounds per measure (best is kept)")
    ap.add_argument("--calls", type=int, default=300, help="calls on the 2-page file")
    ap.add_argument("--only", nargs="*", help="corpus names to run")
    ap.add_argument("files", nargs="*", help="extra PDFs to measure")
    args = ap.parse_args()

    docs = corpus.build(args.workdir, set(args.only) if args.only else None)
    docs += [corpus.Doc(os.path.basename(p), "given", p) for p in args.files]
    big = [d for d in docs if d.name != TWO_PAGE]
    small = [d for d in docs if d.name == TWO_PAGE]
    ncpu = len(cpus())
    counts = core_counts(ncpu)
    missing_peers = [p for p in PEERS if shutil.which(p.split()[0]) is None]
    if missing_peers:
        print("missing peers: " + ", ".join(missing_peers), file=sys.stderr)

    print("load average at start: %.2f %.2f %.2f on %d cores" % (os.getloadavg() + (ncpu,)))
    print_processor_speeds("at start")
    rows = []
    for d in big:
        row = {"doc": d}
        row["o1"] = ours(args.exe, d.path, 1, args.repeat)
        row["on"] = ours(args.exe, d.path, ncpu, args.repeat)
        row["scale"] = {}
        for c in counts:
            if c == 1:
                info = row["o1"]
            elif c == ncpu:
                info = row["on"]
            else:
                info = ours(args.exe, d.path, c, args.repeat)
            row["scale"][c] = info
        for p in PEERS:
            if p in missing_peers:
                row[p + "1"] = row[p + "n"] = None
                continue
            row[p + "1"] = peer(p, d.path, 1, args.repeat)
            row[p + "n"] = peer(p, d.path, ncpu, args.repeat)
        rows.append(row)

    def rate(info, pages):
        return pages / info["seconds"] if info and info["seconds"] > 0 else None

    print()
    print("pages/s (best of %d rounds); 1c = taskset -c 0, %dc = all cores" % (args.repeat, ncpu))
    hdr = ("%-19s %-20s %5s | %8s %8s | %8s %8s | %8s %8s | %6s %6s" % (
        "file", "producer", "pages", "ours 1c", "ours %dc" % ncpu, "p2t 1c", "p2t %dc" % ncpu,
        "mut 1c", "mut %dc" % ncpu, "/p2t1c", "/mut%dc" % ncpu))
    print(hdr)
    print("-" * len(hdr))
    tot = {k: 0.0 for k in ("pages", "o1", "on", "p1", "pn", "m1", "mn")}
    complete = True
    for row in rows:
        d = row["doc"]
        if not row["o1"] or not row["on"]:
            print("%-19s failed in vostrel_bench_text" % d.name)
            complete = False
            continue
        pages = row["o1"]["pages"]
        r = {k: rate(row[src], pages) for k, src in (
            ("o1", "o1"), ("on", "on"), ("p1", "pdftotext1"), ("pn", "pdftotextn"),
            ("m1", "mutool1"), ("mn", "mutooln"))}
        row["rates"] = r
        if any(v is None for v in r.values()):
            complete = False
        else:
            tot["pages"] += pages
            for k, src in (("o1", "o1"), ("on", "on"), ("p1", "pdftotext1"),
                           ("pn", "pdftotextn"), ("m1", "mutool1"), ("mn", "mutooln")):
                tot[k] += row[src]["seconds"]
        print("%-19s %-20s %5d | %8s %8s | %8s %8s | %8s %8s | %6s %6s" % (
            d.name[:19], d.producer[:20], pages, fmt(r["o1"]), fmt(r["on"]), fmt(r["p1"]),
            fmt(r["pn"]), fmt(r["m1"]), fmt(r["mn"]),
            fmt(r["o1"] / r["p1"] if r["o1"] and r["p1"] else None, "%.2f"),
            fmt(r["on"] / r["mn"] if r["on"] and r["mn"] else None, "%.2f")))
    if tot["pages"]:
        o = {k: tot["pages"] / tot[k] for k in ("o1", "on", "p1", "pn", "m1", "mn")}
        print("-" * len(hdr))
        print("%-19s %-20s %5d | %8.1f %8.1f | %8.1f %8.1f | %8.1f %8.1f | %6.2f %6.2f" % (
            "overall", "", tot["pages"], o["o1"], o["on"], o["p1"], o["pn"], o["m1"], o["mn"],
            o["o1"] / o["p1"], o["on"] / o["mn"]))

    print()
    print("speed-up over 1 core (pages/s at N cores / at 1 core)")
    print("%-19s %5s " % ("file", "pages") + " ".join("%6s" % ("%dc" % c) for c in counts))
    for row in rows:
        if "rates" not in row:
            continue
        base = rate(row["scale"][1], row["o1"]["pages"])
        ups = []
        for c in counts:
            rc = rate(row["scale"][c], row["o1"]["pages"])
            ups.append(fmt(rc / base if rc and base else None, "%.2f"))
        print("%-19s %5d " % (row["doc"].name[:19], row["o1"]["pages"]) +
              " ".join("%6s" % u for u in ups))

    print()
    print("peak RSS, MiB: on all cores (ours on one core too)")
    print("%-19s %8s %8s %8s %8s %8s %8s" % ("file", "ours", "p2t", "mutool", "ours/p2t",
                                            "ours 1c", "/p2t 1c"))
    worst_rss = 0.0
    for row in rows:
        if "rates" not in row:
            continue
        o = row["on"]["rss_kib"] / 1024
        o1 = row["o1"]["rss_kib"] / 1024
        p = row["pdftotextn"]["rss_kib"] / 1024 if row["pdftotextn"] else None
        p1 = row["pdftotext1"]["rss_kib"] / 1024 if row["pdftotext1"] else None
        m = row["mutooln"]["rss_kib"] / 1024 if row["mutooln"] else None
        ratio = o / p if p else None
        if ratio:
            worst_rss = max(worst_rss, ratio)
        print("%-19s %8.1f %8s %8s %8s %8.1f %8s" % (
            row["doc"].name[:19], o, fmt(p), fmt(m), fmt(ratio, "%.2f"), o1,
            fmt(o1 / p1 if p1 else None, "%.2f")))

    two = None
    if small:
        d = small[0]
        print()
        print("one call on %s (%s), median of %d calls, ms" % (d.name, d.path, args.calls))
        s1 = ours(args.exe, d.path, 1, args.calls)
        sn = ours(args.exe, d.path, ncpu, args.calls)
        p1 = peer("pdftotext", d.path, 1, args.repeat) if "pdftotext" not in missing_peers else None
        m1 = peer("mutool", d.path, 1, args.repeat) if "mutool" not in missing_peers else None
        if s1 and sn:
            two = (s1["median"], sn["median"])
            print("ours 1c %.3f  ours %dc %.3f  (best %.3f / %.3f)" % (
                s1["median"] * 1e3, ncpu, sn["median"] * 1e3, s1["seconds"] * 1e3,
                sn["seconds"] * 1e3))
        print("pdftotext process %s  mutool process %s" % (
            fmt(p1["median"] * 1e3 if p1 else None, "%.3f"),
            fmt(m1["median"] * 1e3 if m1 else None, "%.3f")))

    print()
    print("targets")
    if rows:
        ratios = [row["rates"]["o1"] / row["rates"]["p1"] for row in rows
                  if "rates" in row and row["rates"]["o1"] and row["rates"]["p1"]]
        if ratios:
            print("  1 core >= 1.3x pdftotext on every document: worst %.2f  %s" % (
                min(ratios), "met" if min(ratios) >= 1.3 and complete else "MISSED"))
        if tot["pages"]:
            ov = (tot["pages"] / tot["on"]) / (tot["pages"] / tot["mn"])
            print("  all cores >= 4x mutool overall: %.2f  %s" % (ov, "met" if ov >= 4 else "MISSED"))
        ups = []
        for row in rows:
            if "rates" in row and row["o1"]["pages"] > 300:
                base = rate(row["scale"][1], row["o1"]["pages"])
                top = rate(row["scale"][ncpu], row["o1"]["pages"])
                if base and top:
                    ups.append(top / base)
        if ups:
            print("  speed-up 1 -> %d cores >= 6x over 300 pages: worst %.2f  %s" % (
                ncpu, min(ups), "met" if min(ups) >= 6 else "MISSED"))
        print("  peak RSS <= 2x pdftotext on all cores: worst %.2f  %s" % (
            worst_rss, "met" if worst_rss and worst_rss <= 2 else "MISSED"))
    if two:
        print("  2-page call on all cores no slower than on one: %.3f vs %.3f ms  %s" % (
            two[1] * 1e3, two[0] * 1e3, "met" if two[1] <= two[0] * 1.02 else "MISSED"))
    print_processor_speeds("at end")
    print("load average at end: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
