#!/usr/bin/env python3
"""Writes the program's skin pictures as SVG files next to this script.

The pictures share one palette and one set of icons, so they are generated rather than drawn one
by one: change a colour or an icon here, run the script, and commit the SVG files it rewrites.
Button state pictures (_1 pressed, _2 hover, _3 pressed + hover) are derived from _0 by the
program itself unless a file of their own exists. No picture carries text: the pages draw their
labels in the user's language.
"""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette.
DEEP = "#002D66"        # dialog bodies, odd list rows
BLUE = "#0E4F97"        # upper label bars
MID = "#326CAD"         # lower label bars
SOFT = "#4478B6"        # function page labels
BRIGHT = "#005ACC"      # end of the header gradient
LIGHT = "#F0F9FD"       # sheets
LIGHT2 = "#F4FBFE"
PALE = "#C5DDF0"        # hairlines on light ground
SKY = "#9CC3EA"         # highlights on dark ground
INK = "#001A40"         # outer edge
DROP = "#D23A48"        # the blood drop, the only warm colour

# The main window's bevelled outline.
WINDOW_SHAPE = [
    (19, 0), (1005, 0), (1008, 1), (1010, 2), (1012, 3), (1017, 7), (1019, 9), (1021, 12),
    (1022, 18), (1023, 725), (1022, 729), (1021, 733), (1014, 741), (1011, 743), (1004, 745),
    (18, 745), (14, 744), (6, 739), (2, 733), (1, 731), (0, 728), (0, 18), (2, 12), (6, 7),
    (11, 3), (14, 2),
]


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'version="1.2" baseProfile="tiny" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>{defs}</defs>\n{body}\n</svg>\n')


def lin(gid, c1, c2, x1=0, y1=0, x2=0, y2=1, o1=1, o2=1):
    return (f'<linearGradient id="{gid}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{c1}" stop-opacity="{o1}"/>'
            f'<stop offset="1" stop-color="{c2}" stop-opacity="{o2}"/></linearGradient>')


def lin_abs(gid, c1, c2, x1, y1, x2, y2, o1=1, o2=1):
    return (f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="{x1}" y1="{y1}" '
            f'x2="{x2}" y2="{y2}"><stop offset="0" stop-color="{c1}" stop-opacity="{o1}"/>'
            f'<stop offset="1" stop-color="{c2}" stop-opacity="{o2}"/></linearGradient>')


def radial(gid, c1, c2, cx=0.5, cy=0.5, r=0.5, o1=1, o2=1):
    return (f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="{r}">'
            f'<stop offset="0" stop-color="{c1}" stop-opacity="{o1}"/>'
            f'<stop offset="1" stop-color="{c2}" stop-opacity="{o2}"/></radialGradient>')


def rect(x, y, w, h, rx=0, fill="none", stroke="none", sw=1, extra=""):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" ry="{rx}" fill="{fill}" '
            f'stroke="{stroke}" stroke-width="{sw}" {extra}/>')


def circle(cx, cy, r, fill="none", stroke="none", sw=1, extra=""):
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" stroke="{stroke}" '
            f'stroke-width="{sw}" {extra}/>')


def path(d, fill="none", stroke="none", sw=1, extra=""):
    return (f'<path d="{d}" fill="{fill}" stroke="{stroke}" stroke-width="{sw}" '
            f'stroke-linecap="round" stroke-linejoin="round" {extra}/>')


def polygon(points, fill="none", stroke="none", sw=1, extra=""):
    pts = " ".join(f"{x},{y}" for x, y in points)
    return f'<polygon points="{pts}" fill="{fill}" stroke="{stroke}" stroke-width="{sw}" {extra}/>'


def group(content, transform="", opacity=None):
    attrs = f' transform="{transform}"' if transform else ""
    if opacity is not None:
        attrs += f' opacity="{opacity}"'
    return f"<g{attrs}>{content}</g>"


# ---- icons: drawn in a 100 x 100 box, placed with place(icon, cx, cy, size) ---------------------

