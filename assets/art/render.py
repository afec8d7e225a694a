#!/usr/bin/python3
"""Renders our own drawings into the PNG files of ui/img and the program icon.

    render.py           render every file (needs rsvg-convert; icotool for the icon)
    render.py --check   render into a temporary folder and compare with the committed
                        files; also runs pngcheck over them when it is installed

Every PNG written is 8-bit RGBA with only IHDR, one IDAT and IEND: whatever else the
renderer adds is dropped. The light tone of an icon is the dark drawing with its
colours mapped (LIGHT), so the two tones share every shape and opacity.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ART = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(ART))
UI_IMG = os.path.join(ROOT, "ui", "img")
ICON_FILE = os.path.join(ROOT, "vl-app", "icons", "icon.ico")
# The tray's "off" picture: the same keycap with every colour turned grey.
ICON_OFF_FILE = os.path.join(ROOT, "vl-app", "icons", "icon-off.ico")

ICON_PX = [20, 24, 25, 30, 32, 36, 40, 48, 64, 80, 96, 128]
KEYCAP_PX = [16, 20, 24, 32]
PEEK_PX = [20, 24, 25, 30, 32, 36, 40, 48, 96, 192]
ICO_PX = [16, 20, 24, 32, 40, 48, 64, 128, 256]
GENIE = (174, 448)
BUST = (128, 182)
# The bust: the mascot's upper part, without the trail and keycap it rises from.
BUST_VIEWBOX = "14 38 146 207.6"

# Dark tone (glassy cyan) to light tone (deeper teal, darker shading).
LIGHT = {
    "#c4fcff": "#5cc7cc",
    "#56e6f7": "#128f9b",
    "#1596b8": "#065566",
    "#2fe4ff": "#0c8a96",
    "#e9feff": "#04404a",
    "#0b3a4a": "#eafcfc",
}

PNG_SIG = b"\x89PNG\r\n\x1a\n"


def icon_names():
    return sorted(f[:-4] for f in os.listdir(os.path.join(ART, "icons")) if f.endswith(".svg"))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def icon_svg(name, light):
    """The icon's drawing with the shared paint inserted after its opening tag."""
    defs = re.search(r"<defs>.*</defs>", read(os.path.join(ART, "defs.svg")), re.S).group(0)
    svg = read(os.path.join(ART, "icons", name + ".svg"))
    svg = re.sub(r"(<svg[^>]*>)", lambda m: m.group(1) + "\n" + defs, svg, count=1)
    if light:
        for dark, lite in LIGHT.items():
            svg = svg.replace(dark, lite)
    return svg


def bust_svg():
    svg = read(os.path.join(ART, "mascot.svg"))
    svg = re.sub(r'<g id="trail">.*?\n</g>\n', "", svg, flags=re.S)
    return re.sub(r'viewBox="[^"]*"', 'viewBox="%s"' % BUST_VIEWBOX, svg, count=1)


def chunks(data):
    if data[:8] != PNG_SIG:
        raise ValueError("not a PNG file")
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in chunk %r" % kind)
        yield kind, body
        pos += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def strip_png(data, size):
    """IHDR, the image data as one IDAT and IEND; checks 8-bit RGBA at SIZE."""
    ihdr, idat = None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            ihdr = body
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour = struct.unpack(">IIBB", ihdr[:10])
    if (width, height) != size or depth != 8 or colour != 6:
        raise ValueError("rendered %dx%d depth %d colour type %d, wanted %dx%d RGBA"
                         % (width, height, depth, colour, size[0], size[1]))
    return PNG_SIG + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def render(svg, size, out, work):
    src = os.path.join(work, "drawing.svg")
    with open(src, "w", encoding="utf-8") as f:
        f.write(svg)
    png = subprocess.run(["rsvg-convert", "-w", str(size[0]), "-h", str(size[1]), src],
                         check=True, capture_output=True).stdout
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(strip_png(png, size))


