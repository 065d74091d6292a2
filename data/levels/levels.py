# The levels of the game, one table entry a level; tools/datagen/levels.py
# turns them into data/configs/*.xml and data/levels.xml.
#
# Keys of a level (all optional except kind and kinds):
#   kind        "match", "pairs" or "puzzle"
#   kinds       cell kinds new cells are drawn from: name or (name, weight)
#   caps        {kind name: most cells of that kind on the grid}
#   grid        (columns, rows, cell size); the grid is centred in the play area
#   holes       [(column, row)] places that never hold a cell
#   preset      [(column, row, kind)] cells placed after the first fill (a level with any hides its goal
#               counts and shows the goals' pictures alone)
#   goals       {kind name: count} for the player
#   oxygen      (max oxygen, loss per second)
#   times       (gold seconds, silver seconds)
#   shots       (shoot_swaps, max_shoot_swaps)
#   bonuses     [(run length, kind of the run or "any", bonus kind)]
#   opponent    {"see": %, "four": %, "think": s, "goals": {kind: count}, "shots": (swaps, max)}
#   help        [(text, start time, marker[, (x, y)])] timed help bubbles; (x, y) is the point the tail
#               touches (design pixels); without it the bubble stands in the middle without a tail
#   start       comics before the level: [(text, (x, y, wrap), [(figure, (x, y), move-to or None[, options])])]
#               (figure: a comics figure's name or a picture path; options: see tools/datagen/levels.py)
#   end         comics after a won level, the same form
#   lose_start  comics before a competition level lost last time
#   story       picture-story pages shown when the level starts
#   found       (found picture number, text)
#   include     the level that follows this one in a chain
#   background  number of the background picture
#   objects     [(picture, (x, y), after fish)] decorations behind the grid
#   name_change (old sign, new sign) for the pairs finale
#   pos         icon centre on the level map

T_HELP = 2000   # help texts
T_COMICS = 3000  # comics phrases
T_STORY = 4000  # story captions
T_FOUND = 5000  # found-picture texts

FISH = ["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow"]

# The tutorial's first grid, rows from the top, one letter a cell (B blue, Y yellow_tang, G green, S star,
# O oxygen). Its tips point at fixed cells: the oxygen tip at the bubble in the top left corner, the
# guided move at the blue fish in the bottom row (first) and the oxygen bubble above it (second), which
# swapped line up three bubbles in the bottom left corner. Every tip opens towards the screen's
# centre, away from that corner. No line is made yet, and the other fish leave moves for later.
TUTORIAL_GRID = [
    "OYBYGYBS",
    "GBSYBGYS",
    "BYSBGBBG",
    "YYBGGOBB",
    "SGBSYBSB",
    "YGGSSBOY",
    "SSOBGGSS",
    "OOBGYYGS",
]
GRID_LETTERS = {"B": "blue", "Y": "yellow_tang", "G": "green", "S": "star", "O": "oxygen"}

TUTORIAL = dict(
    kind="match", kinds=["blue", "yellow_tang", "green", "star", ("oxygen", 1.5)], grid=(8, 8, 60),
    preset=[(c, r, GRID_LETTERS[k]) for r, row in enumerate(TUTORIAL_GRID) for c, k in enumerate(row)],
    goals={"oxygen": 6, "blue": 10}, oxygen=(100, 0.6), times=(90, 180), locked_mouse=True,
    help=[(2000, 3.0, "start_oxygen_help", (206, 500)), (2001, 40.0, "", (206, 330))], background=0,
    start=[(3000, (390, 300, 300), [("turtle", (120, 300), None)]),
           (3001, (390, 300, 300), [])],
)

