#!/usr/bin/env python3
"""Prints what the reference command-line tool sees in a PDF: the page count,
then one media box per page ("x0 y0 x1 y1", inherited through /Parent). Used
by the document tests as the reference for files written by standard tools."""
import json
import subprocess
import sys


def main():
    path = sys.argv[1]
    extra = ["--password=" + sys.argv[2]] if len(sys.argv) > 2 else []
    npages = subprocess.run(["qpdf", *extra, "--show-npages", path], capture_output=True, text=True)
    out = subprocess.run(["qpdf", *extra, "--json=2", "--json-key=pages", "--json-key=qpdf", path],
                         capture_output=True, text=True)
    if out.returncode not in (0, 3):
        sys.exit("qpdf failed: " + out.stderr)
    doc = json.loads(out.stdout)
    objects = doc["qpdf"][1]

    def value(ref):
        entry = objects.get("obj:" + ref)
        return entry.get("value") if entry else None

    print(int(npages.stdout.strip()))
    for page in doc["pages"]:
        node = value(page["object"])
        box = None
        seen = set()
        while isinstance(node, dict) and box is None:
            box = node.get("/MediaBox")
            if isinstance(box, str):
                box = value(box)
            parent = node.get("/Parent")
            if not isinstance(parent, str) or parent in seen:
                break
            seen.add(parent)
            node = value(parent)
        print(" ".join(repr(float(v)) for v in box) if box else "none")


if __name__ == "__main__":
    main()
