"""The documents the text benchmarks run on, by producer.

Some are generated here with the tools of this machine (pdfTeX, LuaLaTeX with
luatexja, LibreOffice, TeX + dvips + Ghostscript, cairo through pdftocairo, and
a one-page form of thousands of path segments written directly), others are
real manuals that Debian packages ship:

  * texlive-doc: the KOMA-Script guide (pdfTeX), the LuaTeX manual (LuaTeX) and
    the Japanese LuaTeX-ja manual (many short text boxes per page);
  * erlang-doc: the Erlang/OTP manuals, made by Apache FOP from XSL-FO.
    Install it for the benchmark only: apt-get install --no-install-recommends erlang-doc
  * the LibreOffice document needs Writer (libreoffice-writer), also for the
    benchmark only.

Missing tools or packages leave their documents out (a line on standard
error says which). `build(workdir)` returns a list of Doc records; a document
already in `workdir` is reused.
"""
import collections
import os
import random
import shutil
import subprocess
import sys

Doc = collections.namedtuple("Doc", "name producer path")

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud "
         "exercitation ullamco laboris nisi aliquip ex ea commodo consequat duis aute irure "
         "in reprehenderit voluptate velit esse cillum fugiat nulla pariatur excepteur sint "
         "occaecat cupidatat non proident sunt culpa qui officia deserunt mollit anim id est "
         "laborum page table column number figure section result value measure").split()

REAL = (
    ("koma_guide", "pdfTeX", "/usr/share/doc/texlive-doc/latex/koma-script/scrguide-en.pdf"),
    ("luatex_manual", "LuaTeX", "/usr/share/doc/texlive-doc/luatex/base/luatex.pdf"),
    ("otp_system", "XSL-FO (FOP)",
     "/usr/share/doc/erlang-doc/doc/pdf/otp-system-documentation-13.1.5.pdf"),
    ("otp_stdlib", "XSL-FO (FOP)", "/usr/share/doc/erlang-doc/lib/stdlib-4.2/doc/pdf/stdlib-4.2.pdf"),
    ("luatexja_manual", "LuaTeX-ja",
     "/usr/share/doc/texlive-doc/luatex/luatexja/luatexja-ja.pdf"),
)


def note(msg):
    print("corpus: " + msg, file=sys.stderr)


def write_pdf(path, objs):
    """Writes objects 1..n (object 1 the catalog) with a cross-reference table."""
    data = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objs):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        data += b"%010d 00000 n \n" % off
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    with open(path, "wb") as f:
        f.write(bytes(data))


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def run_quiet(cmd, cwd=None, timeout=900):
    try:
        r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=timeout)
        return r.returncode
    except (OSError, subprocess.TimeoutExpired):
        return -1


def plain_tex_source(pages, seed):
    """A plain-TeX book: justified paragraphs, bold headings, some math."""
    rng = random.Random(seed)
    lines = ["\\hsize=6.5in \\vsize=9in \\parskip=4pt"]
    for sec in range(pages):
        lines.append("\\bigskip\\noindent{\\bf Section %d. %s}\\par" % (sec + 1, words(rng, 4).title()))
        for k in range(6):
            extra = " $x_{%d}^2 + y = %d$" % (k, rng.randint(1, 99)) if k == 2 else ""
            lines.append(words(rng, rng.randint(90, 130)) + extra + ".\\par")
    lines.append("\\bye")
    return "\n".join(lines)


def gen_pdftex_book(path, pages, workdir):
    name = os.path.splitext(os.path.basename(path))[0]
    tex = os.path.join(workdir, name + ".tex")
    with open(tex, "w") as f:
        f.write("\\pdfoutput=1\n" + plain_tex_source(pages, 3))
    run_quiet(["pdftex", "-interaction=batchmode", tex], cwd=workdir)
    out = os.path.join(workdir, name + ".pdf")
    if os.path.exists(out):
        shutil.move(out, path)


def gen_ghostscript_book(path, pages, workdir):
    """TeX to DVI, dvips to PostScript, Ghostscript's ps2pdf to PDF."""
    name = os.path.splitext(os.path.basename(path))[0]
    tex = os.path.join(workdir, name + ".tex")
    with open(tex, "w") as f:
        f.write(plain_tex_source(pages, 5))
    if run_quiet(["tex", "-interaction=batchmode", tex], cwd=workdir) != 0:
        return
    ps = os.path.join(workdir, name + ".ps")
    if run_quiet(["dvips", "-q", "-o", ps, name + ".dvi"], cwd=workdir) != 0:
        return
    run_quiet(["ps2pdf", ps, path], cwd=workdir)


