#!/usr/bin/env python3
"""Byte-for-byte comparison of extracted text before and after a change.

Saves the text that `vostrel_bench_text --print` writes for every benchmark
document (see corpus.py), and with --wide for every PDF under /usr/share/doc
and the test fixtures too, then compares a later build's texts with the
saved ones. A document that fails to extract is saved as its exit status and
first error line, so a change in failures shows up as well.

  python3 bench/text_compare.py --exe OLD_EXE --save /tmp/texts-before --wide
  python3 bench/text_compare.py --exe NEW_EXE --against /tmp/texts-before --wide

Exit status 1 when any text differs. Nothing here runs in CI.
"""
import argparse
import concurrent.futures
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus  # noqa: E402

FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")


def documents(workdir, wide):
    docs = [(d.name, d.path) for d in corpus.build(workdir)]
    if wide:
        seen = {p for _, p in docs}
        extra = corpus.extra_pdfs() + corpus.extra_pdfs((os.path.abspath(FIXTURES),))
        for p in extra:
            if p in seen:
                continue
            seen.add(p)
            docs.append((p.strip("/").replace("/", "__"), p))
    return docs


def extract(exe, path, timeout):
    try:
        r = subprocess.run([exe, path, "--print", "--repeat", "1"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return b"<timeout>\n"
    if r.returncode != 0:
        first = r.stderr.decode("utf-8", "replace").splitlines()[:1]
        return ("<exit %d> %s\n" % (r.returncode, first[0] if first else "")).encode()
    return r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True, help="path of vostrel_bench_text")
    ap.add_argument("--workdir", default="/tmp/vostrel-bench")
    ap.add_argument("--wide", action="store_true", help="add every PDF under /usr/share/doc")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--timeout", type=int, default=600)
    group = ap.add_mutually_exclusive_group(required=True)
    group.add_argument("--save", metavar="DIR")
    group.add_argument("--against", metavar="DIR")
    args = ap.parse_args()

    docs = documents(args.workdir, args.wide)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        texts = list(pool.map(lambda d: extract(args.exe, d[1], args.timeout), docs))

    if args.save:
        os.makedirs(args.save, exist_ok=True)
        for (name, _), text in zip(docs, texts):
            with open(os.path.join(args.save, name + ".txt"), "wb") as f:
                f.write(text)
        print("saved %d texts in %s" % (len(docs), args.save))
        return 0

    same = differ = missing = 0
    for (name, path), text in zip(docs, texts):
        ref = os.path.join(args.against, name + ".txt")
        if not os.path.exists(ref):
            missing += 1
            print("no saved text: %s" % path)
            continue
        with open(ref, "rb") as f:
            old = f.read()
        if old == text:
            same += 1
        else:
            differ += 1
            print("DIFFERS: %s (%d -> %d bytes, sha1 %s -> %s)" % (
                path, len(old), len(text), hashlib.sha1(old).hexdigest()[:10],
                hashlib.sha1(text).hexdigest()[:10]))
    print("%d documents: %d identical, %d differ, %d without a saved text" % (
        len(docs), same, differ, missing))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