LEVELS = [
    # 1: the first real level, a story to open the game
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", ("oxygen", 0.8)], grid=(8, 8, 60),
         goals={"blue": 12, "star": 12}, oxygen=(100, 0.7), times=(75, 150), story=[1, 2], background=0,
         start=[(3010, (400, 260, 320), [("turtle", (110, 280), None)])],
         help=[(2010, 3.0, "", (206, 330))], pos=(100, 560)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "puffer", ("oxygen", 0.8)],
         grid=(8, 8, 60), goals={"green": 15, "puffer": 15}, oxygen=(100, 0.8), times=(90, 170),
         background=0, pos=(190, 520)),
    # 3: the first pairs level
    dict(kind="pairs", kinds=["blue", "yellow_tang", "green", "star", "puffer", "rak", "oxygen"], grid=(6, 4, 80),
         caps=dict({k: 4 for k in ["blue", "yellow_tang", "green", "star", "puffer", "rak"]}, oxygen=2),
         oxygen=(100, 1.0), times=(60, 120), help=[(2020, 3.0, "")], background=1, pos=(280, 560)),
    # 4: stones come in
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "puffer", ("stone", 0.4), ("oxygen", 0.8)],
         caps={"stone": 6}, grid=(8, 9, 60), goals={"yellow_tang": 18, "star": 18}, oxygen=(100, 0.8),
         times=(100, 190), background=1, pos=(370, 520)),
    # 5: coins from the puffer: a coin-bearing puffer, clicked, turns plain puffers into coins
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "puffer", ("puffer_coins", 0.8),
                              ("oxygen", 0.8)],
         grid=(8, 9, 60), goals={"coin": 6, "green": 18}, oxygen=(100, 0.8), times=(110, 200),
         found=(0, 5000), background=1, pos=(460, 560)),
    # 6: locks; completing it opens the first two opponents
    dict(kind="match", kinds=["blue", ("blue_locked", 0.4), "yellow_tang", "green", "star", "puffer", ("oxygen", 0.8)],
         caps={"blue_locked": 6}, grid=(8, 9, 60), goals={"blue": 20, "puffer": 15}, oxygen=(100, 0.9),
         times=(110, 210), background=1, help=[(2011, 3.0, "")],
         # the bubble at the top, the octopus under it, the sign on the right; the turtle swims in on the
         # left and stays to give the pearl; the closing help opens below them all
         end=[(3020, (330, 110, 320), [("octopus", (400, 250), None),
                                       ("images/backgrounds/sign_old.png", (790, 420), None,
                                        dict(change="images/backgrounds/sign_new.png", after=1))]),
              (3021, (330, 110, 320), [("turtle", (-240, 300), (30, 300), dict(
                  speed=400, particles=[("particles/win_competition.psi", "SOUND_COMPLETE_COLLECT", (140, 420))]))]),
              (3022, (330, 110, 320), [("turtle", (30, 300), None),
                                       ("images/cells/pearl_icon.png", (270, 360), (40, 40),
                                        dict(gift=1, speed=900))])], pos=(550, 520)),
    dict(kind="pairs", kinds=["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow", "oxygen"],
         grid=(6, 5, 80), caps=dict({k: 6 for k in ["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow"]},
                                    oxygen=2),
         oxygen=(100, 1.0), times=(80, 150), background=2, pos=(640, 560)),
    # 8: pearls to bring down
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("oxygen", 0.8)], grid=(8, 9, 60),
         preset=[(1, 0, "pearl"), (4, 0, "pearl"), (6, 0, "pearl")], goals={"pearl": 3, "rak": 15},
         oxygen=(100, 0.9), times=(100, 200), background=2, pos=(730, 520)),
    # 9: urchins clear a block
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("urchin", 0.3), ("oxygen", 0.8)],
         caps={"urchin": 2}, grid=(8, 9, 60), goals={"star": 20, "green": 20}, oxygen=(100, 0.9),
         times=(110, 210), background=2, pos=(820, 560)),
    # 10: the first duel on the map
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("oxygen", 0.8)], grid=(8, 9, 60),
         goals={"blue": 15, "star": 15}, opponent=dict(see=30, four=20, think=2.0, goals={"blue": 15, "star": 15},
                                                        shots=(8, 100)),
         oxygen=(100, 0.8), times=(120, 220), found=(1, 5001), background=2, pos=(920, 500)),
    # 11: bonus fish for runs of five
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "puffer", ("oxygen", 0.8)],
         grid=(8, 9, 60), bonuses=[(5, "any", "goldfish")], goals={"rak": 20, "puffer": 20},
         oxygen=(100, 0.9), times=(120, 230), background=3, pos=(860, 420)),
    dict(kind="pairs", kinds=["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow", "pearl", "oxygen"],
         grid=(6, 5, 80), caps=dict({k: 4 for k in ["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow",
                                                   "pearl"]}, oxygen=2),
         oxygen=(100, 0.9), times=(85, 160), background=3, pos=(760, 390)),
    # 13: holes shape the grid
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("oxygen", 0.8)], grid=(9, 9, 60),
         holes=[(0, 0), (8, 0), (0, 8), (8, 8), (4, 4)], goals={"yellow_tang": 22, "green": 22},
         oxygen=(100, 1.0), times=(130, 240), background=3, pos=(660, 420)),
    # 14: the chain: winning it leads straight into a deeper level
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("stone", 0.3), ("oxygen", 0.8)],
         caps={"stone": 5}, grid=(8, 9, 60), goals={"star": 20, "rak": 20}, oxygen=(100, 1.0),
         times=(120, 230), include="data/configs/level_14_deep.xml", background=3, pos=(560, 390)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "puffer", ("oxygen", 0.8)],
         grid=(9, 9, 60), goals={"blue": 25, "puffer": 25}, oxygen=(100, 1.0), times=(140, 250), found=(2, 5002),
         background=3, pos=(460, 420)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("urchin", 0.3),
                              ("blue_locked", 0.3), ("oxygen", 0.8)],
         caps={"urchin": 2, "blue_locked": 6}, grid=(8, 9, 60), goals={"blue": 20, "green": 25},
         oxygen=(100, 1.0), times=(130, 240), background=4, pos=(360, 390)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", ("oxygen", 0.8)],
         grid=(9, 9, 60), preset=[(2, 0, "pearl"), (6, 0, "pearl")], goals={"pearl": 2, "yellow": 20},
         oxygen=(100, 1.0), times=(140, 260), background=4, pos=(260, 420)),
    # 18: opens opponent 4
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("stone", 0.3),
                              ("star_locked", 0.3), ("oxygen", 0.8)],
         caps={"stone": 5, "star_locked": 6}, grid=(9, 9, 60), goals={"star": 25, "rak": 25},
         oxygen=(100, 1.1), times=(140, 260), background=4, pos=(160, 390)),
    dict(kind="pairs", kinds=["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow", "pearl", "urchin",
                              "oxygen"],
         grid=(6, 6, 70), caps=dict({k: 4 for k in ["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow",
                                                   "pearl", "urchin"]}, oxygen=2),
         oxygen=(100, 0.85), times=(100, 190), background=4, pos=(100, 310)),
    # 20: the second duel
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "puffer", ("oxygen", 0.8)],
         grid=(8, 9, 60), goals={"green": 20, "puffer": 20},
         opponent=dict(see=45, four=30, think=1.8, goals={"green": 20, "puffer": 20}, shots=(8, 100)),
         oxygen=(100, 0.9), times=(130, 240), found=(3, 5003), background=0, pos=(190, 250)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", ("oxygen", 0.8)],
         grid=(9, 9, 60), shots=(5, 100), goals={"yellow_tang": 28, "rak": 28}, oxygen=(100, 1.1),
         times=(150, 270), background=0, pos=(290, 280)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "puffer", ("urchin", 0.3),
                              ("stone", 0.3), ("oxygen", 0.8)],
         caps={"urchin": 2, "stone": 5}, grid=(9, 9, 60), goals={"blue": 28, "star": 28}, oxygen=(100, 1.1),
         times=(150, 280), background=1, pos=(390, 250)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", "puffer", ("oxygen", 0.8)],
         grid=(9, 9, 60), holes=[(4, 0), (4, 1), (4, 7), (4, 8)], bonuses=[(5, "any", "goldfish")],
         goals={"yellow": 25, "puffer": 25}, oxygen=(100, 1.1), times=(150, 280), background=1, pos=(490, 280)),
    # 24: the pairs level with the name-change finale
    dict(kind="pairs", kinds=["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow", "pearl", "urchin",
                              "oxygen"],
         grid=(7, 6, 70), caps=dict({k: 6 for k in ["blue", "yellow_tang", "green", "star", "puffer", "rak", "yellow",
                                                   "pearl", "urchin"]}, oxygen=2),
         oxygen=(100, 0.8), times=(120, 220), name_change=True, background=2, pos=(590, 250)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", ("blue_locked", 0.3),
                              ("oxygen", 0.8)],
         caps={"blue_locked": 6}, grid=(9, 9, 60), preset=[(0, 0, "pearl"), (8, 0, "pearl")],
         goals={"pearl": 2, "green": 28, "rak": 28}, oxygen=(100, 1.2), times=(160, 290), found=(4, 5004),
         background=2, pos=(690, 280)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", "puffer",
                              ("stone", 0.3), ("urchin", 0.3), ("oxygen", 0.8)],
         caps={"stone": 5, "urchin": 2}, grid=(9, 9, 60), goals={"blue": 30, "yellow": 30}, oxygen=(100, 1.2),
         times=(170, 300), background=3, pos=(790, 250)),
    dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", "puffer",
                              ("star_locked", 0.3), ("puffer_coins", 0.3), ("oxygen", 0.8)],
         caps={"star_locked": 6}, grid=(9, 9, 60), bonuses=[(5, "any", "goldfish")],
         goals={"star": 30, "rak": 30, "coin": 5}, oxygen=(100, 1.2), times=(170, 310), background=4,
         end=[(3030, (330, 110, 320), [("turtle", (30, 300), None), ("diver", (1040, 260), (790, 260))]),
              (3031, (330, 110, 320), [])], pos=(890, 210)),
    # 28: the picture puzzle closes the map, with the chests and the credits
    dict(kind="puzzle", deviation=12, times=(90, 180), story_end=[3, 4], found=None, background=4,
         help=[(2030, 3.0, "")], pos=(800, 140)),
]