def icon_report(c, accent):
    # A sheet with a folded corner and the rows of a table.
    out = path("M22 8 H64 L80 24 V92 H22 Z", fill="none", stroke=c, sw=6)
    out += path("M64 8 V24 H80", fill="none", stroke=c, sw=5)
    for i, y in enumerate((40, 54, 68, 82)):
        out += path(f"M32 {y} H70", stroke=c if i else accent, sw=6)
    out += path("M46 34 V86", stroke=c, sw=3, extra='opacity="0.6"')
    return out


def icon_diagram(c, accent):
    # Axes, three bars and a rising line.
    out = path("M12 10 V88 H92", stroke=c, sw=6)
    for x, h in ((26, 24), (46, 40), (66, 30)):
        out += rect(x, 86 - h, 12, h, 2, fill=c, extra='opacity="0.55"')
    out += path("M18 70 L38 52 L56 60 L86 22", stroke=accent, sw=7)
    out += circle(86, 22, 6, fill=accent)
    return out


def icon_download(c, accent):
    # A hand-held meter with a test strip, and an arrow down into a tray.
    out = rect(10, 14, 42, 66, 10, fill="none", stroke=c, sw=6)
    out += rect(18, 24, 26, 20, 3, fill=c, extra='opacity="0.55"')
    out += circle(24, 60, 4, fill=c) + circle(38, 60, 4, fill=c)
    out += rect(26, 0, 10, 14, 1, fill=c)
    out += path("M74 12 V58", stroke=accent, sw=8)
    out += path("M60 46 L74 62 L88 46", stroke=accent, sw=8)
    out += path("M56 74 V90 H94 V74", stroke=c, sw=6)
    return out


def gear_path(cx, cy, r_out, r_in, teeth):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = r_out if i % 4 in (1, 2) else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return "M" + " L".join(f"{x:.1f} {y:.1f}" for x, y in pts) + " Z"


def icon_settings(c, accent):
    out = path(gear_path(50, 50, 44, 34, 8), fill=c)
    out += circle(50, 50, 15, fill="none", stroke=accent, sw=7)
    return out


def icon_line(c, accent):
    out = path("M10 10 V88 H92", stroke=c, sw=6)
    out += path("M18 72 L36 44 L54 60 L72 30 L88 40", stroke=accent, sw=7)
    for x, y in ((36, 44), (54, 60), (72, 30)):
        out += circle(x, y, 6, fill=accent)
    return out


def icon_pie(c, accent):
    out = circle(46, 54, 36, fill=c, extra='opacity="0.55"')
    out += path("M54 46 V8 A38 38 0 0 1 92 46 Z", fill=accent)
    return out


def icon_bar(c, accent):
    out = path("M10 10 V88 H92", stroke=c, sw=6)
    for x, h, col in ((20, 30, c), (36, 52, accent), (52, 40, c), (68, 64, accent)):
        out += rect(x, 84 - h, 12, h, 2, fill=col)
    return out


def icon_all(c, accent):
    out = rect(8, 8, 38, 38, 5, fill="none", stroke=c, sw=5)
    out += path("M14 38 L24 24 L32 30 L42 14", stroke=accent, sw=5)
    out += rect(54, 8, 38, 38, 5, fill="none", stroke=c, sw=5)
    out += circle(73, 27, 12, fill=accent)
    out += rect(8, 54, 84, 38, 5, fill="none", stroke=c, sw=5)
    for x, h in ((18, 14), (34, 24), (50, 18), (66, 28)):
        out += rect(x, 86 - h, 9, h, 1, fill=c)
    return out


def icon_print(c, accent):
    out = rect(24, 6, 52, 26, 2, fill="none", stroke=c, sw=6)
    out += rect(6, 32, 88, 40, 8, fill=c)
    out += circle(80, 44, 4, fill=accent)
    out += rect(24, 58, 52, 36, 2, fill="#FFFFFF", stroke=c, sw=6)
    out += path("M34 72 H66 M34 82 H58", stroke=c, sw=5)
    return out


def icon_export(c, accent):
    out = path("M18 8 H60 L78 26 V92 H18 Z", fill="none", stroke=c, sw=6)
    out += path("M48 36 V74", stroke=accent, sw=8)
    out += path("M34 60 L48 76 L62 60", stroke=accent, sw=8)
    return out


