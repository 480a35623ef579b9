#include "Tools/Soak/Player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/JsonText.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Drawing/DrawListBuilder.h"
#include "Engine/Input/EventSystem.h"
#include "Engine/Input/HitTest.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/TargetLookup.h"
#include "Engine/UI/Controls.h"

namespace soak {

namespace {

// How tempting each kind of move is, out of their sum. A trick is far likelier while its
// goal has not been reached yet.
constexpr int kTapWeight = 40, kByObjectWeight = 12, kDragWeight = 6, kButtonWeight = 12,
              kStrayWeight = 8, kTwoFingersWeight = 4, kPauseWeight = 6, kBackgroundWeight = 1,
              kRestartWeight = 1;
// While there is something left to find, the child goes for it: tricks are likely and it
// keeps at them. Once it knows the toy, it is restless: a trick now and then, often
// interrupted by something else.
constexpr int kTrickWeightExploring = 1000, kTrickWeightKnown = 3;
// A goal not yet reached is worth as much as that many controls.
constexpr int kGoalWorth = 4;
constexpr float kDistractedExploring = 0.02f, kDistractedKnown = 0.25f;
constexpr float kGivesUpExploring = 0.01f, kGivesUpKnown = 0.03f;
// Taps aim inside the middle of a thing; a few tries find a point no other thing covers.
constexpr float kAimMargin = 0.15f;
constexpr int kAimTries = 6;
// The last check: presses a second apart until the device button answers.
constexpr int kLastPressTries = 30;

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// A quad's point at (u, v): u along the top edge, v down the left edge.
eng::Vec2 PointIn(const eng::Vec2 c[4], float u, float v) {
  const eng::Vec2 top{c[0].x + (c[1].x - c[0].x) * u, c[0].y + (c[1].y - c[0].y) * u};
  const eng::Vec2 bottom{c[3].x + (c[2].x - c[3].x) * u, c[3].y + (c[2].y - c[3].y) * u};
  return {top.x + (bottom.x - top.x) * v, top.y + (bottom.y - top.y) * v};
}

const char* MoveName(int move) {
  static const char* const names[] = {"tap",         "by object",   "drag",  "device button",
                                      "stray touch", "two fingers", "pause", "trick",
                                      "background",  "restart"};
  return names[move];
}

}  // namespace

Player::Player(eng::AppSession& session, RunWatch& watch, const SceneMap& map,
               std::vector<std::string> required, uint64_t seed)
    : session_(session),
      watch_(watch),
      map_(map),
      required_(std::move(required)),
      dice_(seed),
      runner_(session) {
  Follow();
}

eng::Scene& Player::scene() { return *session_.scene(); }

void Player::Follow() {
  eng::Scene* now = session_.scene();
  if (now == followed_) return;
  followed_ = now;
  if (now) watch_.Attach(*now);
}

bool Player::Line(const std::string& line) {
  for (const char c : line) digest_ = (digest_ ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  digest_ = (digest_ ^ '\n') * 1099511628211ull;
  if (commands_) *commands_ << line << '\n';
  std::string why;
  const bool ok = runner_.RunLine(line, &why);
  Follow();
  if (!ok && error_.empty()) error_ = line + ": " + why;
  return ok;
}

bool Player::Frames(int64_t n) { return n <= 0 || Line("frames " + std::to_string(n)); }

bool Player::PauseSeconds(double a, double b) {
  const double seconds = a + (b - a) * dice_.Value();
  return Frames(std::llround(seconds * session_.options().fps));
}

std::string Player::Quoted(const std::string& path) const {
  return path.find_first_of(" \t\"") == std::string::npos ? path : "\"" + path + "\"";
}

bool Player::GoalMet(Goal goal) const {
  const Milestones& m = watch_.milestones();
  switch (goal) {
    case Goal::Transformation: return m.transformations > 0;
    case Goal::WallChoice: return m.wallChoices > 0;
    case Goal::Video: return m.videos > 0;
    case Goal::None: return true;
  }
  return true;
}

bool Player::Exploring() const {
  for (const Trick& t : map_.tricks)
    if (!Done(t)) return true;
  return false;
}

bool Player::Done(const Trick& trick) const { return Unfound(trick) == 0; }

int Player::Unfound(const Trick& trick) const {
  int unfound = GoalMet(trick.goal) ? 0 : kGoalWorth;
  for (const TrickStep& step : trick.steps) {
    if (step.path.empty()) continue;
    // The path itself, or what lies under it.
    for (const std::string& control : required_)
      if ((control == step.path || control.rfind(step.path + "/", 0) == 0) &&
          !watch_.reached().count(control))
        ++unfound;
  }
  return unfound;
}

bool Player::Act() {
  Follow();
  if (!session_.scene()) {
    error_ = "no scene is running";
    return false;
  }
  ++actions_;
  const bool ok = trick_ ? PlayTrickStep() : Play(PickMove());
  // A restless child: the next thing comes soon, at once while it is after something new.
  return ok && Frames(dice_.Range(0, Exploring() ? 3 : 11));
}

Player::Move Player::PickMove() {
  const int trickWeight = map_.tricks.empty() ? 0
                          : Exploring()       ? kTrickWeightExploring
                                              : kTrickWeightKnown;
  const int weights[] = {kTapWeight,        kByObjectWeight,   kDragWeight,  kButtonWeight,
                         kStrayWeight,      kTwoFingersWeight, kPauseWeight, trickWeight,
                         kBackgroundWeight, kRestartWeight};
  int total = 0;
  for (const int w : weights) total += w;
  int pick = dice_.Range(0, total);
  for (int i = 0; i < static_cast<int>(std::size(weights)); ++i) {
    if (pick < weights[i]) return static_cast<Move>(i);
    pick -= weights[i];
  }
  return Move::Pause;
}

bool Player::Play(Move move) {
  ++moves_[MoveName(static_cast<int>(move))];
  switch (move) {
    case Move::Tap: return TapSomething();
    case Move::ByObject: {
      ShownControls(scene(), shown_);
      const SceneControl* target = Tempting(shown_);
      return target ? ByObject(*target) : PauseSeconds(0.1, 0.5);
    }
    case Move::Drag: return Drag();
    case Move::DeviceButton: {
      const float r = dice_.Value();
      // Mostly short presses; a long press puts the armor off or the device away.
      const double seconds = r < 0.6f    ? 0
                             : r < 0.75f ? dice_.Range(0.1f, 0.45f)
                                         : dice_.Range(0.55f, 2.5f);
      return DeviceButton(seconds, dice_.Value() < 0.15f);
    }
    case Move::StrayTouch: return StrayTouch();
    case Move::TwoFingers: return TwoFingers();
    case Move::Pause: {
      const float r = dice_.Value();
      return r < 0.8f    ? PauseSeconds(0.1, 1.5)
             : r < 0.95f ? PauseSeconds(1.5, 5)
                         : PauseSeconds(5, 20);
    }
    case Move::Trick: return StartTrick();
    case Move::Background: return Background();
    case Move::Restart: return Restart();
  }
  return true;
}

// --- aiming

const SceneControl* Player::Tempting(const std::vector<SceneControl>& among) {
  if (among.empty()) return nullptr;
  // Weight 1 / (1 + n)^2 for a thing input reached n times: new things first, old ones
  // still now and then; while the child is after something new, nothing it knows.
  const bool curious = Exploring();
  std::vector<double> weights;
  weights.reserve(among.size());
  double total = 0, unknown = 0;
  for (const SceneControl& c : among) {
    auto it = watch_.reached().find(c.object->Path());
    const double n = it == watch_.reached().end() ? 0 : static_cast<double>(it->second);
    weights.push_back(1 / ((1 + n) * (1 + n)));
    total += weights.back();
    if (n == 0) unknown += 1;
  }
  if (curious && unknown > 0) {
    for (double& w : weights) w = w == 1 ? 1 : 0;
    total = unknown;
  }
  double pick = total * dice_.Value();
  for (size_t i = 0; i < among.size(); ++i) {
    if (pick < weights[i]) return &among[i];
    pick -= weights[i];
  }
  return &among.back();
}

Player::Aim Player::AimAt(const SceneControl& target) {
  Aim aim;
  eng::Vec2 corners[4];
  if (!ScreenQuadOf(scene(), target, corners)) return aim;
  eng::BuildDrawList(scene(), list_);
  const eng::ScreenInfo screen = scene().screen();
  for (int i = 0; i < kAimTries; ++i) {
    // One throw after the other: the order of a call's arguments is the compiler's choice.
    const float u = dice_.Range(kAimMargin, 1 - kAimMargin);
    const float v = dice_.Range(kAimMargin, 1 - kAimMargin);
    const eng::Vec2 p = PointIn(corners, u, v);
    if (!(p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(screen.width) &&
          p.y < static_cast<float>(screen.height)))
      continue;
    const eng::PointerHit hit = eng::HitTestAt(scene(), list_, p);
    if (hit.object && ControlObjectFor(hit.object, hit.isUi) == target.object) {
      aim = {true, p.x, p.y};
      return aim;
    }
  }
  return aim;
}

eng::GameObject* Player::Find(const std::string& path) {
  // Not there is no failure: the child finds what the scene shows now.
  std::string absent;
  return eng::FindTarget(scene(), path, &absent);
}

bool Player::ShownControl(const std::string& path, SceneControl& out) {
  eng::GameObject* object = Find(path);
  return object && object->activeInHierarchy() && AsControl(*object, out);
}

// --- moves

bool Player::TapSomething() {
  ShownControls(scene(), shown_);
  const SceneControl* target = Tempting(shown_);
  return target ? Tap(*target) : StrayTouch();
}

bool Player::Tap(const SceneControl& target) {
  const Aim aim = AimAt(target);
  // No point of it is in reach: a tap by the object, which flips a toggle as a tap would.
  if (!aim.found)
    return target.kind == ControlKind::Toggle ? Line("click " + Quoted(target.object->Path()))
                                              : ByObject(target);
  // Mostly quick taps; now and then a finger that stays (a long press on the device), less
  // often while the child is after something new.
  const int hold =
      dice_.Value() < (Exploring() ? 0.95f : 0.8f) ? dice_.Range(0, 6) : dice_.Range(10, 60);
  watch_.SetAimedAtPoint(true);
  const bool ok =
      Line("touch " + Number(aim.x) + " " + Number(aim.y)) && Frames(hold) && Line("lift");
  watch_.SetAimedAtPoint(false);
  return ok;
}

bool Player::ByObject(const SceneControl& target) {
  const std::string path = Quoted(target.object->Path());
  switch (target.kind) {
    case ControlKind::Button:
    case ControlKind::Collider: return Line("click " + path);
    case ControlKind::Toggle:
      return Line("toggle " + path + (dice_.Value() < 0.5f ? " on" : " off"));
    case ControlKind::Slider: {
      const auto* slider = target.object->GetComponent<eng::Slider>();
      const float lo = slider ? slider->minValue() : 0, hi = slider ? slider->maxValue() : 1;
      const float r = dice_.Value(), span = hi - lo;
      // Either end now and then, and past them: the slider keeps its value in range.
      const float value = r < 0.1f ? lo : r < 0.2f ? hi : dice_.Range(lo - span / 4, hi + span / 4);
      return Line("slide " + path + " " + Number(value));
    }
  }
  return true;
}

bool Player::Drag() {
  ShownControls(scene(), shown_);
  std::vector<SceneControl> sliders;
  for (const SceneControl& c : shown_)
    if (c.kind == ControlKind::Slider) sliders.push_back(c);
  const SceneControl* target =
      !sliders.empty() && dice_.Value() < 0.5f ? Tempting(sliders) : Tempting(shown_);
  if (!target) return StrayTouch();
  const Aim aim = AimAt(*target);
  if (!aim.found) return ByObject(*target);
  const eng::ScreenInfo screen = scene().screen();
  const float step = static_cast<float>(screen.width) * 0.05f;
  float x = aim.x, y = aim.y;
  watch_.SetAimedAtPoint(true);
  bool ok = Line("touch " + Number(x) + " " + Number(y));
  for (int moves = dice_.Range(3, 21); ok && moves > 0; --moves) {
    x += dice_.Range(-step, step);
    y += dice_.Range(-step / 3, step / 3);
    ok = Line("move " + Number(x) + " " + Number(y));
  }
  ok = ok && Line("lift");
  watch_.SetAimedAtPoint(false);
  return ok;
}

bool Player::DeviceButton(double seconds, bool secondFinger) {
  eng::GameObject* button = Find(map_.deviceButton);
  if (!button) return PauseSeconds(0.1, 0.5);
  const int64_t frames = std::max<int64_t>(1, std::llround(seconds * session_.options().fps));
  bool ok = Line("press " + Quoted(map_.deviceButton));
  if (ok && secondFinger) {
    // Another finger lands somewhere while the button is held: it must not steal the press.
    const eng::ScreenInfo screen = scene().screen();
    const float x = dice_.Range(0.f, static_cast<float>(screen.width));
    const float y = dice_.Range(0.f, static_cast<float>(screen.height));
    ok = Line("touch " + Number(x) + " " + Number(y) + " 1") && Line("lift 1");
  }
  return ok && Frames(frames - 1) && Line("release");
}

bool Player::StrayTouch() {
  const eng::ScreenInfo screen = scene().screen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  // Anywhere, the edges and a little past them included.
  const float x = dice_.Range(-0.05f * w, 1.05f * w), y = dice_.Range(-0.05f * h, 1.05f * h);
  watch_.SetAimedAtPoint(true);
  const bool ok =
      Line("touch " + Number(x) + " " + Number(y)) && Frames(dice_.Range(0, 31)) && Line("lift");
  watch_.SetAimedAtPoint(false);
  return ok;
}

bool Player::TwoFingers() {
  ShownControls(scene(), shown_);
  const SceneControl* target = Tempting(shown_);
  const Aim aim = target ? AimAt(*target) : Aim{};
  const eng::ScreenInfo screen = scene().screen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const float x = aim.found ? aim.x : dice_.Range(0.f, w),
              y = aim.found ? aim.y : dice_.Range(0.f, h);
  const float x2 = dice_.Range(0.f, w), y2 = dice_.Range(0.f, h);
  const std::string finger = " " + std::to_string(dice_.Range(1, 4));
  const float r = dice_.Value();
  watch_.SetAimedAtPoint(true);
  bool ok = Line("touch " + Number(x) + " " + Number(y)) && Frames(dice_.Range(0, 10));
  ok = ok && Line("touch " + Number(x2) + " " + Number(y2) + finger) && Frames(dice_.Range(0, 10));
  // The second finger lifts first, or after the first, or (a finger that slid off the
  // glass) never.
  if (ok && r < 0.5f) ok = Line("lift" + finger);
  ok = ok && Line("lift");
  if (ok && r >= 0.5f && r < 0.9f) ok = Line("lift" + finger);
  watch_.SetAimedAtPoint(false);
  return ok;
}

bool Player::Background() {
  return Line("background on") && Frames(dice_.Range(1, 241)) && Line("background off");
}

bool Player::Restart() {
  ++restarts_;
  earlierFrames_ += scene().clock().frame();
  // The new scene may well live where the old one did: listen to it whatever its address.
  followed_ = nullptr;
  return Line("restart");
}

int64_t Player::frames() const {
  const eng::Scene* now = session_.scene();
  return earlierFrames_ + (now ? now->clock().frame() : 0);
}

// --- tricks

bool Player::StartTrick() {
  // While exploring, the tricks that lead to the most that is new.
  const bool exploring = Exploring();
  std::vector<int> weights;
  int total = 0;
  for (const Trick& t : map_.tricks) {
    weights.push_back(exploring ? Unfound(t) : 1);
    total += weights.back();
  }
  int pick = dice_.Range(0, total);
  for (size_t i = 0; i < weights.size(); ++i) {
    if (pick < weights[i]) {
      trick_ = &map_.tricks[i];
      break;
    }
    pick -= weights[i];
  }
  trickStep_ = 0;
  ++moves_["trick: " + trick_->name];
  return PlayTrickStep();
}

bool Player::PlayTrickStep() {
  if (!trick_ || trickStep_ >= trick_->steps.size()) {
    trick_ = nullptr;
    return true;
  }
  const bool exploring = Exploring();
  const float givesUp = exploring ? kGivesUpExploring : kGivesUpKnown;
  const float distracted = exploring ? kDistractedExploring : kDistractedKnown;
  const float r = dice_.Value();
  if (r < givesUp) {
    trick_ = nullptr;
    return true;
  }
  if (r < givesUp + distracted) {
    // Anything but another trick or a restart in the middle of this one; while exploring,
    // nothing as drastic as the device button.
    const Move noise[] = {Move::Tap, Move::StrayTouch, Move::Pause, Move::ByObject,
                          Move::DeviceButton};
    const int kinds = static_cast<int>(std::size(noise)) - (exploring ? 2 : 0);
    return Play(noise[dice_.Range(0, kinds)]);
  }
  const TrickStep& step = trick_->steps[trickStep_++];
  if (trickStep_ >= trick_->steps.size()) trick_ = nullptr;
  return RunStep(step);
}

bool Player::RunStep(const TrickStep& step) {
  if (step.maybe && dice_.Value() >= step.chance) return true;
  SceneControl target;
  switch (step.kind) {
    case TrickStep::Kind::Tap: return !ShownControl(step.path, target) || Tap(target);
    case TrickStep::Kind::Button: return DeviceButton(step.from, false);
    case TrickStep::Kind::Wait: return PauseSeconds(step.from, step.to);
    case TrickStep::Kind::Toggle:
      return !ShownControl(step.path, target) ||
             Line("toggle " + Quoted(step.path) + (step.on ? " on" : " off"));
    case TrickStep::Kind::TapSome:
      return TapSome(step.path, dice_.Range(step.fewest, step.most + 1), step.from, step.to);
  }
  return true;
}

bool Player::TapSome(const std::string& root, int n, double a, double b) {
  std::vector<eng::GameObject*> tapped;
  for (int i = 0; i < n; ++i) {
    const eng::GameObject* under = Find(root);
    if (!under || !under->activeInHierarchy()) return true;
    ShownControls(scene(), shown_);
    std::vector<SceneControl> among;
    bool unknown = false;
    for (const SceneControl& c : shown_) {
      bool inside = false;
      for (const eng::GameObject* o = c.object; o && !inside; o = o->parent()) inside = o == under;
      if (!inside || std::find(tapped.begin(), tapped.end(), c.object) != tapped.end()) continue;
      among.push_back(c);
      unknown = unknown || !watch_.reached().count(c.object->Path());
    }
    // After something new, the child stops once nothing here is.
    if (!unknown && Exploring()) return true;
    const SceneControl* tempting = Tempting(among);
    if (!tempting) return true;
    const SceneControl target = *tempting;
    tapped.push_back(target.object);
    if (!Tap(target) || !PauseSeconds(a, b)) return false;
  }
  return true;
}

// --- the last check

bool Player::AnswersAPress(int* tries, std::string* why) {
  Follow();
  if (!session_.scene()) {
    *why = "no scene is running";
    return false;
  }
  if (scene().System<eng::EventSystem>().pointerHeld() && !Line("release")) return false;
  if (!Line("background off")) return false;
  const int64_t before = watch_.milestones().buttonAnswers;
  for (int attempt = 1; attempt <= kLastPressTries; ++attempt) {
    for (const std::string& path : map_.beforeLastPress) {
      SceneControl control;
      if (ShownControl(path, control) && !Line("click " + Quoted(path))) return false;
    }
    if (!Line("wait 1")) return false;
    const eng::GameObject* button = Find(map_.deviceButton);
    if (!button || !button->activeInHierarchy()) continue;
    if (!Line("press " + Quoted(map_.deviceButton)) || !Frames(2) || !Line("release") || !Frames(2))
      return false;
    if (watch_.milestones().buttonAnswers > before) {
      *tries = attempt;
      return true;
    }
  }
  *tries = kLastPressTries;
  std::string state;
  for (const std::string& path : map_.stateObjects) {
    const eng::GameObject* object = Find(path);
    if (!object) continue;
    for (const auto& c : object->components()) {
      const eng::TypeInfo* type = c->IsAlive() ? c->typeInfo() : nullptr;
      if (!type) continue;
      for (const eng::FieldInfo& f : type->fields) {
        const nlohmann::json value = f.probe(*c);
        if (value.is_boolean() || value.is_string())
          state += " " + type->name + "." + f.name + "=" + eng::JsonText(value);
      }
    }
  }
  const eng::GameObject* button = Find(map_.deviceButton);
  *why = "the device button did not answer a press in " + std::to_string(kLastPressTries) +
         " tries (" + map_.deviceButton +
         (button && button->activeInHierarchy() ? " shown" : " not shown") +
         (state.empty() ? "" : ";" + state) + ")";
  return false;
}

}  // namespace soak