# The level reached through include_level of level 14.
CHAINED = dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("pearl", 0.2), ("oxygen", 1.2)],
               caps={"pearl": 3}, grid=(8, 8, 60), goals={"pearl": 3, "blue": 15}, oxygen=(100, 0.9),
               times=(90, 180), background=4,
               start=[(3040, (400, 260, 320), [("diver", (120, 280), None)])])

# Competition levels: name -> level. Every one has an opponent.
COMPETITIONS = {
    "1": dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", ("oxygen", 1.0)], grid=(8, 8, 60),
              goals={"blue": 15}, opponent=dict(see=10, four=5, think=2.5, goals={"blue": 15}, shots=(10, 100)),
              oxygen=(100, 0.6), times=(80, 160), background=0,
              start=[(3100, (420, 280, 320), [("jelly", (140, 280), None)])],
              lose_start=[(3101, (420, 280, 320), [("jelly", (140, 280), None)])]),
    "2": dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("oxygen", 1.0)], grid=(8, 8, 60),
              goals={"rak": 15, "star": 10},
              opponent=dict(see=20, four=10, think=2.2, goals={"rak": 15, "star": 10}, shots=(10, 100)),
              oxygen=(100, 0.7), times=(90, 170), background=1,
              start=[(3110, (420, 280, 320), [("crab", (140, 300), None)])]),
    "3": dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", ("stone", 0.3), ("oxygen", 1.0)],
              caps={"stone": 4}, grid=(8, 9, 60), goals={"green": 18, "yellow_tang": 18},
              opponent=dict(see=30, four=20, think=2.0, goals={"green": 18, "yellow_tang": 18}, shots=(9, 100)),
              oxygen=(100, 0.8), times=(100, 190), background=2,
              start=[(3120, (420, 280, 320), [("turtle", (140, 300), None)])]),
    "4": dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "puffer", ("oxygen", 1.0)],
              grid=(8, 9, 60), goals={"puffer": 20, "blue": 20},
              opponent=dict(see=40, four=30, think=1.8, goals={"puffer": 20, "blue": 20}, shots=(9, 100)),
              oxygen=(100, 0.8), times=(110, 200), background=3,
              start=[(3130, (420, 280, 320), [("octopus", (140, 280), None)])]),
    "5": dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", ("oxygen", 1.0)],
              grid=(8, 9, 60), goals={"yellow": 20, "star": 20},
              opponent=dict(see=50, four=40, think=1.6, goals={"oxygen": 1}, shots=(8, 100)),
              oxygen=(100, 0.9), times=(110, 210), background=4,
              start=[(3140, (420, 280, 320), [("diver", (140, 300), None)])]),
    "6": dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "puffer", ("urchin", 0.3),
                                   ("oxygen", 1.0)],
              caps={"urchin": 2}, grid=(9, 9, 60), goals={"rak": 22, "green": 22},
              opponent=dict(see=60, four=50, think=1.5, goals={"rak": 22, "green": 22}, shots=(8, 100)),
              oxygen=(100, 0.9), times=(120, 220), background=0,
              start=[(3150, (420, 280, 320), [("eel", (140, 300), None)])]),
    "7": dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", "puffer",
                                   ("oxygen", 1.0)],
              grid=(9, 9, 60), goals={"blue": 25, "puffer": 25},
              opponent=dict(see=70, four=60, think=1.3, goals={"blue": 25, "puffer": 25}, shots=(7, 100)),
              oxygen=(100, 1.0), times=(130, 240), background=1,
              start=[(3160, (420, 280, 320), [("manta", (140, 280), None)])]),
    "shark": dict(kind="match", kinds=["blue", "yellow_tang", "green", "star", "rak", "yellow", "puffer",
                                       ("stone", 0.3), ("oxygen", 1.0)],
                  caps={"stone": 4}, grid=(9, 9, 60), goals={"star": 30, "yellow": 30},
                  opponent=dict(see=85, four=75, think=1.1, goals={"star": 30, "yellow": 30}, shots=(6, 100)),
                  oxygen=(100, 1.0), times=(140, 260), background=2,
                  start=[(3170, (420, 280, 320), [("shark", (100, 260), None)])],
                  end=[(3171, (420, 280, 320), [("shark", (100, 260), (-300, 260))])]),
}

# Cell help bubbles shown the first time a kind comes onto the grid.
CELL_HELP = [("stone", 2100), ("coin", 2101), ("pearl", 2102), ("urchin", 2103), ("goldfish", 2104)]