def icon_user(c, accent):
    out = circle(50, 30, 20, fill=c)
    out += path("M12 94 C12 62 88 62 88 94 Z", fill=c)
    return out


ICONS = {
    "report": icon_report, "diagram": icon_diagram, "download": icon_download,
    "settings": icon_settings, "line": icon_line, "pie": icon_pie, "bar": icon_bar,
    "all": icon_all, "print": icon_print, "export": icon_export, "user": icon_user,
}


def place(name, cx, cy, size, colour, accent=None):
    scale = size / 100.0
    return group(ICONS[name](colour, accent or colour),
                 transform=f"translate({cx - size / 2:.2f},{cy - size / 2:.2f}) scale({scale:.4f})")


def drop(cx, cy, h, fill):
    # A blood drop, tip up.
    w = h * 0.62
    return path(f"M{cx} {cy - h / 2} C{cx + w * 0.2} {cy - h * 0.2} {cx + w / 2} {cy} "
                f"{cx + w / 2} {cy + h * 0.16} A{w / 2} {w / 2} 0 0 1 {cx - w / 2} {cy + h * 0.16} "
                f"C{cx - w / 2} {cy} {cx - w * 0.2} {cy - h * 0.2} {cx} {cy - h / 2} Z", fill=fill)


def pulse_line(x0, y, x1, scale=1.0):
    # A heartbeat trace: flat, a small bump, the spike, flat again.
    s = scale
    m = (x0 + x1) / 2
    return (f"M{x0} {y} H{m - 60 * s} l{10 * s} {-8 * s} l{10 * s} {8 * s} H{m - 24 * s} "
            f"l{8 * s} {-44 * s} l{12 * s} {70 * s} l{10 * s} {-36 * s} l{6 * s} {10 * s} "
            f"H{m + 40 * s} l{12 * s} {-10 * s} l{12 * s} {10 * s} H{x1}")


# ---- window and dialog backgrounds --------------------------------------------------------------

def window_frame(header_h, body_top, body_bottom):
    """The shaped window: dark band on the whole outline, a light body between header and footer."""
    defs = lin_abs("band", DEEP, BRIGHT, 0, 0, 1024, 0)
    defs += lin("bodyfill", LIGHT2, "#E2EFFA")
    defs += lin("shine", "#FFFFFF", "#FFFFFF", o1=0.16, o2=0)
    body = polygon(WINDOW_SHAPE, fill="url(#band)", stroke=INK, sw=2)
    # A soft sheen over the header and a dark floor under the footer.
    body += rect(20, 3, 984, header_h * 0.45, 10, fill="url(#shine)")
    body += rect(8, body_bottom + 8, 1008, 745 - body_bottom - 14, 0, fill=DEEP, extra='opacity="0.35"')
    # Decorative rings on the right of the header.
    body += circle(760, -40, 150, stroke="#FFFFFF", sw=1.5, extra='opacity="0.07"')
    body += circle(820, -10, 110, stroke="#FFFFFF", sw=1.5, extra='opacity="0.07"')
    body += rect(10, body_top, 1004, body_bottom - body_top, 12, fill="url(#bodyfill)",
                 stroke=INK, sw=1.5)
    body += path(f"M22 {body_top + 1.5} H1002", stroke="#FFFFFF", sw=1.5, extra='opacity="0.7"')
    return defs, body


def logo(cx, cy, r):
    out = circle(cx, cy, r, fill="#FFFFFF", extra='opacity="0.12"')
    out += circle(cx, cy, r - 6, fill="none", stroke="#FFFFFF", sw=3, extra='opacity="0.85"')
    out += drop(cx, cy - 2, r * 1.05, DROP)
    out += path(f"M{cx - r * 0.32} {cy + r * 0.14} Q{cx - r * 0.32} {cy - r * 0.16} {cx - r * 0.1} {cy - r * 0.3}",
                stroke="#FFFFFF", sw=3, extra='opacity="0.8"')
    return out


def window_buttons_bed():
    # A dark recess behind the minimise and close buttons.
    return rect(893, 11, 98, 36, 10, fill=INK, extra='opacity="0.35"')


