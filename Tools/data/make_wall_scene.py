#!/usr/bin/env python3
"""Writes the card wall's part of the default scene.

    python3 Tools/data/make_wall_scene.py     # writes Assets/Scenes/Main/Wall.json

Every card of Assets/Data/roster.json stands on the wall in its group, one row per group,
with the roster's values. The scene file is the source of truth and nothing runs this at
build time; it is kept so that a change to the roster can be carried into the scene the
same way. The output depends only on the roster.
"""
import json
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
ROSTER = ROOT / "Assets/Data/roster.json"
OUT = ROOT / "Assets/Scenes/Main/Wall.json"

WALL = "/World/Wall"
ANI = WALL + "/Ani"

# The wall's rows, in local units of its visible root (placed at y 5, the screen's middle).
CARD_STEP_X = 1.25
ROW_STEP_Y = 1.55
TOP_ROW_Y = 4.65
CARD_SIZE = [0.96, 1.28]  # the card picture: 96 x 128 pixels at 100 pixels per unit

HEADER = """\
// The card wall (written by Tools/data/make_wall_scene.py from Assets/Data/roster.json).
// /World/Wall carries the wall and its own animation; Ani is the visible root with the
// backdrop and the 7 card groups, one row each (on a phone on its side its layout stands
// them in two columns, grown to fill the screen); each card is named by its roster key.
// Clean flashes over the partner figures as they break, and hides itself again. Partners
// is the arranger's container: the partner figures stand there, around PartnerTarget.
"""


def card_node(card, group_path, x):
    path = f"{group_path}/{card['key']}"
    return {
        "name": card["key"],
        "position": [x, 0, 0],
        "components": [
            {"type": "SpriteRenderer", "sprite": f"Image/Card/{card['key']}",
             "sortingLayerName": "Card"},
            {"type": "BoxCollider2D", "size": CARD_SIZE},
            {"type": "PressEvents",
             "onPressBegin": [{"target": path, "class": "Card", "op": "TouchCard"}]},
            {"type": "Animator", "controller": "WallCard"},
            {"type": "Accessible", "name": card["key"].capitalize()},
            {"type": "Card", "cardEffectPre": "prefab:CardEffect", "spriteRenderer": path,
             "lightColor": card["lightColor"], "eyeColor": card["eyeColor"],
             "words": card["words"], "noTrans": card["noTrans"],
             "noTransInSolo": card["noTransInSolo"], "haveVideo": card["haveVideo"]},
        ],
    }


def group_node(index, cards):
    path = f"{ANI}/Group{index + 1}"
    first_x = -CARD_STEP_X * (len(cards) - 1) / 2
    return {
        "name": f"Group{index + 1}",
        "position": [0, round(TOP_ROW_Y - ROW_STEP_Y * index, 4), 0],
        "children": [card_node(c, path, round(first_x + CARD_STEP_X * i, 4))
                     for i, c in enumerate(cards)],
    }


def card_paths(groups):
    return [[f"{ANI}/Group{g + 1}/{c['key']}" for c in cards] for g, cards in enumerate(groups)]


def wall_node(groups):
    paths = card_paths(groups)
    wall = {"type": "Wall", "ani": ANI, "animator": WALL, "canTouch": False,
            "isReady": False, "partnerPos": WALL + "/Partners", "ty": "prefab:Partner",
            "clean": WALL + "/Clean"}
    for g, group in enumerate(paths):
        wall[f"cards{g + 1}"] = group
    wall["cardsAll"] = [p for group in paths for p in group]
    return {
        "name": "Wall",
        "components": [{"type": "Animator", "controller": "Wall"}, wall],
        "children": [
            # On a phone on its side the rows stand in two columns, grown to fill the
            # screen.
            {"name": "Ani", "active": False, "position": [0, 5, 0], "components": [
                {"type": "WallLayout", "rows": [f"{ANI}/Group{g + 1}" for g in range(len(groups))]}],
             "children": [
                # Opaque once faded in, and on the cards' own layer just under them: while
                # the cards are on "Card" it hides the device and the figure behind the
                # wall, and once they go back to "Default" for the partners, it lies behind
                # the device again. Its collider takes the touches that land between cards,
                # so none reaches the hidden device under it. It is wider than any phone
                # on its side sees in the wall's camera pose (48 x 25.6).
                {"name": "Back", "scale": [4, 4, 1], "components": [
                    {"type": "SpriteRenderer", "sprite": "Image/Wall/Back",
                     "sortingLayerName": "Default", "sortingOrder": -100,
                     "color": [1, 1, 1, 0]},
                    {"type": "FollowSortingLayer", "leader": paths[0][0]},
                    {"type": "BoxCollider2D", "size": [12, 6.4]}]},
                *[group_node(g, cards) for g, cards in enumerate(groups)],
            ]},
            {"name": "Clean", "active": False, "position": [0, 1, -0.5], "components": [
                {"type": "SpriteRenderer", "sprite": "Image/Effect/Glow",
                 "sortingLayerName": "Effect"},
                {"type": "Animator", "controller": "Clean"},
                {"type": "DestoryEffect", "waitToDisa": True, "waitTime": 0.8}]},
            {"name": "PartnerTarget", "position": [0, 1, 0]},
            {"name": "Partners", "components": [
                {"type": "SurroundArranger", "target": WALL + "/PartnerTarget",
                 "container": WALL + "/Partners", "itemsPerRow": 4, "maxRows": 3,
                 "spacing": 1.5, "rowSpacing": 0.7}]},
        ],
    }


def dump_component(component, indent):
    """The wall's own component, one field a line: its card lists are long."""
    pad = " " * indent
    fields = [f'{pad}  {json.dumps(k)}: {json.dumps(v, ensure_ascii=False)}'
              for k, v in component.items()]
    return pad + "{\n" + ",\n".join(fields) + "\n" + pad + "}"


def dump(node, indent):
    """One line per card, so that the file reads as the wall does."""
    pad = " " * indent
    name = node.get("name", "")
    if name not in ("Wall", "Ani") and not name.startswith("Group"):
        return pad + json.dumps(node, ensure_ascii=False)
    head = {k: v for k, v in node.items() if k not in ("children", "components")}
    text = pad + json.dumps(head, ensure_ascii=False)[:-1]
    if "components" in node:
        parts = ",\n".join(dump_component(c, indent + 2) for c in node["components"])
        text += ', "components": [\n' + parts + "\n" + pad + "]"
    children = ",\n".join(dump(c, indent + 2) for c in node.get("children", []))
    return text + f', "children": [\n{children}\n{pad}]}}'


def main():
    groups = json.loads(ROSTER.read_text(encoding="utf-8"))["groups"]
    OUT.write_text(HEADER + "[\n" + dump(wall_node(groups), 2) + "\n]\n", encoding="utf-8")


if __name__ == "__main__":
    main()
