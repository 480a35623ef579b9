#!/usr/bin/env python3
"""Writes the card wall's roster and combination table.

    python3 Tools/data/make_tables.py            # writes Assets/Data/*.json

The JSON files are the source of truth; nothing runs this at build time. It is
kept so the table can be rebuilt with the same structure: the roster below is
hand-written content, while which keys form which combination is found by a
seeded local search that hits the figures of the table's intended structure
(subset pairs, letter case). The output is deterministic for a given SEED.
tests/Data/CombinationTableTest.cpp recomputes every figure from the JSON.
"""
import json
import random
import re
import sys
from pathlib import Path

SEED = 3204
ROOT = Path(__file__).resolve().parents[2]

# Roster: 7 groups of (key, lightColor, eyeColor, flags, words).
# Flags: T = noTrans, S = noTransInSolo, V = haveVideo.
ROSTER = [
    [
        ("kaelo", "gold", "blue", "V", "The rise-eye sees the way."),
        ("marid", "red", "blue", "V", "Stand tall, I have your back."),
        ("marid21", "red", "purple", "V", "A second dawn, a second chance."),
        ("brant", "orange", "yellow", "", "Iron holds where fear breaks."),
        ("sorel", "green", "qing", "S", "The wind keeps my promises."),
        ("quill", "blue", "white", "", "Every line I write comes true."),
        ("orvik", "purple", "purple", "T", "Quiet now. I hear them coming."),
        ("tavren", "yellow", "orange", "", "Faster than a falling star!"),
        ("lisko", "qing", "green", "", ""),
    ],
    [
        ("ardel", "white", "blue", "", "Shine on, even in the dark."),
        ("bexor", "gray", "red", "T", "Heavy steps, steady heart."),
        ("calveth", "blue", "qing", "", "The tide turns for no one."),
        ("dunmar", "dyellow", "yellow", "V", "Gold sand, bright blade."),
        ("eskarn", "red", "gray", "", "I came back for the others."),
        ("fironn", "orange", "red", "S", "Burn bright, burn true!"),
        ("gorvant", "dgray", "green", "", "Stone does not forget."),
        ("hestan", "green", "blue", "", "Roots run deeper than you think."),
        ("ilvar", "purple", "none", "", "Look away and I am gone."),
    ],
    [
        ("jorvane", "blue", "blue", "V", "The sky is my shield."),
        ("kovrel", "yellow", "purple", "", "One spark starts the fire."),
        ("lirrel", "qing", "qing", "", "Sing with me, and we rise."),
        ("morvek", "gray", "orange", "T", "Shadows answer when I call."),
        ("nessik", "red", "yellow", "", "Not today, not ever!"),
        ("nyral", "white", "purple", "S", "Moonlight keeps the watch."),
        ("obrin", "green", "gold", "", "Hold the line together."),
        ("orrath", "gold", "red", "", ""),
    ],
    [
        ("pavrin", "orange", "blue", "", "I chase storms for fun."),
        ("raskel", "blue", "gray", "", "Cold hands, warm heart."),
        ("rilden", "purple", "yellow", "V", "The gate opens for the brave."),
        ("saffrel", "yellow", "green", "", "Bloom where the rain falls."),
        ("tamrel", "red", "qing", "TS", "No sound, no trace."),
        ("tovik", "dgray", "blue", "", "Gears turn, hope returns."),
        ("ulmerth", "green", "orange", "", "The forest walks with me."),
        ("urzen", "qing", "red", "S", "Ice and fire, both obey."),
    ],
    [
        ("varlo", "red", "orange", "", "Keep up if you can!"),
        ("veskin", "gray", "purple", "T", "Every mask hides a story."),
        ("wendric", "blue", "yellow", "", "The north wind knows my name."),
        ("yoskel", "white", "green", "", ""),
        ("zerrath", "purple", "red", "V", "The void blinks first."),
        ("brisko", "orange", "qing", "", "Laugh first, then fight!"),
        ("dorvin", "dyellow", "blue", "", "Sunrise is a promise kept."),
        ("elmarch", "green", "purple", "S", "Old roads lead home."),
    ],
    [
        ("fenrow", "qing", "yellow", "", "Marsh lights guide the lost."),
        ("harvel", "yellow", "red", "", "Strike once, strike right."),
        ("istren", "blue", "purple", "V", "Stars fall where I point."),
        ("jovel", "red", "green", "", "A friend in every fight."),
        ("lathen", "gold", "gray", "T", "I guard the last lantern."),
        ("noskar", "gray", "blue", "", "Steel sings in the cold."),
        ("parvell", "purple", "orange", "", "Dream big, hit harder."),
        ("ruvek", "orange", "purple", "S", "Sparks fly when I land."),
    ],
    [
        ("solmir", "white", "yellow", "", "Clear skies after the storm."),
        ("tirrin", "green", "red", "", "Small wings, big heart."),
        ("cadrel", "red", "purple", "V", "The crown is earned, not given."),
        ("emvik", "blue", "orange", "", "Lightning never asks twice."),
        ("gaspen", "dgray", "purple", "", "Echoes carry the truth."),
        ("holvane", "qing", "blue", "T", "Deep water, steady mind."),
        ("yrsil", "yellow", "qing", "", "Follow the golden thread."),
        ("thurvel", "purple", "gold", "", "The last bell rings for us."),
    ],
]