def main_bg():
    defs, body = window_frame(header_h=110, body_top=110, body_bottom=664)
    defs += lin("card", "#FFFFFF", "#EAF3FB")
    defs += radial("halo", SKY, SKY, o1=0.35, o2=0)
    body += window_buttons_bed()
    body += logo(62, 55, 38)
    body += path(pulse_line(112, 66, 860, 0.9), stroke="#FFFFFF", sw=3, extra='opacity="0.55"')
    body += path(pulse_line(112, 66, 860, 0.9), stroke=SKY, sw=9, extra='opacity="0.12"')
    # Side ornaments: faint drops and rings on the light body.
    body += group(drop(72, 420, 150, PALE) + circle(72, 450, 28, fill="none", stroke="#FFFFFF", sw=6),
                  opacity=0.8)
    body += circle(72, 250, 40, stroke=PALE, sw=4) + circle(72, 250, 24, stroke=PALE, sw=4)
    body += circle(72, 590, 16, fill=PALE)
    body += group(place("diagram", 942, 260, 90, PALE, PALE), opacity=0.9)
    body += group(place("settings", 942, 420, 80, PALE, "#FFFFFF"), opacity=0.9)
    body += circle(942, 580, 36, stroke=PALE, sw=4) + path("M924 580 H960 M942 562 V598", stroke=PALE, sw=6)
    # The board that holds the four functions.
    body += rect(143, 128, 720, 526, 18, fill=DEEP, extra='opacity="0.12"')
    body += rect(140, 124, 720, 526, 18, fill="url(#card)", stroke=SOFT, sw=2)
    body += path("M500 140 V634", stroke=PALE, sw=2) + path("M156 387 H844", stroke=PALE, sw=2)
    for cx, cy in ((305, 241), (692, 242), (305, 498), (693, 498)):
        body += circle(cx, cy, 120, fill="url(#halo)")
    # Label bars; the page's labels paint the same colours over their own rectangles.
    body += rect(160, 340, 284, 39, 8, fill=BLUE)
    body += rect(545, 340, 289, 39, 8, fill=BLUE)
    body += rect(171, 598, 268, 36, 8, fill=MID)
    body += rect(556, 598, 270, 36, 8, fill=MID)
    # Footer: room for the version line at the bottom right.
    body += path(pulse_line(30, 706, 700, 0.5), stroke="#FFFFFF", sw=2, extra='opacity="0.25"')
    body += rect(790, 700, 218, 34, 8, fill=INK, extra='opacity="0.35"')
    return svg(1024, 746, body, defs)


def function_bg():
    defs, body = window_frame(header_h=124, body_top=124, body_bottom=690)
    defs += lin("tabbed", "#FFFFFF", "#FFFFFF", o1=0.12, o2=0.02)
    body += window_buttons_bed()
    # The tab row: a recessed rail under the tabs.
    body += rect(40, 26, 440, 92, 14, fill="url(#tabbed)")
    body += path("M40 114 H480", stroke=SKY, sw=2, extra='opacity="0.6"')
    # The user picker: an icon before the drop-down list.
    body += rect(476, 90, 168, 34, 8, fill=INK, extra='opacity="0.35"')
    body += place("user", 493, 107, 20, "#FFFFFF")
    body += path(pulse_line(660, 84, 880, 0.6), stroke="#FFFFFF", sw=2.5, extra='opacity="0.45"')
    # The sheet frame: the sheets cover the inside.
    body += rect(32, 148, 962, 530, 8, fill="#FFFFFF", stroke=SOFT, sw=2)
    body += rect(37, 153, 952, 520, 0, fill=LIGHT)
    # The return label bar, tucked under the round button.
    body += rect(862, 697, 90, 26, 13, fill=SOFT)
    return svg(1024, 746, body, defs)


def dialog_frame(w, h, title_h, title_w):
    defs = lin("title", BRIGHT, DEEP, x1=0, y1=0, x2=1, y2=0)
    # The body stays flat deep blue: the dialogs' labels paint that same colour behind their text.
    body = rect(0, 0, w, h, 0, fill=DEEP)
    body += rect(0, 0, w, title_h, 0, fill="url(#title)")
    body += path(f"M0 {title_h} H{w}", stroke=SKY, sw=1, extra='opacity="0.7"')
    body += rect(1, 1, w - 2, h - 2, 0, fill="none", stroke=SOFT, sw=2)
    return defs, body


