#!/usr/bin/env python3
"""kivsim html's page, drawn by a real browser (headless Chromium) and read back.

    check_html.py KIVSIM WORKDIR board BOARD [--max-bytes N] [--screenshot-to PNG]
    check_html.py KIVSIM WORKDIR diff BOARD OTHER
    check_html.py KIVSIM WORKDIR compare BOARD OTHER
    check_html.py KIVSIM WORKDIR explain BOARD INPUT...

Each mode writes the page with `kivsim html`, has Chromium draw it and dump
the DOM its script built, and checks that DOM against what kivsim prints as
JSON in a separate run of its own:
  board:   the page's embedded report is `kivsim report --json --writes
           --resume`; every register written is a row with its value; every
           post code has its mark on the timeline, in order; a screenshot
           is not blank (--screenshot-to keeps a copy, for docs/);
  diff:    one row per difference of `kivsim diff BOARD OTHER --json`;
  compare: the dump is `kivsim report OTHER --dump-format`; one row per entry
           of `kivsim compare BOARD DUMP --json`, with the same verdicts;
  explain: one marked cell per input-register pair of `kivsim explain --json`.
Exits 77 (skipped) only when no browser can be found.
"""
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

SKIP = 77


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def browser():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def kivsim(exe, *args, ok=(0,)):
    r = subprocess.run([exe, *args], capture_output=True, text=True, timeout=600)
    if r.returncode not in ok:
        fail(f"kivsim {' '.join(args)} exited {r.returncode}: {r.stderr}")
    return r.stdout