MAIN = "kaelo"
NAMED = [  # (keys as written, combination key)
    (["brant", "sorel", "marid"], "MaridBrantSorel"),
    (["marid", "marid21", "quill"], "Marid21Quill"),
    (["marid", "quill"], "MaridQuill"),
]
TARGET_SUBSET_PAIRS = 126
TARGET_BOTH_CASES = 29
CASE_ROWS = {"cap": 18, "mixed": 13}  # the rest are all lower case
SKILL_NUMBERS = [1, 2, 6, 9, 11]
WORDS = [
    "Storm", "Flare", "Lance", "Surge", "Nova", "Crest", "Tide", "Blaze", "Veil",
    "Pulse", "Strike", "Wing", "Burst", "Bond", "Gate", "Spark", "Drive", "Break",
    "Arc", "Shift", "Edge", "Fang", "Wave", "Crown", "Forge", "Howl", "Dawn", "Dusk",
    "Comet", "Rune", "Aegis", "Halo", "Echo", "Vortex", "Zenith", "Beacon", "Rally",
]
DIGIT_NAMES = {28: "28Legion", 11: "11Vanguard", 10: "10Banner"}
DIGIT_NAMES_8 = ["8Chorus", "8Circle"]


def cap(key):
    return key[0].upper() + key[1:]


class Row:
    def __init__(self, kind, size, pool, keys=None, has_main=False):
        self.kind = kind          # named, first, second, main, free
        self.size = size
        self.pool = pool          # keys a search move may bring in
        self.keys = keys or []    # lower case, search state
        self.has_main = has_main
        self.partner = None       # index of the other row of a kaelo pair
        self.case = "lower"
        self.capped = set()       # keys written capitalised
        self.combination = None


def plan_rows(groups):
    """The rows and their sizes; pools keep most rows inside one or two groups."""
    everyone = [k for g in groups for k in g]
    rows = [Row("named", len(keys), [], list(keys)) for keys, _ in NAMED]
    # Four kaelo pairs: the row with the main hero, then the same set without him.
    for size in (2, 2, 3, 4):
        first = Row("first", size + 1, None, has_main=True)
        second = Row("second", size, None)
        rows += [first, second]
        first.partner, second.partner = len(rows) - 1, len(rows) - 2
    sizes_main = [2, 2, 3, 3, 7, 11, 28]
    sizes_free = [2] * 45 + [3] * 8 + [4] * 3 + [5] * 2 + [6] + [7] + [8] * 3 + [10]
    rows += [Row("main", s, None, has_main=True) for s in sizes_main]
    rows += [Row("free", s, None) for s in sizes_free]
    for i, row in enumerate(rows):
        if row.kind == "named":
            continue
        need = row.size - (1 if row.has_main else 0)
        if row.kind == "first":
            row.pool = None  # derived from its partner
        elif need > 12:
            row.pool = everyone
        elif need > 7:
            a = i % len(groups)
            row.pool = groups[a] + groups[(a + 1) % len(groups)]
        else:
            row.pool = groups[i % len(groups)] + (groups[(i + 3) % len(groups)] if need > 4 else [])
        if row.pool is not None:
            row.pool = [k for k in row.pool if k != MAIN]
    return rows


def key_set(row):
    return frozenset(row.keys)


def fill(rows, rng):
    for row in rows:
        if row.kind in ("named", "first"):
            continue
        need = row.size - (1 if row.has_main else 0)
        row.keys = ([MAIN] if row.has_main else []) + rng.sample(row.pool, need)
    for row in rows:
        if row.kind == "first":
            row.keys = [MAIN] + rows[row.partner].keys