def login_bg():
    defs, body = dialog_frame(433, 191, 38, 433)
    body += group(drop(22, 19, 24, DROP))
    body += path(pulse_line(40, 22, 380, 0.35), stroke="#FFFFFF", sw=2, extra='opacity="0.5"')
    body += path("M30 86 H403", stroke=SOFT, sw=1, extra='opacity="0.8"')
    body += rect(180, 148, 246, 40, 10, fill=INK, extra='opacity="0.45"')
    return svg(433, 191, body, defs)


def warning_bg():
    defs, body = dialog_frame(360, 140, 34, 360)
    # A warning sign after the title.
    body += polygon([(104, 27), (116, 7), (128, 27)], fill="none", stroke="#FFFFFF", sw=2.5,
                    extra='stroke-linejoin="round"')
    body += path("M116 13 V20", stroke="#FFFFFF", sw=2.5) + circle(116, 24, 1.4, fill="#FFFFFF")
    body += path(pulse_line(140, 22, 340, 0.3), stroke="#FFFFFF", sw=1.5, extra='opacity="0.45"')
    return svg(360, 140, body, defs)


def sheet_bg():
    defs = lin("sheetfade", LIGHT, LIGHT2)
    body = rect(0, 0, 952, 520, 0, fill=LIGHT)
    body += rect(0.5, 0.5, 951, 519, 0, fill="none", stroke=PALE, sw=1)
    return svg(952, 520, body, defs)


# ---- buttons ------------------------------------------------------------------------------------

def raised(w, h, r, top=SOFT, bottom=BLUE, edge=SKY, gid="face"):
    defs = lin(gid, top, bottom) + lin(gid + "gl", "#FFFFFF", "#FFFFFF", o1=0.35, o2=0.0)
    body = rect(0.5, 1.5, w - 1, h - 2, r, fill=INK, extra='opacity="0.35"')
    body += rect(0.5, 0.5, w - 1, h - 2, r, fill=f"url(#{gid})", stroke=edge, sw=1)
    body += rect(2, 1.5, w - 4, (h - 2) * 0.48, max(r - 1, 1), fill=f"url(#{gid}gl)")
    return defs, body


def window_button(kind):
    w, h = 32, 24
    defs, body = raised(w, h, 5)
    if kind == "close":
        body += path("M11 7 L21 17 M21 7 L11 17", stroke="#FFFFFF", sw=2.5)
    else:
        body += path("M10 16 H22", stroke="#FFFFFF", sw=3)
    return svg(w, h, body, defs)


def function_button(icon):
    w, h = 260, 200
    defs = lin("fcard", "#FFFFFF", "#DCEBF8") + lin("fdisc", BRIGHT, DEEP)
    defs += lin("fgl", "#FFFFFF", "#FFFFFF", o1=0.45, o2=0)
    body = rect(4, 6, w - 6, h - 8, 20, fill=DEEP, extra='opacity="0.18"')
    body += rect(1, 1, w - 4, h - 6, 20, fill="url(#fcard)", stroke=SOFT, sw=2)
    body += circle(128, 96, 76, fill="none", stroke=SKY, sw=4, extra='opacity="0.7"')
    body += circle(128, 96, 68, fill="url(#fdisc)", stroke="#FFFFFF", sw=3)
    body += path("M72 78 A60 60 0 0 1 184 78 A70 40 0 0 0 72 78 Z", fill="url(#fgl)")
    body += place(icon, 128, 98, 76, "#FFFFFF", SKY)
    return svg(w, h, body, defs)


def return_button():
    w, h = 60, 50
    defs = lin("rdisc", SOFT, DEEP) + lin("rgl", "#FFFFFF", "#FFFFFF", o1=0.45, o2=0)
    body = circle(31, 26.5, 22, fill=INK, extra='opacity="0.4"')
    body += circle(30, 25, 22, fill="url(#rdisc)", stroke=SKY, sw=2)
    body += path("M14 20 A17 14 0 0 1 46 20 A22 10 0 0 0 14 20 Z", fill="url(#rgl)")
    body += path("M38 33 C40 22 32 16 22 18", stroke="#FFFFFF", sw=3.5)
    body += path("M27 11 L20 18 L27 25", stroke="#FFFFFF", sw=3.5)
    return svg(w, h, body, defs)


