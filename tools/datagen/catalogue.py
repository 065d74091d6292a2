"""Registers every picture of the game (see pictures.py for the drawings)."""
import creatures as cr
import pictures as P
from pictures import STATES, add
from svg import CORAL, OUTLINE, RIM, darken, text

CELL = 60       # a cell's frame
ICON = 50       # a goal icon
FISH_FRAMES = 4  # frames of an animated cell kind

# Colours of the control families.
BUTTON = CORAL
OK_GREEN = "#3BB273"
CANCEL_RED = "#E4572E"
SHOT_BLUE = "#2F9BD6"

WIN_WORD = "BRAVO!"
LETTER_COLOURS = ["#FFD23A", "#FF7B54", "#5FD4F4", "#7BD88F", "#C77DFF", "#FFB347"]


def states(rid, path, w, h, groups, make, which=("", "_OVER", "_CLICKED", "_DISABLED")):
    for suffix, state in STATES:
        if suffix in which:
            add("%s%s.png" % (path, suffix.lower()), w, h, make(state), rid=rid + suffix, groups=groups)


def build(map_levels):
    # ------------------------------------------------------------ cells
    for name, (fn, colour, animated) in cr.KINDS.items():
        rid = "IMAGE_CELL_" + name.upper()
        groups = "MG" if name in ("rak", "yellow_tang", "yellow") else "G"
        if animated:
            add("images/cells/%s.png" % name, CELL * FISH_FRAMES, CELL,
                P.frames(CELL, CELL, FISH_FRAMES, lambda ph, fn=fn, c=colour: _fit(fn(c, ph))),
                rid=rid, groups=groups, cols=FISH_FRAMES, anim="loop", framedelay=14)
        else:
            add("images/cells/%s.png" % name, CELL, CELL, P.creature(fn, colour, 0.9), rid=rid, groups=groups)
        add("images/cells/%s_icon.png" % name, ICON, ICON, P.creature(fn, colour, 0.94), rid=rid + "_ICON",
            groups="G")
    add("images/cells/lock.png", CELL, CELL, P.lock_overlay, rid="IMAGE_CELL_LOCK", groups="G")
    add("images/cells/selection.png", 72, 72, P.selection("#FFFFFF"), rid="IMAGE_CELL_SELECTION", groups="G")
    add("images/cells/selection_2.png", 72, 72, P.selection("#FFD23A", False), rid="IMAGE_CELL_SELECTION_2", groups="G")
    add("images/cells/svitoc.png", 72, 72, P.glow_particle("#FFF6B0", "ring"), rid="IMAGE_CELL_SVITOC", groups="G")
    add("images/cells/empty.png", CELL, CELL, P.cell_square("#071A33", 0.45, RIM), rid="IMAGE_CELL_EMPTY", groups="G")
    add("images/cells/complete.png", ICON, ICON, P.glow_particle("#7BD88F", "star"), rid="IMAGE_CELL_COMPLETE", groups="G")
    add("images/cells/back.png", CELL, CELL, P.card_back, rid="IMAGE_CELL_BACK", groups="G")
    add("images/cells/helper.png", 72, 72, P.helper_picture, rid="IMAGE_HELPER", groups="G")
    add("images/cells/help_marker.png", 80, 80, P.help_marker)

    # ------------------------------------------------------------ menu controls
    icon_none = ""
    # the menu places these 5 px inside its button plate: the pill keeps a margin to the plate's frame
    states("IMAGE_MAINMENU_BUTTON", "images/ui/mainmenu_button", 230, 60, "M",
           lambda s: P.pill_picture(BUTTON, s, margin=(13, 7)), ("", "_OVER", "_CLICKED"))
    states("IMAGE_BACK_TO_MENU_BUTTON", "images/ui/back_to_menu", 160, 48, "MG",
           lambda s: P.pill_picture(BUTTON, s), ("", "_OVER", "_CLICKED"))
    states("IMAGE_DIALOG_BUTTON_OK", "images/ui/dialog_ok", 48, 48, "MG",
           lambda s: P.round_picture(OK_GREEN, s, lambda w, h: P.icon_check(w / 2, h / 2 - 1, w * 0.42)))
    states("IMAGE_DIALOG_BUTTON_CANCEL", "images/ui/dialog_cancel", 36, 36, "MG",
           lambda s: P.round_picture(CANCEL_RED, s, lambda w, h: P.icon_cross(w / 2, h / 2 - 1, w * 0.34)))
    add("images/ui/check_off.png", 22, 22, P.checkbox(False), rid="IMAGE_CHECK_BOX_OFF", groups="MG")
    add("images/ui/check_on.png", 22, 22, P.checkbox(True), rid="IMAGE_CHECK_BOX_ON", groups="MG")
    add("images/ui/exit_dialog.png", 460, 220, P.dialog_panel(field=(64, 14), inset=16), rid="IMAGE_EXIT_DIALOG", groups="MG")
    add("images/ui/bubble.png", 16, 16, P.bubble_picture(), rid="IMAGE_BUBBLE", groups="MG")
    add("images/ui/bubble_small.png", 10, 10, P.bubble_picture(True), rid="IMAGE_BUBBLE_SMALL", groups="G")
    for part in ("LEFT", "CENTER", "RIGHT"):
        add("images/ui/tips_%s.png" % part.lower(), 10, 28, P.tips_back(part), rid="IMAGE_TIPS_BACK_" + part,
            groups="MG")
    add("images/ui/profiles.png", 420, 450, P.dialog_panel(P.profiles_deco, field=(None, 0)), rid="IMAGE_PROFILES", groups="M")
    states("IMAGE_PROFILES_BUTTON", "images/ui/profiles_button", 200, 38, "M",
           lambda s: P.pill_picture(BUTTON, s), ("", "_OVER", "_CLICKED"))
    add("images/ui/profiles_selection.png", 330, 36, P.list_bar("#1F6FB2", 0.95, OUTLINE),
        rid="IMAGE_PROFILES_SELECTION_LINE", groups="M")
    add("images/ui/profiles_thumb.png", 22, 40, P.slider_thumb(BUTTON), rid="IMAGE_SLIDER_THUMB_PROFILES", groups="M")
    add("images/ui/create_user.png", 420, 230, P.dialog_panel(P.create_user_deco, field=(16, 16), inset=14), rid="IMAGE_CREATE_USER", groups="M")
    add("images/ui/settings.png", 420, 340, P.dialog_panel(P.settings_deco), rid="IMAGE_SETTINGS_BACK", groups="M")
    add("images/ui/slider.png", 300, 20, P.slider_track, rid="IMAGE_SLIDER", groups="M")
    add("images/ui/slider_thumb.png", 24, 28, P.slider_thumb(BUTTON), rid="IMAGE_SLIDER_THUMB", groups="M")
    add("images/ui/selectlevel.png", 1024, 768, P.map_path(map_levels), rid="IMAGE_SELECTLEVEL", groups="M")
    for suffix, kind in (("", "normal"), ("_GOLD", "gold"), ("_SILVER", "silver"), ("_UNACTIVE", "off")):
        add("images/ui/level_icon%s.png" % suffix.lower(), 44, 44, P.level_icon(kind),
            rid="IMAGE_LEVEL_ICON" + suffix, groups="M")
    add("images/ui/levelcompetition_icon.png", 44, 44, P.level_icon("normal", True),
        rid="IMAGE_LEVELCOMPETITION_ICON", groups="M")
    add("images/ui/levelcompetition_icon_gold.png", 44, 44, P.level_icon("gold", True),
        rid="IMAGE_LEVELCOMPETITION_ICON_GOLD", groups="M")
    states("IMAGE_BUTTON_NEXT", "images/ui/button_next", 100, 52, "M",
           lambda s: P.pill_picture(BUTTON, s, lambda w, h: P.icon_arrow(w / 2, h / 2 - 1, h * 0.5)))
    opponents = [("1", "Jelly", "jelly", "#C3A6F2"), ("2", "Crab", "crab", "#E4572E"),
                 ("3", "Turtle", "turtle", "#7FB069"), ("4", "Octopus", "octopus", "#E56B9F"),
                 ("5", "Diver", "diver", "#FF7B54"), ("6", "Old Eel", "eel", "#B5651D"),
                 ("7", "Captain", "manta", "#3B6FB6"), ("SHARK", "Shark", "shark", "#6C8EA4")]
    for key, label, fig, colour in opponents:
        for suffix, state in (("", "normal"), ("_OVER", "over"), ("_UNACTIVE", "off")):
            add("images/competition/opponent_%s%s.png" % (key.lower(), suffix.lower()), 170, 230,
                P.opponent_plate(label, fig, colour, state), rid="IMAGE_COMPETITION_%s%s" % (key, suffix), groups="M")
    for suffix, state in (("", "normal"), ("_OVER", "over"), ("_LOCKED", "off")):
        add("images/competition/plate%s.png" % suffix.lower(), 170, 230, P.competition_plate(state),
            rid="IMAGE_COMPETITION_BUTTON" + suffix, groups="M")

    # ------------------------------------------------------------ images read by path
    add("images/menu/loadscreenBackground.png", 1024, 768, P.sea_background(3, title="Tessmere"))
    add("images/menu/loadProgres.png", 400, 24, P.load_bar(False))
    add("images/menu/loadProgresFull.png", 400, 24, P.load_bar(True))
    add("images/menu/podloshka.png", 245, 312, P.plate_podloshka)
    for suffix, state in (("", "normal"), ("_over", "over"), ("_clicked", "down")):
        add("images/menu/profiles_button%s.png" % suffix, 330, 130, P.profiles_plate(state))
    add("images/menu/star.png", 16, 16, P.star_picture)
    add("images/menu/next_level/next_level_button_under.png", 116, 68, P.next_under)
    add("images/menu/blink.png", 24, 44, P.blink_picture)
    add("images/menu/background.png", 1024, 768, P.sea_background(1))
    add("images/cursors/pointer.png", 32, 32, P.cursor_pointer)
    add("images/cursors/ai_turn.png", 192, 192, P.frames(32, 32, 36, P.ai_cursor_frame, cols=6))
    for kind in ("simple_shoot", "big_shoot", "line_shoot", "bomb_shoot"):
        shot = {"simple_shoot": "SHOOT", "big_shoot": "BIGSHOOT", "line_shoot": "LINESHOOT",
                "bomb_shoot": "BOMBSHOOT"}[kind]
        add("images/cursors/%s.png" % kind, 32, 32, P.cursor_shot(shot))
    add("images/hud/oxygen.png", P.GAUGE_W, P.GAUGE_H, P.gauge_fill)
    # the tips: taller than their text needs, so that four lines of text, centred by the dialog, stay below
    # the tick box at the top right and above the OK button
    for corner in ("LEFT_UP", "LEFT_DOWN", "RIGHT_UP", "RIGHT_DOWN"):
        add("images/help/help_%s.png" % corner, 420, 270, P.help_bubble(corner, True))
        add("images/help/help_no_button_%s.png" % corner, 420, 270, P.help_bubble(corner, False))
    add("images/help/help.png", 420, 270, P.help_bubble(None, True))
    add("images/help/help_no_button.png", 420, 270, P.help_bubble(None, False))
    # the tick box of a bubble without a tail sits 16 px from the top: the light field begins above it
    add("images/help/help_big.png", 480, 260, P.dialog_panel(field=(10, 68)))
    for i in (1, 2, 3):
        add("images/predmet/sunduk_0%d.png" % i, 400, 300, P.chest(i - 1))
    for i, ch in enumerate(WIN_WORD):
        add("images/win/letter_%d.png" % i, 64, 90, P.letter_picture(ch, LETTER_COLOURS[i % len(LETTER_COLOURS)]))

    # ------------------------------------------------------------ in play
    for shot in ("SHOOT", "BIGSHOOT", "LINESHOOT", "BOMBSHOOT"):
        for suffix, state in (("_ACTIVE", "normal"), ("_HALF_ACTIVE", "half"), ("_OVER", "over"),
                              ("_UNACTIVE", "off")):
            base = state if state != "half" else "normal"
            colour = SHOT_BLUE if state != "half" else darken(SHOT_BLUE, 0.25)
            add("images/ui/%s%s.png" % (shot.lower(), suffix.lower()), 160, 44,
                P.pill_picture(colour, base, lambda w, h, s=shot: P.icon_shot(s, w / 2, h / 2 - 1, h * 0.55)),
                rid="IMAGE_%s_BUTTON%s" % (shot, suffix), groups="G")
    add("images/ui/aye.png", 64, 48, P.pill_picture("#2F9BD6", "normal", lambda w, h: P.icon_eye(w / 2, h / 2 - 1, h * 0.38)),
        rid="IMAGE_AYE", groups="G")
    add("images/ui/aye_over.png", 64, 48, P.pill_picture("#2F9BD6", "over", lambda w, h: P.icon_eye(w / 2, h / 2 - 1, h * 0.38)),
        rid="IMAGE_AYE_OVER", groups="G")
    states("IMAGE_SKIP_DIALOG_BUTTON", "images/ui/skip", 72, 40, "G",
           lambda s: P.pill_picture(BUTTON, s, lambda w, h: P.icon_arrow(w / 2 - 6, h / 2 - 1, h * 0.45)
                                    + P.icon_arrow(w / 2 + 8, h / 2 - 1, h * 0.45)), ("", "_OVER", "_CLICKED"))
    add("images/ui/gold_medal.png", 90, 90, P.medal("#F4C430", "gold"), rid="IMAGE_GOLD_MEDAL", groups="G")
    add("images/ui/silver_medal.png", 90, 90, P.medal("#C9D3DD", "silver"), rid="IMAGE_SILVER_MEDAL", groups="G")
    add("images/ui/gold_time.png", 80, 30, P.time_badge("#F4C430"), rid="IMAGE_GOLD_TIME", groups="G")
    add("images/ui/silver_time.png", 80, 30, P.time_badge("#C9D3DD"), rid="IMAGE_SILVER_TIME", groups="G")
    add("images/ui/statsscreen.png", 560, 420, P.dialog_panel(), rid="IMAGE_STATSSCREEN", groups="G")
    add("images/ui/lose_dialog.png", 420, 240, P.dialog_panel(), rid="IMAGE_LOSE_DIALOG", groups="G")
    add("images/particles/four.png", 32, 32, P.glow_particle("#5FD4F4", "star"), rid="IMAGE_PARTICLE_FOUR", groups="G")
    add("images/particles/five.png", 32, 32, P.glow_particle("#FFD23A", "star"), rid="IMAGE_PARTICLE_FIVE", groups="G")
    add("images/particles/six.png", 32, 32, P.glow_particle("#FF7B54", "star"), rid="IMAGE_PARTICLE_SIX", groups="G")
    add("images/particles/trails.png", 32, 32, P.glow_particle("#FFF6B0"), rid="IMAGE_TRAILS", groups="G")
    add("images/particles/complete_collect.png", 32, 32, P.glow_particle("#7BD88F", "ring"),
        rid="IMAGE_COMLETE_COLLECT", groups="G")
    add("images/particles/scat.png", 32, 32, P.glow_particle("#FFB347", "spark"))
    add("images/particles/pair_collect.png", 32, 32, P.glow_particle("#C77DFF", "star"))
    add("images/particles/win_competition.png", 32, 32, P.glow_particle("#FFD23A", "spark"))
    for i, colour in ((1, "#5FD4F4"), (2, "#7BD88F"), (3, "#FF7B54")):
        add("images/particles/cool_%d.png" % i, 32, 32, P.glow_particle(colour, "star"))

    # ------------------------------------------------------------ scenes
    pieces = []
    for r in range(P.PUZZLE_ROWS):
        for c in range(P.PUZZLE_COLS):
            draw, w, h, m = P.puzzle_piece(c, r)
            name = "images/puzzle/piece_%d_%d.png" % (r, c)
            add(name, w, h, draw)
            pieces.append((name, c, r, m))
    add("images/puzzle/frame.png", P.PUZZLE_W + 24, P.PUZZLE_H + 24, _puzzle_frame)
    return pieces


def _puzzle_frame(w, h):
    return "", ('<rect x="4" y="4" width="%g" height="%g" rx="12" fill="#071A33" fill-opacity="0.35" stroke="%s" '
                'stroke-width="3" stroke-dasharray="12 8"/>' % (w - 8, h - 8, RIM))


def _fit(pair, fill=0.88):
    d, b = pair
    return d, '<g transform="translate(%g %g) scale(%g)">%s</g>' % (50 * (1 - fill), 50 * (1 - fill), fill, b)
