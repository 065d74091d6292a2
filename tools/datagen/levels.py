"""Turns the level table (data/levels/levels.py) into level configuration files."""
from xml.sax.saxutils import quoteattr

# The play area between the player's panel and the opponent's panel.
AREA_LEFT, AREA_RIGHT, AREA_TOP, AREA_BOTTOM = 270, 808, 110, 680

BACKGROUNDS = ["images/backgrounds/reef_%d.png" % i for i in range(1, 6)]
FOUND = ["images/found/keepsake_%d.png" % i for i in range(1, 6)]
STORY_PAGES = ["images/story/page_%d.png" % i for i in range(1, 5)]
# comics figure pictures: figure name -> (file, width, height, mirrored)
FIGURE_SIZE = 220
FIGURE_FILES = {name: ("images/comics/%s.png" % name, FIGURE_SIZE, FIGURE_SIZE, False)
                for name in ("turtle", "octopus", "crab", "diver", "shark", "jelly", "eel", "manta")}
SIGNS = ("images/backgrounds/sign_old.png", "images/backgrounds/sign_new.png")
# The speech bubble behind each phrase (its tail towards the figures at its lower left), and where it
# lies from the phrase's first baseline: three lines of 320 pixels fit inside its rim.
COMICS_BUBBLE = ("images/comics/bubble.png", 400, 140)
COMICS_BUBBLE_FROM_TEXT = (-44, -48)
# The help that closes a scene opens centred across the screen at this height, below the scene's
# bubble and clear of its figures.
END_HELP_TOP = 490
DECOR = ["images/backgrounds/rock_left.png", "images/backgrounds/weed_right.png"]
DECOR_POS = [(0, 520), (824, 470)]
# The panels behind the HUD: the player's (by kind of level) and the opponent's; where each lies.
HUD_LEFT = {"match": "images/hud/panel_left.png", "duel": "images/hud/panel_left_duel.png",
            "pairs": "images/hud/panel_left_pairs.png"}
HUD_LEFT_POS = (6, 144, 248, 612)
# a duel shows no level time: the player's panel begins with the goals, level with the opponent's
HUD_LEFT_DUEL_POS = (6, 270, 248, 486)
HUD_RIGHT = "images/hud/panel_right.png"
HUD_RIGHT_POS = (818, 270, 202, 486)
BOARD_MARGIN = 8


def board_image(kind, cols, rows, size, holes=()):
    """The tray behind a grid of this shape (one picture per kind of level and shape)."""
    tag = "".join("_%d.%d" % (c, r) for c, r in sorted(holes))
    return "images/boards/%s_%dx%d_%d%s.png" % ("cards" if kind == "pairs" else "board", cols, rows, size, tag)


def hud_kind(lv):
    if lv["kind"] == "pairs":
        return "pairs"
    return "duel" if lv.get("opponent") else "match"


def cell_path(kind):
    return "data/cells/%s.xml" % kind


def attrs(**kw):
    return "".join(" %s=%s" % (k, quoteattr(str(v))) for k, v in kw.items() if v is not None)