def caption_button(w, h, top=SOFT, bottom=BLUE):
    defs, body = raised(w, h, 7, top, bottom)
    return svg(w, h, body, defs)


def caption_hover(w, h, pressed=False):
    # Lit: a pale face with a bright edge. The caption turns grey under the pointer, and grey
    # reads as dark text here, never as the greyed look of a button that is not available.
    top, bottom = ("#DCEBF8", "#C2DAF0") if pressed else ("#FFFFFF", "#DCEBF8")
    dy = 1 if pressed else 0
    defs = lin("hface", top, bottom) + lin("hgl", "#FFFFFF", "#FFFFFF", o1=0.6, o2=0.0)
    body = rect(0.5, 1.5, w - 1, h - 2, 7, fill=INK, extra='opacity="0.35"')
    body += rect(0.75, 0.75 + dy, w - 1.5, h - 2.5, 7, fill="url(#hface)", stroke=BRIGHT, sw=1.5)
    if not pressed:
        body += rect(2.5, 2, w - 5, (h - 2) * 0.42, 6, fill="url(#hgl)")
    return svg(w, h, body, defs)


def warn_button(kind):
    w, h = 48, 28
    defs, body = raised(w, h, 7)
    if kind == "no":
        body += path("M18 8 L30 20 M30 8 L18 20", stroke="#FFFFFF", sw=3.2)
    else:
        body += path("M15 14 L21 20 L33 8", stroke="#FFFFFF", sw=3.2)
    return svg(w, h, body, defs)


def icon_button(icon, w=50, h=42):
    defs = lin("icard", "#FFFFFF", "#DCEBF8")
    body = rect(1.5, 2.5, w - 3, h - 3, 8, fill=DEEP, extra='opacity="0.2"')
    body += rect(1, 1, w - 3, h - 4, 8, fill="url(#icard)", stroke=SOFT, sw=1.5)
    body += place(icon, (w - 1) / 2, (h - 3) / 2, min(w, h) - 14, BLUE, BRIGHT)
    return svg(w, h, body, defs)


def tab_small(icon):
    # 65 wide: the unselected tabs stand at x 233, 308 and 378, so each keeps a gap to the next.
    w, h = 65, 40
    defs, body = raised(w, h, 8)
    body += place(icon, w / 2, 19.5, 28, "#FFFFFF", SKY)
    return svg(w, h, body, defs)


def tab_selected(icon):
    w, h = 170, 80
    defs = lin("tsel", "#FFFFFF", "#D3E6F7") + lin("tbar", BRIGHT, DEEP, x1=0, y1=0, x2=1, y2=0)
    body = rect(2, 3, w - 3, h - 3, 14, fill=INK, extra='opacity="0.35"')
    body += rect(1, 1, w - 3, h - 4, 14, fill="url(#tsel)", stroke=SKY, sw=2)
    body += rect(20, h - 11, w - 42, 4, 2, fill="url(#tbar)")
    body += place(icon, 84, 36, 50, BLUE, BRIGHT)
    return svg(w, h, body, defs)


def chart_toggle(icon, selected):
    # The diagram page's chart-kind buttons: light when unselected, lit when selected.
    w, h = 60, 50
    if selected:
        defs = lin("cks", BRIGHT, DEEP)
        body = rect(1, 1, w - 2, h - 2, 9, fill="url(#cks)", stroke=SKY, sw=2)
        body += place(icon, 30, 25, 32, "#FFFFFF", SKY)
    else:
        defs = lin("ckn", "#FFFFFF", "#DCEBF8")
        body = rect(1.5, 2.5, w - 3, h - 3, 9, fill=DEEP, extra='opacity="0.2"')
        body += rect(1, 1, w - 3, h - 4, 9, fill="url(#ckn)", stroke=SOFT, sw=1.5)
        body += place(icon, 29.5, 23.5, 30, BLUE, BRIGHT)
    return svg(w, h, body, defs)