def count_pairs(sets, among=None):
    n = len(sets)
    total = 0
    for a in range(n):
        for b in range(n):
            if a != b and (among is None or a in among or b in among) and sets[a] < sets[b]:
                total += 1
    return total


def search_structure(rows, rng):
    universe = [k for g in ROSTER for k, *_ in g]
    for attempt in range(200):
        fill(rows, rng)
        sets = [key_set(r) for r in rows]
        if len(set(sets)) == len(sets):
            break
    else:
        sys.exit("no start without equal key sets; change SEED")
    movable = [i for i, r in enumerate(rows) if r.kind not in ("named", "first")]
    uses = {k: 0 for k in universe}
    for s in sets:
        for k in s:
            uses[k] += 1
    pairs = count_pairs(sets)
    missing = sum(1 for k in universe if uses[k] == 0)
    score = abs(pairs - TARGET_SUBSET_PAIRS) + 10 * missing
    for step in range(200000):
        if score == 0:
            return pairs
        i = rng.choice(movable)
        row = rows[i]
        slots = [p for p, k in enumerate(row.keys) if k != MAIN]
        p = rng.choice(slots)
        new = rng.choice(row.pool)
        if new in row.keys:
            continue
        old = row.keys[p]
        touched = {i} | ({row.partner} if row.partner is not None else set())
        moved = len(touched)  # a pair's second row carries its first row along
        before = count_pairs(sets, touched)
        row.keys[p] = new
        if row.partner is not None:
            rows[row.partner].keys = [MAIN] + row.keys
        trial = list(sets)
        for t in touched:
            trial[t] = key_set(rows[t])
        ok = len(set(trial)) == len(trial)
        if ok:
            new_pairs = pairs - before + count_pairs(trial, touched)
            new_missing = missing + (uses[old] == moved) - (uses[new] == 0)
            new_score = abs(new_pairs - TARGET_SUBSET_PAIRS) + 10 * new_missing
            ok = new_score < score or (new_score == score and rng.random() < 0.3) or rng.random() < 0.002
        if ok:
            sets = trial
            uses[old] -= moved
            uses[new] += moved
            pairs, missing, score = new_pairs, new_missing, new_score
        else:
            row.keys[p] = old
            if row.partner is not None:
                rows[row.partner].keys = [MAIN] + row.keys
    sys.exit("structure search did not converge; change SEED")


def both_cases(rows):
    lower, upper = set(), set()
    for row in rows:
        for k in row.keys:
            (upper if k in row.capped else lower).add(k)
    return len(lower & upper)


def assign_case(rows, rng):
    """All-lower, all-capitalised and mixed rows, reaching TARGET_BOTH_CASES.
    The named rows and the kaelo pairs stay in lower case."""
    free = [rows[i] for i, r in enumerate(rows) if r.kind in ("main", "free")]

    def set_case(row, case):
        row.case = case
        if case == "cap":
            row.capped = set(row.keys)
        elif case == "mixed":  # at least one key in each form
            row.capped = set(rng.sample(row.keys, rng.randint(1, len(row.keys) - 1)))
        else:
            row.capped = set()

    rng.shuffle(free)
    kinds = ["cap"] * CASE_ROWS["cap"] + ["mixed"] * CASE_ROWS["mixed"]
    for row, case in zip(free, kinds + ["lower"] * (len(free) - len(kinds))):
        set_case(row, case)
    for step in range(100000):
        got = abs(both_cases(rows) - TARGET_BOTH_CASES)
        if got == 0:
            return
        a, b = rng.sample(free, 2)
        saved = [(r, r.case, set(r.capped)) for r in (a, b)]
        if a.case != b.case:  # swap the case kinds of two rows
            case_a, case_b = b.case, a.case
            set_case(a, case_a)
            set_case(b, case_b)
        elif a.case == "mixed":  # draw the capitalised keys of a mixed row anew
            set_case(a, "mixed")
        if abs(both_cases(rows) - TARGET_BOTH_CASES) > got and rng.random() > 0.05:
            for row, case, capped in saved:
                row.case, row.capped = case, capped
    sys.exit("case search did not converge; change SEED")


