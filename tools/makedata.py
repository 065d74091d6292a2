#!/usr/bin/env python3
"""Builds the game's data folder from the sources in data/.

    makedata.py --source <repository> --out <data folder> --work <scratch folder>
                --makefont <tool> --synth <tool> --makepsi <tool> --pakbuild <tool> [--jobs N]
                [--part all|fonts|rest]

Pictures are drawn as SVG and turned into PNG by rsvg-convert, image fonts
are made from DejaVu by our font tool, sounds and music are synthesised and
the music encoded to Ogg Vorbis with a fixed stream serial, particle effects
written by our particle tool from their descriptions, texts become
UTF-16, and the level table becomes level files. Images and sounds are packed
into main.pak; the files the game reads from the disk (levels, texts, fonts, music,
particles) stay loose.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "datagen"))

import catalogue  # noqa: E402
import levels as lw  # noqa: E402
import pictures as P  # noqa: E402
from svg import OUTLINE, RIM, coral, darken, rock, seaweed, text  # noqa: E402

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
# id, file, face, size in pixels, shade, groups ("M" Menu, "G" Game); shade: True for a drop shadow,
# RIMMED for a dark rim all round
RIMMED = "rimmed"
FONTS = [
    ("FONT_TEXT_MAIN_MENU", "main_menu", "DejaVuSans-Bold.ttf", 26, True, "MG"),
    ("FONT_TEXT_MAIN_MENU_SMALL", "main_menu_small", "DejaVuSans-Bold.ttf", 18, True, "MG"),
    # One id, a face for each group: the menu writes its notice line with it, black on the light tips
    # strip, and only the last puzzle (in the game's group) rolls the credits with it, white over the
    # menu's backdrop, its fish and its title: there the letters need a wide dark rim to stay readable.
    ("FONT_TEXT_COPYRIGHT", "notice", "DejaVuSans.ttf", 15, False, "M"),
    ("FONT_TEXT_COPYRIGHT", "credits", "DejaVuSans-Bold.ttf", 20, RIMMED, "G"),
    ("FONT_TEXT_HINTS", "hints", "DejaVuSans.ttf", 14, False, "MG"),
    ("FONT_TEXT_DIALOGS", "dialogs", "DejaVuSans.ttf", 18, False, "MG"),
    # 15 pixels: "Oxygen" fits its tag on the left panel, and the tag ends before the value beside it
    ("FONT_TEXT_HUD", "hud", "DejaVuSans-Bold.ttf", 15, True, "MG"),
    ("FONT_TEXT_COMICS", "comics", "DejaVuSans.ttf", 18, False, "MG"),
    ("FONT_TEXT_START_COMICS", "start_comics", "DejaVuSans-Bold.ttf", 22, False, "MG"),
    ("FONT_TEXT_STATS", "stats", "DejaVuSans-Bold.ttf", 20, False, "MG"),
    ("FONT_TEXT_STATS_HEADER", "stats_header", "DejaVuSans-Bold.ttf", 28, True, "MG"),
]
FONT_CHARS = "".join(chr(c) for c in range(32, 127))

# id -> (file under sounds/, groups)
SOUNDS = {
    "SOUND_BUTTON_CLICK": ("button_click", "MG"), "SOUND_OVER_BUTTON": ("over_button", "MG"),
    "SOUND_SELECTION": ("selection", "G"), "SOUND_MOVE": ("move", "G"), "SOUND_BIRTH": ("birth", "G"),
    "SOUND_KILL_ANY": ("kill_any", "G"), "SOUND_KILL_NEED": ("kill_need", "G"),
    "SOUND_KILL_FOUR": ("kill_four", "G"), "SOUND_KILL_FIVE": ("kill_five", "G"), "SOUND_KILL_SIX": ("kill_six", "G"),
    "SOUND_KILL_OXYGEN": ("kill_oxygen", "G"), "SOUND_BREAK_LOCK": ("break_lock", "G"),
    "SOUND_COMPLETE_COLLECT": ("complete_collect", "G"), "SOUND_SHOOT": ("shoot", "G"),
    "SOUND_SCAT_KILLED": ("scat_killed", "G"), "SOUND_SCAT_SELECTED": ("scat_selected", "G"),
    "SOUND_COOL_1": ("cool_1", "G"), "SOUND_COOL_2": ("cool_2", "G"), "SOUND_COOL_3": ("cool_3", "G"),
    "SOUND_LEVEL_WIN": ("level_win", "G"), "SOUND_LEVEL_LOSE": ("level_lose", "G"),
    "SOUND_SALUTE": ("salute", "G"), "SOUND_STATS_SCORES": ("stats_scores", "G"),
}
MUSIC = [("menu", "music/menu_music.ogg", 0x7E55001), ("level", "music/level_music.ogg", 0x7E55002),
         ("contests", "music/contests.ogg", 0x7E55003)]
# The particle effects the game starts, each from data/particles/<name>.txt.
PARTICLES = ["bubble", "trail", "complete_collect", "scat", "pair_collect", "win_competition", "four", "five",
             "six", "cool_1", "cool_2", "cool_3"]
GROUPS = {"M": ("Menu", "data/resourcemanifest/menu.xml"), "G": ("Game", "data/resourcemanifest/game.xml")}


def load_table(source):
    table = {}
    path = os.path.join(source, "data", "levels", "levels.py")
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), table)
    return table


def write(path, data, binary=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if binary:
        with open(path, "wb") as f:
            f.write(data)
    else:
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(data)


def utf16_lines(source_path):
    """A UTF-8 source text as UTF-16 little-endian with a byte-order mark; '#' lines are notes."""
    with open(source_path, encoding="utf-8") as f:
        lines = [ln.rstrip("\n") for ln in f if not ln.startswith("#")]
    return "\ufeff".encode("utf-16-le") + "\n".join(lines).encode("utf-16-le") + "\n".encode("utf-16-le")


def extra_pictures(table):
    """Scene pictures that the level files, the menu and the stories name."""
    add = P.add
    for name, (path, w, h, flip) in lw.FIGURE_FILES.items():
        add(path, w, h, P.scene_figure(name, flip=flip))
    for i, path in enumerate(lw.BACKGROUNDS):
        seeds = [(11, "#3FC6D9", "#0B2E59"), (12, "#4BD3C4", "#0E3A52"), (13, "#46B5E0", "#142C63"),
                 (14, "#5AD0D8", "#1A2450"), (15, "#3FC6D9", "#071E3D")]
        s, top, deep = seeds[i]
        add(path, 1024, 768, P.sea_background(s, top, deep))
    for i, path in enumerate(lw.FOUND):
        add(path, 300, 240, P.found_picture(i))
    for i, path in enumerate(lw.STORY_PAGES):
        add(path, 1024, 768, P.story_page(i + 1))
    path, w, h = lw.COMICS_BUBBLE
    add(path, w, h, P.help_bubble("LEFT_DOWN", False))
    add(lw.SIGNS[0], 220, 180, P.sign_picture("Dull Reef", "#C9D3DD"))
    add(lw.SIGNS[1], 220, 180, P.sign_picture("Tessmere", "#FFD23A"))

    def rock_left(w, h):
        d, b = rock(120, h, 260, 150, seed=3)
        d2, b2 = rock(40, h, 120, 80, "#5E6E80", seed=4)
        return d + d2, b + seaweed(190, h - 10, 180, "#2FA36B", seed=5) + b2 + coral(90, h - 60, 110, "#F25F8B", seed=6)

    def weed_right(w, h):
        d, b = rock(120, h, 200, 90, seed=8)
        return d, seaweed(60, h, 260, "#2FA36B", seed=9) + coral(140, h - 30, 150, "#FFB347", seed=10) + b

    def title(w, h):
        # cut close around its words: on the duel map it lies between the two rows of opponents
        return "", (text(w / 2, 88, "Tessmere", 104, "#FFFFFF", stroke=OUTLINE, sw=12)
                    + text(w / 2, 134, "a reef of matching fish", 30, RIM, stroke=OUTLINE, sw=6))
    levels = [table["TUTORIAL"], table["CHAINED"]] + list(table["LEVELS"]) + list(table["COMPETITIONS"].values())
    boards = {}
    for lv in levels:
        if lv["kind"] in ("match", "pairs"):
            cols, rows, size = lv["grid"]
            holes = tuple(lv.get("holes", ()))
            boards[lw.board_image(lv["kind"], cols, rows, size, holes)] = (cols, rows, size, holes, lv["kind"])
    m = lw.BOARD_MARGIN
    for path, (cols, rows, size, holes, kind) in sorted(boards.items()):
        add(path, cols * size + 2 * m, rows * size + 2 * m,
            P.board_back(cols, rows, size, holes, m, cards=kind == "pairs"))
    x, y, w, h = lw.HUD_LEFT_POS
    add(lw.HUD_LEFT["match"], w, h, P.hud_left(x, y))
    add(lw.HUD_LEFT["pairs"], w, h, P.hud_left(x, y, goals=False))
    x, y, w, h = lw.HUD_LEFT_DUEL_POS
    add(lw.HUD_LEFT["duel"], w, h, P.hud_left(x, y, time=False))
    x, y, w, h = lw.HUD_RIGHT_POS
    add(lw.HUD_RIGHT, w, h, P.hud_right(x, y))
    add("images/backgrounds/rock_left.png", 300, 248, rock_left)
    add("images/backgrounds/weed_right.png", 200, 298, weed_right)
    add("images/menu/title.png", 620, 150, title)


def run_jobs(jobs, workers):
    """Runs the commands, several at a time; a job may be a list of commands run in turn."""
    def run(job):
        for cmd in (job if isinstance(job[0], list) else [job]):
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for fu in [pool.submit(run, job) for job in jobs]:
            fu.result()


def manifest(group_key, pictures):
    name, _ = GROUPS[group_key]
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<ResourceManifest>", '  <Resources id="%s">' % name]
    for p in pictures:
        if p.rid and group_key in p.groups:
            a = ' id="%s" path="%s"' % (p.rid, p.path)
            if p.rows > 1 or p.cols > 1:
                a += ' rows="%d" cols="%d"' % (p.rows, p.cols)
            if p.anim:
                a += ' anim="%s"' % p.anim
                if p.framedelay:
                    a += ' framedelay="%d"' % p.framedelay
            a += ' nopal="1"'
            out.append("    <Image%s/>" % a)
    for rid, (file, groups) in SOUNDS.items():
        if group_key in groups:
            out.append('    <Sound id="%s" path="sounds/%s"/>' % (rid, file))
    for rid, file, _face, _size, _shade, groups in FONTS:
        if group_key in groups:
            out.append('    <Font id="%s" path="fonts/%s.txt"/>' % (rid, file))
    out.append("  </Resources>")
    out.append("</ResourceManifest>")
    return "\n".join(out) + "\n"


def make_fonts(makefont, out, workers):
    """The image fonts, into <out>/fonts (loose: the font descriptor reader opens its files on the disk)."""
    folder = os.path.join(out, "fonts")
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    jobs = []
    for _rid, file, face, size, shade, _groups in FONTS:
        cmd = [makefont, "-size", str(size), "-chars", FONT_CHARS]
        if shade is True:
            cmd.append("-shadow")
        jobs.append(cmd + [DEJAVU + face, folder, file])
    run_jobs(jobs, workers)
    for _rid, file, _face, _size, shade, _groups in FONTS:
        if shade == RIMMED:
            add_outline(os.path.join(folder, file + ".txt"))


def add_outline(descriptor):
    """Dark copies of the glyphs under them, shifted every way by one and by two pixels: a rim two
    pixels wide, dark at the letters and softer outside, that keeps white text readable over light
    pictures as well as dark ones."""
    lines = []
    near = [(-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1), (1, 1)]
    far = [(0, -2), (0, 2), (-2, 0), (2, 0), (-2, -1), (2, -1), (-2, 1), (2, 1), (-1, -2), (1, -2), (-1, 2), (1, 2)]
    for i, (dx, dy) in enumerate(near + far):
        layer = "Rim%d" % i
        alpha = 0.9 if (dx, dy) in near else 0.45
        lines += ["CreateLayerFrom %s Main;" % layer, "LayerSetOffset %s (%d %d);" % (layer, dx, dy),
                  "LayerSetColorMult %s (0.04 0.1 0.2 %g);" % (layer, alpha), "LayerSetBaseOrder %s -1;" % layer,
                  "LayerExcludeTags %s ('NoShadow');" % layer]
    with open(descriptor, "a", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--work", default=None)
    ap.add_argument("--makefont", default=None)
    ap.add_argument("--synth", default=None)
    ap.add_argument("--makepsi", default=None)
    ap.add_argument("--pakbuild", default=None)
    ap.add_argument("--jobs", type=int, default=4)
    # The fonts wait for the font tool, which needs most of the framework; the rest
    # does not, so the build runs the two parts side by side.
    ap.add_argument("--part", choices=["all", "fonts", "rest"], default="all")
    a = ap.parse_args()
    needed = {"fonts": ["makefont"], "rest": ["work", "synth", "makepsi", "pakbuild"]}
    for part in ("fonts", "rest"):
        if a.part in (part, "all"):
            for arg in needed[part]:
                if getattr(a, arg) is None:
                    ap.error("--%s is needed" % arg)
    if a.part in ("fonts", "all"):
        make_fonts(a.makefont, a.out, a.jobs)
    if a.part in ("rest", "all"):
        make_rest(a)


def make_rest(a):
    """Everything but the fonts."""
    src, out, work = a.source, a.out, a.work
    if os.path.isdir(out):
        for entry in os.listdir(out):
            if entry != "fonts":
                path = os.path.join(out, entry)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    if os.path.isdir(work):
        shutil.rmtree(work)
    packed = os.path.join(work, "pak")
    table = load_table(src)

    # ---- levels (their positions draw the route on the map)
    map_levels = table["LEVELS"]
    positions = [lv["pos"] for lv in map_levels]
    story_first = {}
    story_files = {}
    captions = {1: [(4000, (60, 680))], 2: [(4001, (60, 680))], 3: [(4002, (60, 680))], 4: [(4003, (60, 680))]}
    for pages in ([1, 2], [3, 4]):
        first, files = lw.story_xml(pages, pages[0], captions)
        story_first[pages[0]] = first
        story_files.update(files)

    pieces = catalogue.build(positions)
    extra_pictures(table)

    def level_file(lv):
        return lw.level_xml(lv, story_first, pieces)

    write(os.path.join(out, "data/configs/level_0.xml"), level_file(table["TUTORIAL"]))
    for i, lv in enumerate(map_levels, 1):
        write(os.path.join(out, "data/configs/level_%d.xml" % i), level_file(lv))
    write(os.path.join(out, "data/configs/level_14_deep.xml"), level_file(table["CHAINED"]))
    for name, lv in table["COMPETITIONS"].items():
        write(os.path.join(out, "data/configs/competition/%s.xml" % name), level_file(lv))
    for path, body in story_files.items():
        write(os.path.join(out, path), body)
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Root_Element>"]
    for i, lv in enumerate(map_levels, 1):
        x, y = lv["pos"]
        lines.append('  <Level config="data/configs/level_%d.xml" x="%d" y="%d"/>' % (i, x, y))
    lines.append("</Root_Element>")
    write(os.path.join(out, "data/levels.xml"), "\n".join(lines) + "\n")

    # ---- small XML files and texts
    os.makedirs(os.path.join(out, "data/cells"), exist_ok=True)
    for f in sorted(os.listdir(os.path.join(src, "data/cells"))):
        shutil.copy(os.path.join(src, "data/cells", f), os.path.join(out, "data/cells", f))
    shutil.copy(os.path.join(src, "data/xml/mainMenu.xml"), os.path.join(out, "data/mainMenu.xml"))
    help_lines = ['<?xml version="1.0" encoding="utf-8"?>', "<CellHelp>"]
    for kind, text_id in table["CELL_HELP"]:
        help_lines.append('  <DynamicHelp text="%d" image="images/help/help" cellName="%s"/>' % (text_id, kind))
    help_lines.append("</CellHelp>")
    write(os.path.join(out, "data/cellHelp.xml"), "\n".join(help_lines) + "\n")
    win = ['<?xml version="1.0" encoding="utf-8"?>', '<WinImages cool_1="2.0" cool_2="3.5" cool_3="5.0">']
    for i, ch in enumerate(catalogue.WIN_WORD):
        win.append('  <Letter name="images/win/letter_%d.png" width="%d"/>' % (i, 56 if ch != "!" else 34))
    win.append("</WinImages>")
    write(os.path.join(out, "data/win_images.xml"), "\n".join(win) + "\n")
    write(os.path.join(out, "data/gametexts.txt"), utf16_lines(os.path.join(src, "data/texts/gametexts.txt")), True)
    write(os.path.join(out, "data/credits.txt"), utf16_lines(os.path.join(src, "data/texts/credits.txt")), True)

    # ---- music and sounds first (the longest jobs), then the pictures
    jobs = []
    os.makedirs(os.path.join(out, "music"), exist_ok=True)
    for name, path, serial in MUSIC:
        wav = os.path.join(work, "%s.wav" % name)
        jobs.append([[a.synth, "music", os.path.join(src, "data/music/%s.txt" % name), wav],
                     ["oggenc", "-Q", "-q", "3", "-s", str(serial), "-o", os.path.join(out, path), wav]])
    os.makedirs(os.path.join(packed, "sounds"), exist_ok=True)
    jobs.append([a.synth, "effects", os.path.join(src, "data/sounds/effects.txt"), os.path.join(packed, "sounds")])
    os.makedirs(os.path.join(out, "particles"), exist_ok=True)
    for name in PARTICLES:
        jobs.append([a.makepsi, os.path.join(src, "data/particles/%s.txt" % name),
                     os.path.join(out, "particles/%s.psi" % name)])
    svg_dir = os.path.join(work, "svg")
    seen = set()
    for p in P.PICTURES:
        if p.path in seen:
            raise SystemExit("makedata: %s is drawn twice" % p.path)
        seen.add(p.path)
        svg_path = os.path.join(svg_dir, p.path[:-4] + ".svg")
        write(svg_path, p.svg())
        png = os.path.join(packed, p.path)
        os.makedirs(os.path.dirname(png), exist_ok=True)
        jobs.append(["rsvg-convert", "-w", str(p.w), "-h", str(p.h), "-o", png, svg_path])
    run_jobs(jobs, a.jobs)

    # ---- manifests and the archive
    for key, (_name, path) in GROUPS.items():
        write(os.path.join(out, path), manifest(key, P.PICTURES))
    subprocess.run([a.pakbuild, "-notimes", os.path.join(out, "main.pak"), packed], check=True,
                   stdout=subprocess.DEVNULL)
    print("makedata: %d pictures, %d sounds, %d particle effects, %d levels" % (
        len(P.PICTURES), len(SOUNDS), len(PARTICLES), len(map_levels) + 2 + len(table["COMPETITIONS"])))


if __name__ == "__main__":
    main()