def check_box(checked):
    w = h = 27
    if checked:
        defs = lin("cbon", SOFT, BLUE)
        body = rect(2, 2, 23, 23, 5, fill="url(#cbon)", stroke=DEEP, sw=1.5)
        body += path("M7.5 14 L12 18.5 L20 9", stroke="#FFFFFF", sw=3)
    else:
        defs = lin("cboff", "#FFFFFF", "#E3EEF8")
        body = rect(2, 2, 23, 23, 5, fill="url(#cboff)", stroke=SOFT, sw=1.5)
    return svg(w, h, body, defs)


# ---- meters ---------------------------------------------------------------------------------------

def shadow(cx, cy, rx, ry):
    return (f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{DEEP}" opacity="0.18"/>')


def lcd_digits(x, y, h, colour):
    # Three seven-segment-like cells reading as a result on the display, not as words.
    out = ""
    cw = h * 0.5
    for i in range(3):
        x0 = x + i * (cw + h * 0.22)
        segs = [(x0, y, x0 + cw, y), (x0 + cw, y, x0 + cw, y + h / 2), (x0 + cw, y + h / 2, x0 + cw, y + h),
                (x0, y + h, x0 + cw, y + h), (x0, y + h / 2, x0 + cw, y + h / 2), (x0, y, x0, y + h / 2)]
        if i == 0:
            segs = [(x0 + cw, y, x0 + cw, y + h)]
        d = " ".join(f"M{a:.1f} {b:.1f} L{c:.1f} {e:.1f}" for a, b, c, e in segs)
        out += path(d, stroke=colour, sw=max(2.2, h * 0.13))
    return out


def meter_glucose():
    defs = lin("gbody", "#FFFFFF", "#D5E3F0", x1=0, y1=0, x2=1, y2=1)
    defs += lin("glcd", "#E4F4FC", "#BFDDF0") + lin("gband", SOFT, BLUE)
    body = shadow(100, 238, 62, 8)
    # Test strip with a drop on its tip.
    body += rect(91, 8, 18, 44, 2, fill="#FFFFFF", stroke="#8AA4C0", sw=1.5)
    body += rect(94, 12, 12, 10, 1, fill=MID)
    body += drop(100, 30, 16, DROP)
    body += rect(82, 40, 36, 10, 3, fill="#4A5A70")
    body += rect(44, 44, 112, 188, 30, fill="url(#gbody)", stroke="#7E98B6", sw=2)
    body += path("M46 180 H154 V202 A30 30 0 0 1 124 230 H76 A30 30 0 0 1 46 202 Z", fill="url(#gband)")
    body += rect(58, 66, 84, 72, 9, fill=DEEP)
    body += rect(63, 71, 74, 62, 6, fill="url(#glcd)")
    body += lcd_digits(71, 84, 26, DEEP)
    body += rect(118, 120, 14, 6, 2, fill=DEEP, extra='opacity="0.6"')
    body += circle(80, 160, 10, fill=MID, stroke="#FFFFFF", sw=2)
    body += circle(120, 160, 10, fill=MID, stroke="#FFFFFF", sw=2)
    body += rect(86, 212, 28, 4, 2, fill="#FFFFFF", extra='opacity="0.7"')
    return svg(200, 250, body, defs)


def meter_dovr():
    defs = lin("dbody", SOFT, DEEP, x1=0, y1=0, x2=1, y2=1)
    defs += lin("dface", "#FFFFFF", "#DCEAF6") + lin("dlcd", "#E4F4FC", "#BFDDF0")
    body = shadow(100, 240, 54, 7)
    # A slim, tall body with a rounded crown and a strip port at the foot.
    body += path("M62 40 C62 14 138 14 138 40 V196 C138 226 62 226 62 196 Z",
                 fill="url(#dbody)", stroke=INK, sw=2)
    body += path("M72 44 C72 26 128 26 128 44 V150 H72 Z", fill="url(#dface)")
    body += rect(80, 52, 40, 56, 6, fill="url(#dlcd)", stroke=DEEP, sw=2)
    body += lcd_digits(85, 62, 18, DEEP)
    body += path("M86 96 H114", stroke=MID, sw=3)
    body += circle(100, 128, 12, fill=MID, stroke="#FFFFFF", sw=2.5)
    body += circle(100, 128, 5, fill="#FFFFFF")
    body += circle(100, 178, 16, fill="none", stroke=SKY, sw=3)
    body += circle(100, 178, 9, fill=SKY)
    body += rect(92, 216, 16, 8, 2, fill="#2A3A50")
    body += rect(94, 222, 12, 18, 1, fill="#FFFFFF", stroke="#8AA4C0", sw=1)
    body += rect(96, 232, 8, 5, 1, fill=DROP)
    return svg(200, 250, body, defs)


def meter_orlanth():
    defs = lin("obody", "#FFFFFF", "#C9D8E8", x1=0, y1=0, x2=0, y2=1)
    defs += lin("oside", MID, DEEP) + lin("olcd", "#E4F4FC", "#BFDDF0")
    body = shadow(100, 238, 76, 8)
    # A broad body with side grips, a wide display showing a three-part lipid result.
    body += path("M28 70 C28 36 172 36 172 70 V206 C172 224 158 230 140 230 H60 "
                 "C42 230 28 224 28 206 Z", fill="url(#obody)", stroke="#7E98B6", sw=2)
    body += path("M28 92 H40 V200 H28 Z", fill="url(#oside)")
    body += path("M160 92 H172 V200 H160 Z", fill="url(#oside)")
    body += rect(52, 62, 96, 82, 10, fill=DEEP)
    body += rect(57, 67, 86, 72, 7, fill="url(#olcd)")
    for i, (w, col) in enumerate(((56, DEEP), (38, MID), (66, BLUE))):
        y = 78 + i * 18
        body += rect(66, y, w, 9, 2, fill=col)
        body += circle(136, y + 4.5, 3, fill=col)
    for x in (70, 100, 130):
        body += rect(x - 11, 160, 22, 14, 6, fill=MID, stroke="#FFFFFF", sw=1.5)
    body += circle(100, 200, 9, fill="none", stroke=BLUE, sw=2.5)
    body += path("M96 196 L104 204 L100 208 V192 L104 196 L96 204", stroke=BLUE, sw=1.6)
    body += rect(88, 30, 24, 12, 3, fill="#4A5A70")
    body += rect(93, 6, 14, 28, 1.5, fill="#FFFFFF", stroke="#8AA4C0", sw=1.2)
    body += drop(100, 14, 12, DROP)
    return svg(200, 250, body, defs)


def main():
    pictures = {
        "main_bg": main_bg(),
        "function_bg": function_bg(),
        "login_bg": login_bg(),
        "warning_bg": warning_bg(),
        "sheet_bg": sheet_bg(),
        "close_0": window_button("close"),
        "minimize_0": window_button("minimize"),
        "return_0": return_button(),
        "caption_0": caption_button(100, 28),
        "start_0": caption_button(120, 26, BRIGHT, DEEP),
        "save_0": caption_button(100, 28),
        "delete_0": caption_button(100, 28),
        "warn_ok_0": warn_button("ok"),
        "warn_yes_0": warn_button("yes"),
        "warn_no_0": warn_button("no"),
        "print_0": icon_button("print"),
        "export_0": icon_button("export"),
        "check_off": check_box(False),
        "check_on": check_box(True),
        "meter_glucose": meter_glucose(),
        "meter_dovr": meter_dovr(),
        "meter_orlanth": meter_orlanth(),
    }
    for name, (w, h) in (("caption", (100, 28)), ("start", (120, 26)), ("save", (100, 28)),
                         ("delete", (100, 28))):
        pictures[f"{name}_2"] = caption_hover(w, h)
        pictures[f"{name}_3"] = caption_hover(w, h, pressed=True)
    for sheet in ("report", "diagram", "download", "settings"):
        pictures[f"func_{sheet}_0"] = function_button(sheet)
        pictures[f"tab_{sheet}_0"] = tab_small(sheet)
        pictures[f"tab_{sheet}_1"] = tab_selected(sheet)
    for kind in ("line", "pie", "bar", "all"):
        pictures[f"chart_{kind}_0"] = chart_toggle(kind, False)
        pictures[f"chart_{kind}_1"] = chart_toggle(kind, True)
    for name, text in pictures.items():
        with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
