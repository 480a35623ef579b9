#include "ContentGen/Sprites.h"

#include <algorithm>
#include <cmath>

#include "ContentGen/Random.h"

namespace contentgen {

namespace {

constexpr Rgba kMagenta{1, 0, 1, 1};

// A colour or a gradient; gradients default to the shape's own box (top to bottom, or centre
// outwards).
Paint ReadPaint(Params& p, std::string_view key, const DrawContext& c, const Box& box,
                const Paint& fallback);

Vec2 ReadPoint(Params& p, std::string_view key, Vec2 fallback) {
  std::optional<std::vector<double>> v = p.Nums(key, 2);
  if (!v) return fallback;
  return {static_cast<float>((*v)[0]), static_cast<float>((*v)[1])};
}

float ReadNum(Params& p, std::string_view key, double fallback) {
  return static_cast<float>(p.Num(key, fallback));
}

// The fill and outline of a shape step, with its opacity.
void DrawShape(Canvas& canvas, Params& p, const DrawContext& c, const Shape& shape) {
  std::optional<Paint> fill, stroke;
  if (p.Has("fill")) fill = ReadPaint(p, "fill", c, shape.bounds, Paint::Solid(kMagenta));
  if (p.Has("stroke")) stroke = ReadPaint(p, "stroke", c, shape.bounds, Paint::Solid(kMagenta));
  const float width = ReadNum(p, "width", 2);
  if (!fill && !stroke) p.Problem("a shape needs \"fill\" or \"stroke\"");
  canvas.Draw(shape, fill ? &*fill : nullptr, stroke ? &*stroke : nullptr, width,
              ReadNum(p, "opacity", 1));
}

std::vector<Vec2> ReadPoints(Params& p, std::string_view key) {
  std::vector<Vec2> points;
  const json* list = p.Raw(key);
  bool good = list && list->is_array();
  if (good) {
    for (const json& e : *list) {
      if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_number()) {
        good = false;
        break;
      }
      points.push_back({e[0].get<float>(), e[1].get<float>()});
    }
  }
  if (!good) p.Problem(Cat({"\"", key, "\" must be a list of [x, y] points"}));
  return points;
}

void Scatter(Canvas& canvas, Params& p, const DrawContext& c) {
  Random rng(p.Seed("seed", 1));
  const int count = p.Int("count", 20);
  const std::vector<double> area = p.Nums("area", 4).value_or(
      std::vector<double>{0, 0, double(canvas.Width()), double(canvas.Height())});
  const std::vector<double> radius = p.Nums("radius", 2).value_or(std::vector<double>{1, 2});
  const std::string shape = p.Str("shape", "circle");
  if (shape != "circle" && shape != "star") p.Problem("\"shape\" must be \"circle\" or \"star\"");
  const Paint fill = ReadPaint(p, "fill", c, {0, 0, 0, 0}, Paint::Solid({1, 1, 1, 1}));
  const float opacity = ReadNum(p, "opacity", 1);
  for (int i = 0; i < count; ++i) {
    const Vec2 at{static_cast<float>(area[0] + rng.Unit() * area[2]),
                  static_cast<float>(area[1] + rng.Unit() * area[3])};
    const float r = static_cast<float>(rng.Range(radius[0], radius[1]));
    const float twinkle = static_cast<float>(rng.Range(0.4, 1.0));
    const Shape s = shape == "star" ? Polygon(StarPoints(at, r, r * 0.4f, 4, 0)) : Circle(at, r);
    canvas.Draw(s, &fill, nullptr, 0, opacity * twinkle);
  }
}

// A standing hero in a suit: helmet with two large lens eyes, chest plate and emblem, belt
// with the device, optional cape, shoulder armor and horns. All sizes follow the height.
void Figure(Canvas& canvas, Params& p, const DrawContext& c) {
  const Vec2 top = ReadPoint(p, "at", {0, 0});
  const float h = ReadNum(p, "height", canvas.Height());
  // The figure spans 105 units: horns from -5, feet to 100 (the plan below uses 0 … 100).
  const float u = h / 105, cx = top.x, y0 = top.y + 5 * u;
  const Rgba body = ReadColor(p, "body", c, {0.8f, 0.1f, 0.1f, 1});
  const Rgba trim = ReadColor(p, "trim", c, {0.75f, 0.78f, 0.82f, 1});
  const Rgba visor = ReadColor(p, "visor", c, {0.2f, 0.6f, 1, 1});
  const Rgba line = ReadColor(p, "outline", c, {0.06f, 0.06f, 0.1f, 1});
  const bool armor = p.Flag("armor", false);
  const int horns = p.Int("horns", 2);
  const std::string emblem = p.Str("emblem", "star");
  const bool hasCape = p.Has("cape");
  const Rgba cape = hasCape ? ReadColor(p, "cape", c, kMagenta) : Rgba{};

  const Paint outline = Paint::Solid(line);
  const float ow = 1.6f * u;
  auto suit = [&](const Shape& s) {
    return Paint::Linear({cx, s.bounds.top}, {cx, s.bounds.bottom}, Mix(body, {1, 1, 1, 1}, 0.25f),
                         Scaled(body, 0.6f));
  };
  auto draw = [&](const Shape& s, const Paint& fill) { canvas.Draw(s, &fill, &outline, ow); };

  if (hasCape) {
    const Shape s = Polygon({{cx - 13 * u, y0 + 24 * u},
                             {cx + 13 * u, y0 + 24 * u},
                             {cx + 26 * u, y0 + 95 * u},
                             {cx, y0 + 90 * u},
                             {cx - 26 * u, y0 + 95 * u}});
    draw(s, Paint::Linear({cx, y0 + 24 * u}, {cx, y0 + 95 * u}, cape, Scaled(cape, 0.5f)));
  }
  for (int side : {-1, 1}) {
    const Shape leg =
        Capsule({cx + side * 7 * u, y0 + 58 * u}, {cx + side * 9 * u, y0 + 90 * u}, 5 * u);
    draw(leg, suit(leg));
    draw(Capsule({cx + side * 9 * u, y0 + 86 * u}, {cx + side * 10 * u, y0 + 94 * u}, 5.5f * u),
         Paint::Solid(trim));
    const Shape arm =
        Capsule({cx + side * 16 * u, y0 + 26 * u}, {cx + side * 22 * u, y0 + 52 * u}, 4.5f * u);
    draw(arm, suit(arm));
    draw(Circle({cx + side * 22.5f * u, y0 + 54 * u}, 4.5f * u), Paint::Solid(trim));
  }
  const Shape torso = RoundRect(cx - 15 * u, y0 + 21 * u, 30 * u, 39 * u, 7 * u);
  draw(torso, suit(torso));
  draw(Polygon({{cx - 12 * u, y0 + 23 * u},
                {cx + 12 * u, y0 + 23 * u},
                {cx + 8 * u, y0 + 40 * u},
                {cx, y0 + 45 * u},
                {cx - 8 * u, y0 + 40 * u}}),
       Paint::Linear({cx, y0 + 23 * u}, {cx, y0 + 45 * u}, trim, Scaled(trim, 0.7f)));
  if (armor) {
    for (int side : {-1, 1}) {
      draw(Circle({cx + side * 17 * u, y0 + 25 * u}, 7.5f * u),
           Paint::Radial({cx + side * 15 * u, y0 + 22 * u}, 9 * u, Mix(trim, {1, 1, 1, 1}, 0.5f),
                         trim));
    }
  }
  const Paint glow = Paint::Solid(visor);
  const Vec2 chest{cx, y0 + 33 * u};
  if (emblem == "star") {
    draw(Polygon(StarPoints(chest, 6 * u, 2.6f * u, 5, 0)), glow);
  } else if (emblem == "bolt") {
    draw(Polygon({{chest.x + 2 * u, chest.y - 7 * u},
                  {chest.x - 4 * u, chest.y + 1 * u},
                  {chest.x, chest.y + 1 * u},
                  {chest.x - 2 * u, chest.y + 7 * u},
                  {chest.x + 4 * u, chest.y - 1 * u},
                  {chest.x, chest.y - 1 * u}}),
         glow);
  } else if (emblem == "ring") {
    canvas.Draw(Circle(chest, 5 * u), nullptr, &glow, 2.4f * u);
  } else if (emblem == "diamond") {
    draw(Polygon({{chest.x, chest.y - 7 * u},
                  {chest.x + 5 * u, chest.y},
                  {chest.x, chest.y + 7 * u},
                  {chest.x - 5 * u, chest.y}}),
         glow);
  } else if (emblem == "wing") {
    for (int side : {-1, 1}) {
      draw(Polygon({{chest.x, chest.y - 2 * u},
                    {chest.x + side * 9 * u, chest.y - 6 * u},
                    {chest.x + side * 6 * u, chest.y + 4 * u}}),
           glow);
    }
  } else if (emblem != "none") {
    p.Problem("unknown emblem \"" + emblem + "\"");
  }
  draw(RoundRect(cx - 15 * u, y0 + 54 * u, 30 * u, 6 * u, 2 * u), Paint::Solid(trim));
  draw(Circle({cx, y0 + 57 * u}, 5 * u),
       Paint::Radial({cx, y0 + 57 * u}, 5 * u, {1, 1, 1, 1}, visor));

  if (horns > 0) {
    for (int side : {-1, 1}) {
      for (int k = 0; k < std::min(horns, 3); ++k) {
        const float spread = 4.0f + 5.0f * k;
        draw(Polygon({{cx + side * 2 * u, y0 + 6 * u},
                      {cx + side * (spread + 6) * u, y0 - (4 - k * 1.5f) * u},
                      {cx + side * 5 * u, y0 + 9 * u}}),
             Paint::Solid(trim));
      }
    }
  }
  const Shape head = Circle({cx, y0 + 13 * u}, 10.5f * u);
  draw(head, suit(head));
  draw(RoundRect(cx - 4 * u, y0 + 15 * u, 8 * u, 8 * u, 2 * u), Paint::Solid(trim));
  const Paint halo =
      Paint::Radial({cx, y0 + 12 * u}, 11 * u, WithAlpha(visor, 0.35f), WithAlpha(visor, 0));
  canvas.Draw(Circle({cx, y0 + 12 * u}, 11 * u), &halo, nullptr, 0);
  for (int side : {-1, 1}) {
    const Shape eye = Polygon({{cx + side * 1.2f * u, y0 + 9 * u},
                               {cx + side * 9 * u, y0 + 6.5f * u},
                               {cx + side * 8.5f * u, y0 + 14 * u},
                               {cx + side * 2 * u, y0 + 15 * u}});
    draw(eye,
         Paint::Linear({cx, y0 + 6 * u}, {cx, y0 + 15 * u}, Mix(visor, {1, 1, 1, 1}, 0.5f), visor));
  }
}

void TextStep(Canvas& canvas, Params& p, const DrawContext& c) {
  const std::string text = p.Text("text", "");
  const Vec2 center = ReadPoint(p, "center", {canvas.Width() / 2.0f, canvas.Height() / 2.0f});
  const float size = ReadNum(p, "size", 16), maxWidth = ReadNum(p, "maxWidth", 0);
  const Paint fill = ReadPaint(p, "fill", c, {0, 0, 0, 0}, Paint::Solid({1, 1, 1, 1}));
  const float opacity = ReadNum(p, "opacity", 1);
  if (p.Has("shadow")) {
    const Paint shadow = Paint::Solid(ReadColor(p, "shadow", c, {0, 0, 0, 0.6f}));
    const float off = std::max(1.0f, size / 14);
    DrawText(canvas, *c.font, text, {center.x + off, center.y + off}, size, maxWidth, shadow,
             opacity);
  }
  DrawText(canvas, *c.font, text, center, size, maxWidth, fill, opacity);
}

void Step(Canvas& canvas, Params& p, const DrawContext& c) {
  const std::string op = p.Str("op", "");
  if (op == "fill") {
    const Box all{0, 0, float(canvas.Width()), float(canvas.Height())};
    canvas.Fill(ReadPaint(p, "fill", c, all, Paint::Solid(kMagenta)));
  } else if (op == "circle") {
    const Vec2 center = ReadPoint(p, "center", {0, 0});
    DrawShape(canvas, p, c, Circle(center, ReadNum(p, "radius", 10)));
  } else if (op == "ellipse") {
    const Vec2 center = ReadPoint(p, "center", {0, 0});
    const Vec2 radii = ReadPoint(p, "radii", {10, 5});
    DrawShape(canvas, p, c, Ellipse(center, radii.x, radii.y));
  } else if (op == "rect") {
    const Vec2 at = ReadPoint(p, "at", {0, 0});
    const Vec2 size = ReadPoint(p, "size", {float(canvas.Width()), float(canvas.Height())});
    DrawShape(canvas, p, c, RoundRect(at.x, at.y, size.x, size.y, ReadNum(p, "radius", 0)));
  } else if (op == "polygon") {
    DrawShape(canvas, p, c, Polygon(ReadPoints(p, "points")));
  } else if (op == "star") {
    const Vec2 center = ReadPoint(p, "center", {0, 0});
    const float r = ReadNum(p, "radius", 10);
    DrawShape(canvas, p, c,
              Polygon(StarPoints(center, r, ReadNum(p, "inner", r * 0.45), p.Int("points", 5),
                                 ReadNum(p, "rotation", 0))));
  } else if (op == "line") {
    const Vec2 a = ReadPoint(p, "from", {0, 0}), b = ReadPoint(p, "to", {0, 0});
    DrawShape(canvas, p, c, Capsule(a, b, ReadNum(p, "thickness", 2) / 2));
  } else if (op == "arc") {
    const Vec2 center = ReadPoint(p, "center", {0, 0});
    const float r = ReadNum(p, "radius", 10), from = ReadNum(p, "from", 0),
                to = ReadNum(p, "to", 270);
    const float half = ReadNum(p, "thickness", 3) / 2;
    DrawShape(canvas, p, c, Arc(center, r, from, to, half));
    if (p.Flag("arrow", false)) {
      // A head at the end of the arc, pointing along its direction of travel.
      const float a = to * 3.14159265f / 180, k = half * 2.6f;
      const Vec2 tip{center.x + r * std::cos(a), center.y + r * std::sin(a)};
      const Vec2 dir{-std::sin(a), std::cos(a)}, out{std::cos(a), std::sin(a)};
      DrawShape(canvas, p, c,
                Polygon({{tip.x + dir.x * k * 1.2f, tip.y + dir.y * k * 1.2f},
                         {tip.x + out.x * k, tip.y + out.y * k},
                         {tip.x - out.x * k, tip.y - out.y * k}}));
    }
  } else if (op == "text") {
    TextStep(canvas, p, c);
  } else if (op == "scatter") {
    Scatter(canvas, p, c);
  } else if (op == "figure") {
    Figure(canvas, p, c);
  } else {
    p.Problem("unknown drawing step \"" + op + "\"");
  }
  p.CheckAllUsed();
}

}  // namespace