def chromium(exe, workdir, page, *args):
    flags = [exe, "--headless", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run",
             "--hide-scrollbars", "--user-data-dir=" + os.path.join(workdir, "profile")]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    r = subprocess.run([*flags, *args, "file://" + os.path.abspath(page)],
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        fail(f"chromium {' '.join(args)} exited {r.returncode}: {r.stderr[-2000:]}")
    return r.stdout


class Dom(html.parser.HTMLParser):
    """The elements of the dumped DOM by class, each with its attributes and
    the text of its cells (td) when it is a table row."""

    def __init__(self):
        super().__init__()
        self.by_class = {}
        self.rows = []  # open <tr> elements: (attributes, cells)
        self.cell = None
        self.data = None
        self.in_data = False
        self.attrs_of_body = {}

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "body":
            self.attrs_of_body = a
        if tag == "script" and a.get("id") == "kivsim-data":
            self.in_data = True
            self.data = ""
        for c in (a.get("class") or "").split():
            self.by_class.setdefault(c, []).append(a)
        if tag == "tr":
            a["_cells"] = []
            self.rows.append(a)
        if tag == "td" and self.rows:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "script":
            self.in_data = False
        if tag == "td" and self.rows and self.cell is not None:
            self.rows[-1]["_cells"].append(self.cell)
            self.cell = None
        if tag == "tr" and self.rows:
            self.rows.pop()

    def handle_data(self, data):
        if self.in_data:
            self.data += data
        if self.cell is not None:
            self.cell += data


def render(exe, workdir, page):
    dom = Dom()
    dom.feed(chromium(exe, workdir, page, "--dump-dom"))
    if dom.attrs_of_body.get("data-drawn") != "yes":
        fail(f"{page}: the page's script did not finish drawing")
    if dom.data is None:
        fail(f"{page}: no embedded data")
    return dom, json.loads(dom.data)


def png_pixels(path):
    """The distinct pixel values of an 8-bit RGB or RGBA PNG, unfiltered
    by hand (PNG, ISO/IEC 15948, 9.2)."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path}: not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(raw):
        length, kind = struct.unpack(">I4s", raw[pos:pos + 8])
        body = raw[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                fail(f"{path}: not 8-bit RGB or RGBA")
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    data = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    seen = set()
    for y in range(height):
        line = data[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif kind == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        for x in range(0, stride, bpp * 7):  # every seventh pixel is plenty
            seen.add(bytes(cur[x:x + bpp]))
        prev = cur
    return width, height, seen


def check_board(exe, work, kiv, board, args):
    page = os.path.join(work, "page.html")
    kivsim(kiv, "html", board, "-o", page)
    size = os.path.getsize(page)
    if "--max-bytes" in args and size >= int(args[args.index("--max-bytes") + 1]):
        fail(f"the page is {size} bytes")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    # The one address in the page is the name of SVG's namespace, which the
    # script hands to createElementNS; nothing is fetched from it.
    own = text.replace("http://www.w3.org/2000/svg", "")
    for external in ("<link", " src=", "http://", "https://", "@import", "url("):
        if external in own:
            fail(f"the page reaches outside itself: {external!r}")

    dom, data = render(exe, work, page)
    report = json.loads(kivsim(kiv, "report", board, "--json", "--writes", "--resume"))
    if data["report"] != report:
        fail("the page's embedded report is not `kivsim report --json --writes --resume`")

    # Every register written, with its value.
    rows = {(r.get("data-space"), r.get("data-address")): r["_cells"]
            for r in dom.by_class.get("reg", [])}
    count = 0
    for space, regs in report["registers"].items():
        for address, value in regs.items():
            count += 1
            cells = rows.get((space, address))
            if cells is None:
                fail(f"register {space} {address} has no row")
            if int(cells[2], 16) != int(value, 16):
                fail(f"register {space} {address}: the page shows {cells[2]}, the report {value}")
    if len(rows) != count:
        fail(f"{len(rows)} register rows for {count} registers written")

    # Every post code, in order, has its mark.
    marks = [m.get("data-value") for m in dom.by_class.get("post-code", [])]
    if [int(v, 16) for v in marks] != [int(v, 16) for v in report["post_codes"]]:
        fail(f"post-code marks {marks} against {report['post_codes']}")
    writes = dom.by_class.get("write", [])
    if len(writes) != len(report["writes"]):
        fail(f"{len(writes)} rows in the write sequence for {len(report['writes'])} writes")
    entries = dom.by_class.get("s3-entry", [])
    if len(entries) != len(report["s3_script"]):
        fail(f"{len(entries)} S3 rows for {len(report['s3_script'])} entries")

    shot = os.path.join(work, "page.png")
    chromium(exe, work, page, "--screenshot=" + shot, "--window-size=1400,2000")
    width, height, colours = png_pixels(shot)
    if (width, height) != (1400, 2000) or len(colours) < 8:
        fail(f"the screenshot is {width}x{height} with {len(colours)} colours: blank")
    if "--screenshot-to" in args:
        shutil.copyfile(shot, args[args.index("--screenshot-to") + 1])
    print(f"{board}: {size} bytes, {count} registers, {len(marks)} post codes, "
          f"{len(colours)} colours in the screenshot")


def check_diff(exe, work, kiv, board, other):
    page = os.path.join(work, "page.html")
    kivsim(kiv, "html", board, "--diff", other, "-o", page)
    dom, data = render(exe, work, page)
    diff = json.loads(kivsim(kiv, "diff", board, other, "--json"))
    if data["diff"] != diff:
        fail("the page's comparison is not `kivsim diff --json`")
    rows = [r["_cells"] for r in dom.by_class.get("difference", [])]
    want = [[d["section"], d["what"], d["a"], d["b"], d.get("register", "")]
            for d in diff["differences"]]
    if not want:
        fail("the two boards do not differ: pick boards that do")
    if rows != want:
        fail(f"{len(rows)} difference rows against {len(want)} differences, or not the same")
    print(f"diff: {len(rows)} differences side by side")


def check_compare(exe, work, kiv, board, other):
    for source, differs in ((board, False), (other, True)):
        dump = os.path.join(work, "dump.json")
        kivsim(kiv, "report", source, "--dump-format", "-o", dump)
        page = os.path.join(work, "page.html")
        kivsim(kiv, "html", board, "--compare", dump, "-o", page)
        dom, data = render(exe, work, page)
        c = json.loads(kivsim(kiv, "compare", board, dump, "--json", ok=(0, 1)))
        verdicts = [r.get("data-verdict") for r in dom.by_class.get("compare-entry", [])]
        if verdicts != [e["verdict"] for e in c["entries"]]:
            fail(f"{len(verdicts)} comparison rows against {len(c['entries'])} entries")
        if ("differs" in verdicts) != differs:
            fail(f"the dump of {source}: 'differs' {'missing' if differs else 'shown'}")
    print(f"compare: {len(verdicts)} entries, {verdicts.count('differs')} differ")


def check_explain(exe, work, kiv, board, inputs):
    page = os.path.join(work, "page.html")
    chosen = [a for i in inputs for a in ("--input", i)]
    kivsim(kiv, "html", board, "--explain", *chosen, "-o", page)
    dom, data = render(exe, work, page)
    lines = [json.loads(l) for l in kivsim(kiv, "explain", board, "--json", *chosen).splitlines()]
    pairs = {(l["input"], r["key"]) for l in lines for r in l["reaches"]["registers"]}
    if not pairs:
        fail("the inputs reach no register: pick inputs that do")
    marked = dom.by_class.get("cell", [])
    inputs_of_rows = [r.get("data-input") for r in dom.by_class.get("input", [])]
    if inputs_of_rows != [l["input"] for l in lines]:
        fail(f"matrix rows {inputs_of_rows} against explain's inputs")
    cells = {(c.get("data-input"), c.get("data-register")) for c in marked}
    if len(marked) != len(pairs) or cells != pairs:
        fail(f"{len(marked)} marked cells against {len(pairs)} input-register pairs")
    for c in marked:
        if "\u2192" not in (c.get("title") or ""):
            fail("a marked cell without its alternatives in the hover text")
    print(f"explain: {len(lines)} inputs, {len(marked)} marked cells")


def main():
    if len(sys.argv) < 5:
        fail(__doc__)
    kiv, work, mode, board, *rest = sys.argv[1:]
    exe = browser()
    if exe is None:
        print("no chromium: skipped (scripts/ensure-tools.sh installs it)")
        sys.exit(SKIP)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if mode == "board":
        check_board(exe, work, kiv, board, rest)
    elif mode == "diff":
        check_diff(exe, work, kiv, board, rest[0])
    elif mode == "compare":
        check_compare(exe, work, kiv, board, rest[0])
    elif mode == "explain":
        check_explain(exe, work, kiv, board, rest)
    else:
        fail(f"no mode {mode}")


if __name__ == "__main__":
    main()