def name_rows(rows, rng, roster_keys):
    taken = set()

    def unique(make):
        for _ in range(1000):
            name = make()
            if name not in taken:
                taken.add(name)
                return name
        sys.exit("could not name a row")

    def stem(row, capital):
        """One or two of the row's heroes (not the main hero): "ArdelBexor", "ardelBexor"."""
        others = [k for k in row.keys if k != MAIN]
        picked = rng.sample(others, min(2, len(others)))
        return (cap(picked[0]) if capital else picked[0]) + "".join(cap(k) for k in picked[1:])

    for (_, name), row in zip(NAMED, rows):
        row.combination = name
        taken.add(name)
    # The pairs: two capitalised names, two lower-case names.
    firsts = [r for r in rows if r.kind == "first"]
    for n, row in enumerate(firsts):
        name = unique(lambda: stem(row, n < 2) + rng.choice(WORDS))
        row.combination = rows[row.partner].combination = name
    rest = [r for r in rows if r.combination is None]
    big8 = [r for r in rest if r.size == 8][:2]
    for row in rest:
        if row.size in DIGIT_NAMES:
            row.combination = DIGIT_NAMES[row.size]
    for row, name in zip(big8, DIGIT_NAMES_8):
        row.combination = name
    taken |= {r.combination for r in rest if r.combination}
    rest = [r for r in rest if r.combination is None]
    rng.shuffle(rest)
    skill_rows = [r for r in rest if r.size <= 3][:14]
    for n, row in enumerate(skill_rows):
        number = SKILL_NUMBERS[n % len(SKILL_NUMBERS)]
        row.combination = unique(lambda: stem(row, n % 2 == 0) + "Skill" + str(number))
    rest = [r for r in rest if r.combination is None]
    capital_needed = 43 - sum(1 for r in rows if r.combination and r.combination[0].isupper())
    for n, row in enumerate(rest):
        row.combination = unique(lambda: stem(row, n < capital_needed) + rng.choice(WORDS))
    for row in rows:
        name = row.combination
        assert re.fullmatch(r"[A-Za-z0-9]+", name), name
        if row.kind != "named":
            assert not any(name.lower().endswith(k) for k in roster_keys), name


def order_rows(rows, rng):
    """Insertion order: the named rows first, then a fixed shuffle; each kaelo
    pair keeps its row with the main hero before the row without him."""
    head, tail = rows[:len(NAMED)], rows[len(NAMED):]
    rng.shuffle(tail)
    out = head + tail
    for row in out:
        if row.kind == "first":
            second = rows[row.partner]
            a, b = out.index(row), out.index(second)
            if a > b:
                out[a], out[b] = out[b], out[a]
    return out


def main():
    rng = random.Random(SEED)
    groups = [[k for k, *_ in g] for g in ROSTER]
    roster_keys = [k for g in groups for k in g]
    assert len(roster_keys) == len(set(roster_keys)) == 58
    rows = plan_rows(groups)
    search_structure(rows, rng)
    assign_case(rows, rng)
    name_rows(rows, rng, roster_keys)
    position = {k: n for n, k in enumerate(roster_keys)}
    table = []
    for row in order_rows(rows, rng):
        keys = row.keys if row.kind == "named" else sorted(row.keys, key=position.get)
        if row.kind == "first":  # the main hero leads his pair's first row
            keys = [MAIN] + [k for k in keys if k != MAIN]
        keys = [cap(k) if k in row.capped else k for k in keys]
        table.append({"keys": keys, "combination": row.combination})
    roster = {"groups": [[{
        "key": key, "lightColor": light, "eyeColor": eye, "words": words,
        "noTrans": "T" in flags, "noTransInSolo": "S" in flags, "haveVideo": "V" in flags,
    } for key, light, eye, flags, words in g] for g in ROSTER]}
    data = ROOT / "Assets" / "Data"
    data.mkdir(parents=True, exist_ok=True)
    (data / "roster.json").write_text(dump_roster(roster))
    (data / "combinations.json").write_text(dump_rows(table))


def dump_roster(roster):
    groups = []
    for g in roster["groups"]:
        groups.append("    [\n" + ",\n".join("      " + json.dumps(c) for c in g) + "\n    ]")
    return '{\n  "groups": [\n' + ",\n".join(groups) + "\n  ]\n}\n"


def dump_rows(table):
    return '{\n  "rows": [\n' + ",\n".join("    " + json.dumps(r) for r in table) + "\n  ]\n}\n"


if __name__ == "__main__":
    main()