Rgba ReadColor(Params& p, std::string_view key, const DrawContext& c, Rgba fallback) {
  const json* v = p.Raw(key);
  if (!v) return fallback;
  if (v->is_string()) {
    if (std::optional<Rgba> colour = c.palette->Parse(v->get<std::string>())) return *colour;
  }
  p.Problem(Cat({"\"", key, "\": not a colour: ", Dump(*v)}));
  return kMagenta;
}

namespace {

Paint ReadPaint(Params& p, std::string_view key, const DrawContext& c, const Box& box,
                const Paint& fallback) {
  const json* v = p.Raw(key);
  if (!v) return fallback;
  if (!v->is_object()) return Paint::Solid(ReadColor(p, key, c, kMagenta));
  Params g(*v, Cat({p.Where(), ".", key}), p.Problems());
  const Rgba from = ReadColor(g, "from", c, kMagenta), to = ReadColor(g, "to", c, kMagenta);
  const Vec2 mid{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  Paint paint = Paint::Solid(kMagenta);
  if (g.Has("center") || g.Has("radius")) {
    const float reach = std::max(box.right - box.left, box.bottom - box.top) / 2;
    paint = Paint::Radial(ReadPoint(g, "center", mid), ReadNum(g, "radius", reach), from, to);
  } else {
    paint = Paint::Linear(ReadPoint(g, "start", {mid.x, box.top}),
                          ReadPoint(g, "end", {mid.x, box.bottom}), from, to);
  }
  g.CheckAllUsed();
  return paint;
}

void DrawSteps(Canvas& canvas, Params& owner, std::string_view key, const DrawContext& context) {
  const json* steps = owner.Raw(key);
  if (!steps) return;
  if (!steps->is_array()) {
    owner.Problem(Cat({"\"", key, "\" must be a list of drawing steps"}));
    return;
  }
  for (size_t i = 0; i < steps->size(); ++i) {
    Params step((*steps)[i], Cat({owner.Where(), ".", key, "[", std::to_string(i), "]"}),
                owner.Problems());
    Step(canvas, step, context);
  }
}

}  // namespace

SpritePlacement ReadSpritePlacement(Params& recipe) {
  SpritePlacement placement;
  if (std::optional<std::vector<double>> pivot = recipe.Nums("pivot", 2)) {
    if (std::isfinite((*pivot)[0]) && std::isfinite((*pivot)[1])) {
      placement.pivotX = (*pivot)[0];
      placement.pivotY = (*pivot)[1];
    } else {
      recipe.Problem("\"pivot\" must be two finite numbers");
    }
  }
  placement.pixelsPerUnit = recipe.Num("pixelsPerUnit", 100);
  if (!(placement.pixelsPerUnit > 0) || !std::isfinite(placement.pixelsPerUnit)) {
    recipe.Problem("\"pixelsPerUnit\" must be a positive number");
    placement.pixelsPerUnit = 100;
  }
  return placement;
}

Canvas RenderSprite(Params& recipe, const DrawContext& context) {
  std::vector<double> size = recipe.Nums("size", 2).value_or(std::vector<double>{64, 64});
  const int w = static_cast<int>(size[0]), h = static_cast<int>(size[1]);
  if (w < 1 || h < 1 || w > 4096 || h > 4096)
    recipe.Problem("\"size\" must be 1 … 4096 pixels a side");
  Canvas canvas(std::clamp(w, 1, 4096), std::clamp(h, 1, 4096));
  DrawSteps(canvas, recipe, "ops", context);
  recipe.CheckAllUsed();
  return canvas;
}

}  // namespace contentgen