def gen_libreoffice_doc(path, pages, workdir, seed=7):
    """An HTML document with headings, paragraphs, lists and tables, printed by LibreOffice."""
    rng = random.Random(seed)
    name = os.path.splitext(os.path.basename(path))[0]
    html = os.path.join(workdir, name + ".html")
    parts = ["<html><head><meta charset='utf-8'><title>Report</title></head><body>"]
    for sec in range(pages):
        parts.append("<h2>%d. %s</h2>" % (sec + 1, words(rng, 3).title()))
        for _ in range(3):
            parts.append("<p>%s.</p>" % words(rng, rng.randint(60, 90)))
        if sec % 2 == 0:
            parts.append("<ul>" + "".join("<li>%s</li>" % words(rng, 8) for _ in range(4)) + "</ul>")
        else:
            rows = "".join("<tr>" + "".join("<td>%s</td>" % words(rng, 2) for _ in range(4)) +
                           "</tr>" for _ in range(5))
            parts.append("<table border='1'>%s</table>" % rows)
    parts.append("</body></html>")
    with open(html, "w") as f:
        f.write("\n".join(parts))
    profile = "file://" + os.path.join(workdir, "lo-profile")
    run_quiet(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
               "pdf:writer_web_pdf_Export", "--outdir", workdir, html])
    out = os.path.join(workdir, name + ".pdf")
    if os.path.exists(out):
        shutil.move(out, path)


JA_WORDS = ("文書 組版 日本語 設定 行送り 文字 和文 欧文 書体 段落 見出し 表組み 数式 命令 "
            "引数 環境 変数 値 単位 長さ 幅 高さ 深さ 間隔 字送り 禁則 処理 調整 出力 入力 "
            "ファイル パッケージ クラス オプション マクロ ノード リスト フォント メトリック "
            "縦組み 横組み ルビ 割注 傍点 約物 句読点 括弧 全角 半角 空白 改行 改ページ "
            "版面 余白 柱 ノンブル 脚注 図版 参照 索引 目次 付録 例 注意 説明 定義 実装 "
            "である。 とする。 を用いる。 が必要である。 に対応する。 の場合は、 について、 "
            "により、 では、 として、 から、 まで、").split()


def ja_words(rng, n):
    return "".join(rng.choice(JA_WORDS) for _ in range(n))


def luatexja_source(pages, seed):
    """A Japanese manual for LuaLaTeX + luatexja: prose, command tables, lists, code."""
    rng = random.Random(seed)
    out = ["\\documentclass[a4paper]{ltjsarticle}",
           "\\usepackage{luatexja}",
           "\\usepackage{array,longtable}",
           "\\begin{document}"]
    for sec in range(pages):
        out.append("\\section{%s}" % ja_words(rng, 3))
        out.append(ja_words(rng, rng.randint(60, 90)) + "\\par")
        # A table of commands and short Japanese values, as in a reference manual.
        out.append("\\begin{longtable}{|l|l|l|l|l|}\\hline")
        for _ in range(rng.randint(14, 20)):
            cells = ["\\texttt{\\textbackslash ltj%s}" % rng.choice(WORDS)]
            cells += [ja_words(rng, rng.randint(1, 2)) for _ in range(3)]
            cells.append("%d\\,pt" % rng.randint(1, 99))
            out.append(" & ".join(cells) + "\\\\\\hline")
        out.append("\\end{longtable}")
        out.append("\\begin{itemize}")
        for _ in range(4):
            out.append("\\item %s（\\texttt{%s}）" % (ja_words(rng, rng.randint(4, 10)),
                                                  words(rng, 2)))
        out.append("\\end{itemize}")
        out.append(ja_words(rng, rng.randint(40, 70)) + "\\par")
    out.append("\\end{document}")
    return "\n".join(out)


def gen_luatexja_manual(path, pages, workdir):
    name = os.path.splitext(os.path.basename(path))[0]
    tex = os.path.join(workdir, name + ".tex")
    with open(tex, "w", encoding="utf-8") as f:
        f.write(luatexja_source(pages, 11))
    # Two runs settle the long tables.
    for _ in range(2):
        run_quiet(["lualatex", "-interaction=batchmode", tex], cwd=workdir)
    out = os.path.join(workdir, name + ".pdf")
    if os.path.exists(out):
        shutil.move(out, path)