def greyed(svg):
    """The drawing with each #rrggbb colour replaced by a grey of the same lightness."""
    def grey(m):
        r, g, b = (int(m.group(1)[i:i + 2], 16) for i in (0, 2, 4))
        y = round(0.299 * r + 0.587 * g + 0.114 * b)
        return "#%02x%02x%02x" % (y, y, y)
    return re.sub(r"#([0-9a-fA-F]{6})\b", grey, svg)


def render_ico(svg, name, ico, work):
    sizes = []
    for px in ICO_PX:
        out = os.path.join(work, "ico", "%s-%d.png" % (name, px))
        render(svg, (px, px), out, work)
        sizes.append(out)
    os.makedirs(os.path.dirname(ico), exist_ok=True)
    subprocess.run(["icotool", "-c", "-o", ico] + sizes, check=True)


def render_all(img, ico, work, ico_off=None):
    """Every PNG into IMG (a folder laid out like ui/img) and the icon file ICO."""
    for name in icon_names():
        for light in (False, True):
            svg = icon_svg(name, light)
            folder = os.path.join(img, "icons", "light" if light else "")
            for px in ICON_PX:
                render(svg, (px, px), os.path.join(folder, "%s-%d.png" % (name, px)), work)
    keycap = read(os.path.join(ART, "brand", "keycap.svg"))
    for px in KEYCAP_PX:
        render(keycap, (px, px), os.path.join(img, "brand", "keycap-%d.png" % px), work)
    peek = read(os.path.join(ART, "brand", "peek.svg"))
    for px in PEEK_PX:
        render(peek, (px, px), os.path.join(img, "brand", "peek-%d.png" % px), work)
    render(read(os.path.join(ART, "mascot.svg")), GENIE, os.path.join(img, "genie.png"), work)
    render(bust_svg(), BUST, os.path.join(img, "bust.png"), work)

    # The program icon: the keycap at every size Windows asks for, 32-bit images; and
    # its grey twin for the tray while correction is off.
    render_ico(keycap, "keycap", ico, work)
    render_ico(greyed(keycap), "keycap-off", ico_off or ICON_OFF_FILE, work)


def listing(folder):
    out = set()
    for base, _, files in os.walk(folder):
        for f in files:
            out.add(os.path.relpath(os.path.join(base, f), folder))
    return out


def check():
    ok = True
    with tempfile.TemporaryDirectory() as work:
        img, ico = os.path.join(work, "img"), os.path.join(work, "icon.ico")
        ico_off = os.path.join(work, "icon-off.ico")
        render_all(img, ico, work, ico_off)
        want, have = listing(img), listing(UI_IMG)
        for rel in sorted(want ^ have):
            print("render.py: %s %s" % ("missing" if rel in want else "not drawn here:", rel))
            ok = False
        for rel in sorted(want & have):
            with open(os.path.join(img, rel), "rb") as a, open(os.path.join(UI_IMG, rel), "rb") as b:
                if a.read() != b.read():
                    print("render.py: differs from its drawing: ui/img/" + rel)
                    ok = False
        with open(ico, "rb") as a, open(ICON_FILE, "rb") as b:
            if a.read() != b.read():
                print("render.py: differs from its drawing: vl-app/icons/icon.ico")
                ok = False
        with open(ico_off, "rb") as a, open(ICON_OFF_FILE, "rb") as b:
            if a.read() != b.read():
                print("render.py: differs from its drawing: vl-app/icons/icon-off.ico")
                ok = False
    if shutil.which("pngcheck"):
        files = [os.path.join(UI_IMG, rel) for rel in sorted(listing(UI_IMG))]
        res = subprocess.run(["pngcheck", "-q"] + files, capture_output=True, text=True)
        if res.returncode != 0:
            print(res.stdout + res.stderr, end="")
            ok = False
    return ok


def main():
    for tool in ("rsvg-convert", "icotool"):
        if not shutil.which(tool):
            sys.exit("render.py: %s is missing (scripts/setup installs it)" % tool)
    if sys.argv[1:] == ["--check"]:
        sys.exit(0 if check() else 1)
    if sys.argv[1:]:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as work:
        render_all(UI_IMG, ICON_FILE, work)


if __name__ == "__main__":
    main()
