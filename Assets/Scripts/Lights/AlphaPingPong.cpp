#include "Assets/Scripts/Lights/AlphaPingPong.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/Time.h"
#include "Engine/Core/TypeRegistry.h"

void AlphaPingPong::OnEnable() {
  spriteRenderer = GetComponent<eng::SpriteRenderer>();
  image = GetComponent<eng::Image>();
}

void AlphaPingPong::Update() { UpdateAlpha(useUnscaledTime ? eng::Time::unscaledTime() : eng::Time::time()); }

float AlphaPingPong::AlphaAt(float speed, double time) {
  const double x = static_cast<double>(speed) * time;
  const double r = std::clamp(x - std::floor(x * 0.5) * 2, 0.0, 2.0);
  return static_cast<float>(1 - std::abs(r - 1));
}

void AlphaPingPong::UpdateAlpha(double time) {
  const float alpha = AlphaAt(speed, time);
  if (eng::SpriteRenderer* sprite = spriteRenderer.get()) {
    eng::Color c = sprite->color();
    c.a = alpha;
    sprite->SetColor(c);
  }
  if (eng::Image* ui = image.get()) ui->color.a = alpha;
}

RISEEYE_REGISTER(AlphaPingPong) {
  type.Field("speed", &AlphaPingPong::speed).Field("useUnscaledTime", &AlphaPingPong::useUnscaledTime);
}