def gen_path_form(path, seed=17):
    """A one-page print form drawn the way form generators draw it: every cell
    border, tick, dotted leader and hatch a path of its own (thousands of
    segments), labels in a standard font."""
    rng = random.Random(seed)
    ops = ["0.3 w"]
    text = ["BT /F1 6 Tf"]
    cols, rows = 14, 60
    x0, y0, cw, rh = 20.0, 30.0, 39.0, 12.6
    for r in range(rows + 1):
        for c in range(cols):
            x, y = x0 + c * cw, y0 + r * rh
            ops.append("%.2f %.2f m %.2f %.2f l S" % (x, y, x + cw, y))
    for c in range(cols + 1):
        for r in range(rows):
            x, y = x0 + c * cw, y0 + r * rh
            ops.append("%.2f %.2f m %.2f %.2f l S" % (x, y, x, y + rh))
    for r in range(rows):
        for c in range(cols):
            x, y = x0 + c * cw, y0 + r * rh
            if (r + c) % 3 == 0:
                # A dotted leader: short dashes drawn one by one.
                for k in range(8):
                    ops.append("%.2f %.2f m %.2f %.2f l S" % (x + 3 + 4 * k, y + 2,
                                                             x + 5 + 4 * k, y + 2))
            elif (r * c) % 7 == 1:
                # A hatched cell: diagonal strokes, then a filled marker.
                for k in range(4):
                    ops.append("%.2f %.2f m %.2f %.2f l S" % (x + 2 + 8 * k, y + 1,
                                                             x + 8 + 8 * k, y + rh - 1))
                ops.append("%.2f %.2f %.2f %.2f re f" % (x + cw - 5, y + 2, 3, 3))
            if rng.random() < 0.6:
                text.append("1 0 0 1 %.2f %.2f Tm (%s) Tj" % (
                    x + 2, y + 5, words(rng, 1)[:9].upper() if c == 0 else str(rng.randint(1, 99999))))
    text.append("ET")
    content = ("\n".join(ops) + "\n" + "\n".join(text) + "\n").encode("ascii")
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
            b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
            b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    write_pdf(path, objs)


def gen_cairo_copy(path, src):
    """The same pages printed again through cairo."""
    run_quiet(["pdftocairo", "-pdf", src, path])


def gen_two_pages(path, src):
    run_quiet(["qpdf", "--empty", "--pages", src, "1-2", "--", path])


def build(workdir, only=None):
    """The benchmark corpus; `only` restricts it to names listed there."""
    os.makedirs(workdir, exist_ok=True)
    tmp = os.path.join(workdir, "tmp")
    os.makedirs(tmp, exist_ok=True)
    docs = []

    def want(name):
        return only is None or name in only

    def add(name, producer, path, make, needs):
        if not want(name):
            return
        if not os.path.exists(path):
            missing = [t for t in needs if shutil.which(t) is None]
            if missing:
                note("%s left out: %s not found" % (name, ", ".join(missing)))
                return
            make()
        if os.path.exists(path) and os.path.getsize(path) > 0:
            docs.append(Doc(name, producer, path))
        else:
            note("%s could not be made" % name)

    for name, producer, path in REAL:
        if not want(name):
            continue
        if os.path.exists(path):
            docs.append(Doc(name, producer, path))
        else:
            note("%s left out: %s missing (texlive-doc / erlang-doc)" % (name, path))

    p = os.path.join(workdir, "pdftex_book.pdf")
    add("pdftex_book", "pdfTeX", p, lambda: gen_pdftex_book(p, 400, tmp), ["pdftex"])
    g = os.path.join(workdir, "gs_book.pdf")
    add("gs_book", "Ghostscript (dvips)", g, lambda: gen_ghostscript_book(g, 400, tmp),
        ["tex", "dvips", "ps2pdf"])
    lo = os.path.join(workdir, "libreoffice_report.pdf")
    add("libreoffice_report", "LibreOffice", lo, lambda: gen_libreoffice_doc(lo, 520, tmp),
        ["soffice"])
    kernel = "/usr/share/doc/erlang-doc/lib/kernel-8.5.3/doc/pdf/kernel-8.5.3.pdf"
    cairo_src = kernel if os.path.exists(kernel) else p
    c = os.path.join(workdir, "cairo_manual.pdf")
    add("cairo_manual", "cairo", c, lambda: gen_cairo_copy(c, cairo_src), ["pdftocairo"])
    j = os.path.join(workdir, "luatexja_doc.pdf")
    add("luatexja_doc", "LuaTeX-ja", j, lambda: gen_luatexja_manual(j, 60, tmp), ["lualatex"])
    f = os.path.join(workdir, "path_form.pdf")
    add("path_form", "generated (paths)", f, lambda: gen_path_form(f), [])
    t = os.path.join(workdir, "two_pages.pdf")
    if os.path.exists(lo):
        add("two_pages", "LibreOffice", t, lambda: gen_two_pages(t, lo), ["qpdf"])
    return docs


def extra_pdfs(roots=("/usr/share/doc", "/usr/share/texlive", "/usr/share/texmf")):
    """Every PDF under the given roots, for wide before/after comparisons."""
    found = []
    for root in roots:
        if not os.path.isdir(root):
            continue
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for fn in sorted(filenames):
                if fn.lower().endswith(".pdf"):
                    found.append(os.path.join(dirpath, fn))
    return found