def grid_origin(cols, rows, size):
    x = AREA_LEFT + (AREA_RIGHT - AREA_LEFT - cols * size) // 2
    y = AREA_TOP + max(0, (AREA_BOTTOM - AREA_TOP - rows * size) // 2 - 10)
    return x, y


def comics(section, scenes, backdrop, extra=""):
    """A comics section: the first phrase's figures stay for the whole scene, later ones come with their phrase.

    backdrop: [(picture path, (x, y))] laid under everything for the whole scene: while a scene plays
    the board draws nothing but the scene, so the scene brings the level's own sea and rocks.

    A figure is (figure name or picture path, (x, y), move-to or None[, options]); options:
    speed (moveSpeed), gift, change (the picture it cross-fades into), after (the phrase that starts
    the cross-fade; scene figures only), particles [(psi file, sound id, (x, y))] started where a
    phrase's figure lands.
    """
    def figure(fig, fx, fy, move, indent, opts):
        a = dict(name=FIGURE_FILES[fig][0] if fig in FIGURE_FILES else fig, pos="%d %d" % (fx, fy))
        if move:
            a["posToMove"] = "%d %d" % move
            a["moveSpeed"] = opts.get("speed", 120)
        if opts.get("gift"):
            a["gift"] = 1
        if opts.get("change"):
            a["name_change"] = opts["change"]
        if "after" in opts:
            a["change_after_phrase"] = opts["after"]
        sparks = opts.get("particles", [])
        if not sparks:
            return ['%s<BackgroundObject%s/>' % (indent, attrs(**a))]
        out = ['%s<BackgroundObject%s>' % (indent, attrs(**a))]
        out += ['%s  <Particles%s/>' % (indent, attrs(name=psi, sound=sound, pos="%d %d" % at))
                for psi, sound, at in sparks]
        return out + ['%s</BackgroundObject>' % indent]

    def figures(entries, indent):
        out = []
        for entry in entries:
            fig, (fx, fy), move = entry[:3]
            out += figure(fig, fx, fy, move, indent, entry[3] if len(entry) > 3 else {})
        return out

    out = ["  <%s%s>" % (section, extra)]
    out += ['    <BackgroundObject%s/>' % attrs(name=name, pos="%d %d" % at) for name, at in backdrop]
    for i, (text, (x, y, wrap), entries) in enumerate(scenes):
        if i == 0:
            out += figures(entries, "    ")
    for i, (text, (x, y, wrap), entries) in enumerate(scenes):
        out.append('    <Phrase%s>' % attrs(text=text, draw_pos="%d %d %d" % (x, y, wrap), afterPhraseWait=1.0))
        if i > 0:
            out += figures(entries, "      ")
        # the scene draws its phrases in black over nothing but its own pictures: each phrase comes
        # with a speech bubble behind its lines
        bx, by = COMICS_BUBBLE_FROM_TEXT
        out.append('      <BackgroundObject%s/>' % attrs(name=COMICS_BUBBLE[0], pos="%d %d" % (x + bx, y + by)))
        out.append('    </Phrase>')
    out.append("  </%s>" % section)
    return out


def level_xml(lv, story_files, puzzle_pieces=None):
    kind = lv["kind"]
    root = {}
    if kind != "puzzle":
        mo, dec = lv.get("oxygen", (100, 1.0))
        root.update(max_oxygen=mo, dec_oxygen_speed=dec)
    gold, silver = lv["times"]
    root.update(gold_time=gold, silver_time=silver)
    if "include" in lv:
        root["include_level"] = lv["include"]
    if "shots" in lv:
        root["shoot_swaps"], root["max_shoot_swaps"] = lv["shots"]
    if lv.get("locked_mouse"):
        root["loc_mouse_input"] = 1
    if lv.get("found"):
        n, text = lv["found"]
        root["find_image"] = FOUND[n]
        root["find_image_text_id"] = text
    if lv.get("story"):
        root["game_comics"] = story_files[lv["story"][0]]
    if lv.get("story_end"):
        root["game_comics_end"] = story_files[lv["story_end"][0]]
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<Root_Element%s>" % attrs(**root)]
    if kind in ("match", "pairs"):
        cols, rows, size = lv["grid"]
        x, y = grid_origin(cols, rows, size)
        out.append("  <CellManagerSettings%s>" % attrs(x_cells_count=cols, y_cells_count=rows, cell_size=size,
                                                       game_arey_x_start=x, game_arey_y_start=y))
        out.append("    <CellsConfigs>")
        for k in lv["kinds"]:
            name, weight = (k, 1.0) if isinstance(k, str) else k
            out.append("      <Cell%s/>" % attrs(config=cell_path(name), prob=weight))
        out.append("    </CellsConfigs>")
        if lv.get("caps"):
            out.append("    <MaxEquals%s/>" % "".join(" %s=%s" % (k, quoteattr(str(v)))
                                                      for k, v in lv["caps"].items()))
        if lv.get("holes"):
            out.append("    <FreeCells>")
            out += ["      <Cell%s/>" % attrs(x=c, y=r) for c, r in lv["holes"]]
            out.append("    </FreeCells>")
        if lv.get("preset"):
            out.append("    <CollectCells>")
            out += ["      <Cell%s/>" % attrs(x=c, y=r, config=cell_path(k)) for c, r, k in lv["preset"]]
            out.append("    </CollectCells>")
        if kind == "match":
            # a restart makes the level's oxygen a little more likely
            out.append("    <DynamicDifficulty>")
            out.append("      <Cell%s/>" % attrs(config=cell_path("oxygen"), prob=0.2))
            out.append("    </DynamicDifficulty>")
        out.append("  </CellManagerSettings>")
    if lv.get("bonuses"):
        out.append("  <Bonuses>")
        out += ["    <Bonus%s/>" % attrs(count=n, collect_name=c, bonus_config=cell_path(b)) for n, c, b in lv["bonuses"]]
        out.append("  </Bonuses>")
    if lv.get("goals"):
        out.append("  <LevelGoals>")
        out.append("    <Collect>")
        out += ["      <Cell%s/>" % attrs(name=k, count=v) for k, v in lv["goals"].items()]
        out.append("    </Collect>")
        out.append("  </LevelGoals>")
    if lv.get("opponent"):
        op = lv["opponent"]
        sw, msw = op.get("shots", (8, 100))
        out.append("  <AiSettings%s>" % attrs(see_coeff=op["see"], see_four_coeff=op["four"], think_time=op["think"],
                                              shoot_swaps=sw, max_shoot_swaps=msw))
        out.append("    <CollectGoals>")
        out += ["      <Cell%s/>" % attrs(name=k, count=v) for k, v in op["goals"].items()]
        out.append("    </CollectGoals>")
        out.append("  </AiSettings>")
    if lv.get("help"):
        out.append("  <HelpDialogs>")
        for entry in lv["help"]:
            text, start, marker = entry[:3]
            a = dict(text=text, image="images/help/help", start_time=start)
            if len(entry) > 3:
                a["linkTo"] = "%d %d" % entry[3]
            if marker:
                a["special_marker"] = marker
            out.append("    <Dialog%s/>" % attrs(**a))
        out.append("  </HelpDialogs>")
    # the level's sea and its rocks; the comics scenes lie on the same. A picture stands still while the
    # board parts slide in and out only when it has a blurred copy (the others slide with the parts and
    # leave black behind): a blur of 0 keeps the sea sharp. A blurred picture drawn after the fish shows
    # only while the parts are away, so the rocks lie before the fish. The puzzle board never slides:
    # its pictures are blurred behind the puzzle.
    puzzle = kind == "puzzle"
    still = dict(blur=2 if puzzle else 0)
    backdrop = [(BACKGROUNDS[lv.get("background", 0)], (0, 0)), (DECOR[0], DECOR_POS[0]), (DECOR[1], DECOR_POS[1])]
    out.append("  <BackgroundObjects>")
    out.append("    <BackgroundObject%s/>" % attrs(name=backdrop[0][0], pos="0 0", **still))
    for name, at in backdrop[1:]:
        rocks = dict(afterFish=1, **still) if puzzle else still
        out.append("    <BackgroundObject%s/>" % attrs(name=name, pos="%d %d" % at, **rocks))
    if kind in ("match", "pairs"):
        # the HUD's panels and the grid's tray lie over the decorations and slide out with the board
        cols, rows, size = lv["grid"]
        gx, gy = grid_origin(cols, rows, size)
        out.append("    <BackgroundObject%s/>" % attrs(name=board_image(kind, cols, rows, size, lv.get("holes", ())),
                                                      pos="%d %d" % (gx - BOARD_MARGIN, gy - BOARD_MARGIN)))
        left = HUD_LEFT_DUEL_POS if lv.get("opponent") else HUD_LEFT_POS
        out.append("    <BackgroundObject%s/>" % attrs(name=HUD_LEFT[hud_kind(lv)], pos="%d %d" % left[:2]))
        if lv.get("opponent"):
            out.append("    <BackgroundObject%s/>" % attrs(name=HUD_RIGHT, pos="%d %d" % HUD_RIGHT_POS[:2]))
    if kind == "puzzle":
        out.append("    <BackgroundObject%s/>" % attrs(name="images/puzzle/frame.png", pos="%d %d" % (272 - 12, 170 - 12),
                                                      **still))
    if lv.get("name_change"):
        # the board cross-fades a sign into its new picture only when it has a blurred copy and lies
        # before the fish; the finale waits for that cross-fade
        out.append("    <BackgroundObject%s/>" % attrs(name=SIGNS[0], name_change=SIGNS[1], pos="40 430", blur=2))
    out.append("    <FishSettings%s/>" % attrs(small_fish_start=0.5, small_fish_end=0.8, big_fish_start=1.2,
                                               big_fish_end=1.8))
    out.append("  </BackgroundObjects>")
    if kind == "pairs":
        out.append("  <PairsConfig/>")
    if kind == "puzzle":
        out.append('  <PuzzleConfig%s>' % attrs(deviation=lv.get("deviation", 10)))
        # pieces start along the left and right edges, their picture in the middle of the screen
        left = (1024 - 480) // 2
        top = 170
        # six pieces on each side of the frame, clear of it
        starts = [(-30 + (i % 2) * 90, 90 + (i // 2) * 140) if i < 6 else
                  (772 + (i % 2) * 60, 90 + ((i - 6) // 2) * 140) for i in range(len(puzzle_pieces))]
        for (name, c, r, m), (sx, sy) in zip(puzzle_pieces, starts):
            rx = left + c * 120 - m
            ry = top + r * 120 - m
            out.append("    <Piece%s/>" % attrs(image=name, pos="%d %d" % (sx, sy), right_pos="%d %d" % (rx, ry)))
        out.append("  </PuzzleConfig>")
    if lv.get("start"):
        out += comics("StartComics", lv["start"], backdrop)
    if lv.get("lose_start"):
        out += comics("StartComicsLoseCompetition", lv["lose_start"], backdrop)
    if lv.get("end"):
        out += comics("EndComics", lv["end"], backdrop,
                      attrs(help_text=lv.get("end_help", 2040), help_text_pos=END_HELP_TOP))
    out.append("</Root_Element>")
    return "\n".join(out) + "\n"


def story_xml(pages, first, captions):
    """Picture-story page files chained through "next"; captions: page number -> [(text, (x, y))]."""
    files = {}
    for i, p in enumerate(pages):
        files[p] = "data/story/page_%d.xml" % p
    out = {}
    for i, p in enumerate(pages):
        nxt = files[pages[i + 1]] if i + 1 < len(pages) else None
        lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Story%s>" % attrs(next=nxt)]
        lines.append('  <image%s>' % attrs(image=STORY_PAGES[p - 1], pos="0 0", image_rect="0 0 1024 768"))
        for text, (x, y) in captions.get(p, []):
            lines.append('    <text%s/>' % attrs(text=text, pos="%d %d" % (x, y)))
        lines.append("  </image>")
        lines.append("</Story>")
        out[files[p]] = "\n".join(lines) + "\n"
    return files[pages[0]], out
