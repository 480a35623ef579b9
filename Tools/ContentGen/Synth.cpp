#include "ContentGen/Synth.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ContentGen/Files.h"
#include "ContentGen/Random.h"
#include "ContentGen/Wav.h"

namespace contentgen {

namespace {

constexpr double kTau = 6.283185307179586;

size_t SampleCount(double seconds) {
  return seconds <= 0 ? 0 : static_cast<size_t>(std::lround(seconds * kSampleRate));
}

enum class Wave { Sine, Square, Saw, Triangle };

std::optional<Wave> ParseWave(const std::string& name) {
  if (name == "sine") return Wave::Sine;
  if (name == "square") return Wave::Square;
  if (name == "saw") return Wave::Saw;
  if (name == "triangle") return Wave::Triangle;
  return std::nullopt;
}

Wave WaveParam(Params& p, std::string_view key, Wave fallback) {
  const std::string name = p.Str(key, "");
  if (name.empty()) return fallback;
  std::optional<Wave> wave = ParseWave(name);
  if (!wave) p.Problem(Cat({"\"", key, "\": unknown wave \"", name, "\""}));
  return wave.value_or(fallback);
}

// Band-limited step correction: keeps square and saw waves from aliasing into a hiss.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// One sample of the wave at phase (0 … 1) advancing dt cycles per sample.
double Oscillate(Wave wave, double phase, double dt) {
  switch (wave) {
    case Wave::Sine: return std::sin(kTau * phase);
    case Wave::Saw: return 2 * phase - 1 - PolyBlep(phase, dt);
    case Wave::Square: {
      double v = phase < 0.5 ? 1 : -1;
      v += PolyBlep(phase, dt);
      v -= PolyBlep(std::fmod(phase + 0.5, 1.0), dt);
      return v;
    }
    case Wave::Triangle: return 1 - 4 * std::abs(phase - 0.5);
  }
  return 0;
}

// Linear attack and release, so no sound starts or ends with a click.
void Envelope(std::vector<float>& s, double attack, double release) {
  const size_t a = std::min(s.size(), SampleCount(attack));
  const size_t r = std::min(s.size(), SampleCount(release));
  for (size_t i = 0; i < a; ++i) s[i] *= static_cast<float>(i) / a;
  for (size_t i = 0; i < r; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / r;
}

void AddAt(std::vector<float>& into, const std::vector<float>& part, size_t offset, float gain) {
  if (into.size() < offset + part.size()) into.resize(offset + part.size(), 0.0f);
  for (size_t i = 0; i < part.size(); ++i) into[offset + i] += part[i] * gain;
}

// A frequency given in Hz or as a note name.
double Frequency(Params& p, std::string_view key, double fallback) {
  const json* v = p.Raw(key);
  if (!v) return fallback;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    if (double f = NoteFrequency(v->get<std::string>()); f > 0) return f;
  }
  p.Problem(Cat({"\"", key, "\" must be Hz or a note name like \"A4\""}));
  return fallback;
}

std::vector<float> Oscillator(double seconds, Wave wave, double f0, double f1, bool exponential,
                              double vibRate, double vibDepth, float amp) {
  std::vector<float> s(SampleCount(seconds));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = s.size() > 1 ? static_cast<double>(i) / (s.size() - 1) : 0;
    double f = exponential && f0 > 0 && f1 > 0 ? f0 * std::pow(f1 / f0, t) : f0 + (f1 - f0) * t;
    if (vibDepth != 0) {
      f *= std::pow(2.0, vibDepth / 12 * std::sin(kTau * vibRate * i / kSampleRate));
    }
    const double dt = std::clamp(f / kSampleRate, 0.0, 0.5);
    s[i] = static_cast<float>(Oscillate(wave, phase, dt) * amp);
    phase = std::fmod(phase + dt, 1.0);
  }
  return s;
}

std::vector<float> Tone(Params& p) {
  const double f = Frequency(p, "freq", 440);
  double vibRate = 0, vibDepth = 0;
  if (auto vib = p.Nums("vibrato", 2)) {
    vibRate = (*vib)[0];
    vibDepth = (*vib)[1];
  }
  std::vector<float> s = Oscillator(p.Num("seconds", 0.3), WaveParam(p, "wave", Wave::Sine), f, f,
                                    false, vibRate, vibDepth, 0.6f);
  Envelope(s, p.Num("attack", 0.01), p.Num("release", 0.05));
  return s;
}

std::vector<float> Sweep(Params& p) {
  const std::string curve = p.Str("curve", "exp");
  if (curve != "exp" && curve != "linear") p.Problem("\"curve\" must be \"exp\" or \"linear\"");
  std::vector<float> s =
      Oscillator(p.Num("seconds", 0.5), WaveParam(p, "wave", Wave::Sine), Frequency(p, "from", 220),
                 Frequency(p, "to", 880), curve == "exp", 0, 0, 0.6f);
  Envelope(s, p.Num("attack", 0.01), p.Num("release", 0.08));
  return s;
}

// Bell partials (inharmonic ratios) with an exponential decay per note.
std::vector<float> Bell(double freq, double seconds, double ring) {
  static constexpr double kRatios[] = {1.0, 2.76, 5.40, 8.93};
  static constexpr double kLevels[] = {0.6, 0.25, 0.12, 0.05};
  std::vector<float> s(SampleCount(seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double v = 0;
    for (int k = 0; k < 4; ++k) {
      if (freq * kRatios[k] >= kSampleRate / 2.0) continue;
      v += kLevels[k] * std::exp(-t * (1 + k) / std::max(ring, 0.01)) *
           std::sin(kTau * freq * kRatios[k] * t);
    }
    s[i] = static_cast<float>(v);
  }
  Envelope(s, 0.002, 0.02);
  return s;
}

std::vector<float> Chime(Params& p) {
  std::vector<double> notes;
  if (const json* list = p.Raw("notes"); list && list->is_array()) {
    for (const json& n : *list) {
      double f = n.is_number()   ? n.get<double>()
                 : n.is_string() ? NoteFrequency(n.get<std::string>())
                                 : 0;
      if (f <= 0)
        p.Problem("\"notes\" holds something that is neither Hz nor a note name");
      else
        notes.push_back(f);
    }
  } else {
    p.Problem("\"notes\" must be a list of notes");
  }
  const double step = p.Num("step", 0.1), ring = p.Num("ring", 0.4);
  const double each = p.Num("noteSeconds", ring * 3);
  std::vector<float> out;
  for (size_t i = 0; i < notes.size(); ++i) {
    AddAt(out, Bell(notes[i], each, ring), SampleCount(step * i), 0.8f);
  }
  return out;
}

std::vector<float> NoiseBurst(double seconds, double color, uint64_t seed, double attack,
                              double release) {
  Random rng(seed);
  std::vector<float> s(SampleCount(seconds));
  double low = 0;
  color = std::clamp(color, 0.0, 0.995);
  for (float& v : s) {
    low = low * color + (rng.Unit() * 2 - 1) * (1 - color);
    v = static_cast<float>(low * (1 + color * 3) * 0.5);
  }
  Envelope(s, attack, release);
  return s;
}

std::vector<float> Noise(Params& p) {
  return NoiseBurst(p.Num("seconds", 0.3), p.Num("color", 0.5), p.Seed("seed", 1),
                    p.Num("attack", 0.01), p.Num("release", 0.1));
}

// One note of an instrument voice, added into a track.
void AddNote(std::vector<float>& track, double start, double length, double freq, Wave wave,
             float amp) {
  std::vector<float> s = Oscillator(length, wave, freq, freq, false, 0, 0, amp);
  Envelope(s, 0.008, std::min(0.08, length / 2));
  AddAt(track, s, SampleCount(start), 1.0f);
}

std::optional<std::vector<int>> ScaleSteps(const std::string& name) {
  if (name == "major") return std::vector<int>{0, 2, 4, 5, 7, 9, 11};
  if (name == "minor") return std::vector<int>{0, 2, 3, 5, 7, 8, 10};
  if (name == "dorian") return std::vector<int>{0, 2, 3, 5, 7, 9, 10};
  if (name == "pentatonic") return std::vector<int>{0, 2, 4, 7, 9};
  return std::nullopt;
}

// Background music: a chord progression with pad, bass, a seeded lead line and light drums.
std::vector<float> Music(Params& p) {
  const double seconds = p.Num("seconds", 20), tempo = std::max(p.Num("tempo", 110), 30.0);
  const double root = Frequency(p, "root", NoteFrequency("A3"));
  const std::string scaleName = p.Str("scale", "minor");
  std::optional<std::vector<int>> steps = ScaleSteps(scaleName);
  if (!steps) {
    p.Problem("unknown scale \"" + scaleName + "\"");
    steps = ScaleSteps("minor");
  }
  std::vector<int> progression = {0, 5, 3, 4};
  if (auto prog = p.Nums("progression")) {
    progression.clear();
    for (double d : *prog) progression.push_back(static_cast<int>(d));
    if (progression.empty()) progression.push_back(0);
  }
  const Wave lead = WaveParam(p, "lead", Wave::Triangle), bass = WaveParam(p, "bass", Wave::Square);
  const bool drums = p.Flag("drums", true);
  Random rng(p.Seed("seed", 7));

  const int n = static_cast<int>(steps->size());
  auto degree = [&](int d, int octave) {
    const int o = (d >= 0 ? d / n : (d - n + 1) / n) + octave;
    const int semis = (*steps)[static_cast<size_t>(((d % n) + n) % n)] + 12 * o;
    return root * std::pow(2.0, semis / 12.0);
  };
  const double beat = 60 / tempo, bar = 4 * beat;
  std::vector<float> out(SampleCount(seconds));
  int melody = 2 * n;  // the lead walks the scale one octave up
  for (int b = 0; b * bar < seconds; ++b) {
    const double t0 = b * bar;
    const int chord = progression[static_cast<size_t>(b) % progression.size()];
    for (int k : {0, 2, 4}) AddNote(out, t0, bar, degree(chord + k, 0), Wave::Sine, 0.06f);
    for (int e = 0; e < 8; ++e) {
      const int d = chord + (e % 4 == 2 ? 4 : 0);
      AddNote(out, t0 + e * beat / 2, beat / 2 * 0.9, degree(d, -1), bass, 0.09f);
    }
    for (int q = 0; q < 4; ++q) {
      const int notes = rng.Below(3) == 0 ? 2 : 1;
      for (int k = 0; k < notes; ++k) {
        melody += rng.Below(5) - 2;
        melody = std::clamp(melody, n, 3 * n);
        if (q == 0 && k == 0) melody = chord + 2 * n;  // land on the chord at each bar
        const double len = beat / notes;
        AddNote(out, t0 + q * beat + k * len, len * 0.85, degree(melody, 0), lead, 0.16f);
      }
    }
    if (!drums) continue;
    for (int q = 0; q < 4; ++q) {
      const double tq = t0 + q * beat;
      if (q % 2 == 0) {
        std::vector<float> kick = Oscillator(0.16, Wave::Sine, 130, 45, true, 0, 0, 0.5f);
        Envelope(kick, 0.002, 0.1);
        AddAt(out, kick, SampleCount(tq), 1.0f);
      } else {
        AddAt(out, NoiseBurst(0.12, 0.3, rng.Next(), 0.002, 0.1), SampleCount(tq), 0.25f);
      }
      for (int h = 0; h < 2; ++h) {
        AddAt(out, NoiseBurst(0.03, 0.0, rng.Next(), 0.001, 0.025), SampleCount(tq + h * beat / 2),
              0.08f);
      }
    }
  }
  out.resize(SampleCount(seconds), 0.0f);
  Envelope(out, 0.05, std::min(1.5, seconds / 4));
  return out;
}

size_t CodepointCount(std::string_view s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// Where no speech program exists: syllable-like saw bursts that last about as long as the
// spoken line would, so timelines keep their shape.
std::vector<float> Babble(double seconds, double pitch, uint64_t seed) {
  Random rng(seed);
  std::vector<float> out;
  double t = 0;
  while (t < seconds - 0.05) {
    const double len = std::min(rng.Range(0.08, 0.16), seconds - t);
    std::vector<float> s = Oscillator(len, Wave::Saw, pitch * rng.Range(0.85, 1.25),
                                      pitch * rng.Range(0.8, 1.1), true, 6, 0.3, 0.25f);
    Envelope(s, 0.015, len / 2);
    AddAt(out, s, SampleCount(t), 1.0f);
    t += len + rng.Range(0.01, 0.04);
  }
  out.resize(SampleCount(seconds), 0.0f);
  return out;
}

void TrimSilence(std::vector<float>& s) {
  const float threshold = 0.01f;
  auto first = std::find_if(s.begin(), s.end(), [&](float v) { return std::abs(v) > threshold; });
  auto last = std::find_if(s.rbegin(), s.rend(), [&](float v) { return std::abs(v) > threshold; });
  if (first == s.end()) {
    s.clear();
    return;
  }
  const size_t margin = SampleCount(0.03);
  const size_t begin = static_cast<size_t>(first - s.begin());
  const size_t end = s.size() - static_cast<size_t>(last - s.rbegin());
  s = std::vector<float>(s.begin() + static_cast<long>(begin > margin ? begin - margin : 0),
                         s.begin() + static_cast<long>(std::min(s.size(), end + margin)));
}

std::vector<float> RenderPart(Params& p, const AudioContext& context);

std::vector<float> Spoken(Params& p, const AudioContext& context) {
  const std::string text = p.Text("text", "");
  if (text.empty()) p.Problem("\"text\" must not be empty");
  Voice voice;
  voice.name = p.Str("voice", voice.name);
  voice.speed = p.Int("speed", voice.speed);
  voice.pitch = p.Int("pitch", voice.pitch);
  const double minSeconds = p.Num("min", 0), maxSeconds = p.Num("max", 0);
  const json* fallback = p.Raw("fallback");
  std::vector<float> s;
  if (context.speech && context.speech->Available()) {
    for (int attempt = 0; attempt < 2 && p.Ok(); ++attempt) {
      std::string error;
      std::optional<std::vector<float>> said =
          context.speech->Say(text, voice, context.tempDir, error);
      if (!said) {
        p.Problem(error);
        break;
      }
      s = std::move(*said);
      TrimSilence(s);
      const double length = static_cast<double>(s.size()) / kSampleRate;
      if (maxSeconds <= 0 || length <= maxSeconds) break;
      // Too long for its slot: say it faster once, then cut what still overruns.
      voice.speed =
          std::min(450, static_cast<int>(std::ceil(voice.speed * length / maxSeconds * 1.05)));
    }
    const float peak =
        s.empty() ? 0 : std::abs(*std::max_element(s.begin(), s.end(), [](float a, float b) {
          return std::abs(a) < std::abs(b);
        }));
    if (peak > 0)
      for (float& v : s) v *= 0.9f / peak;
  } else if (fallback) {
    Params part(*fallback, p.Where() + ".fallback", p.Problems());
    s = RenderPart(part, context);
  } else {
    double estimate = 0.2 + 0.065 * CodepointCount(text) * 165.0 / std::max(voice.speed, 40);
    if (minSeconds > 0) estimate = std::max(estimate, minSeconds);
    if (maxSeconds > 0) estimate = std::min(estimate, maxSeconds);
    s = Babble(estimate, 110 + voice.pitch * 2.4, Fnv1a(text));
  }
  if (maxSeconds > 0 && s.size() > SampleCount(maxSeconds)) {
    s.resize(SampleCount(maxSeconds));
    Envelope(s, 0, 0.04);
  }
  if (s.size() < SampleCount(minSeconds)) s.resize(SampleCount(minSeconds), 0.0f);
  return s;
}

// Parts laid out on a timeline: each at its own "at" (mix) or one after another (sequence).
std::vector<float> Parts(Params& p, const AudioContext& context, bool sequential) {
  const json* parts = p.Raw("parts");
  const double gap = sequential ? p.Num("gap", 0) : 0;
  std::vector<float> out;
  if (!parts || !parts->is_array() || parts->empty()) {
    p.Problem("\"parts\" must be a list of sound recipes");
    return out;
  }
  size_t cursor = 0;
  for (size_t i = 0; i < parts->size(); ++i) {
    Params part((*parts)[i], p.Where() + ".parts[" + std::to_string(i) + "]", p.Problems());
    const size_t at = sequential ? cursor : SampleCount(part.Num("at", 0));
    std::vector<float> s = RenderPart(part, context);
    AddAt(out, s, at, 1.0f);
    cursor = at + s.size() + SampleCount(gap);
  }
  return out;
}

std::vector<float> RenderPart(Params& p, const AudioContext& context) {
  const std::string type = p.Str("type", "");
  std::vector<float> s;
  if (type == "tone")
    s = Tone(p);
  else if (type == "sweep")
    s = Sweep(p);
  else if (type == "chime")
    s = Chime(p);
  else if (type == "noise")
    s = Noise(p);
  else if (type == "music")
    s = Music(p);
  else if (type == "speech")
    s = Spoken(p, context);
  else if (type == "mix")
    s = Parts(p, context, false);
  else if (type == "sequence")
    s = Parts(p, context, true);
  else
    p.Problem("unknown sound type \"" + type + "\"");
  // Universal finishing keys; "seconds" was the natural length for the simple types and is
  // the exact total length for everything.
  if (p.Has("seconds")) {
    const size_t want = SampleCount(p.Num("seconds", 0));
    if (s.size() > want) {
      s.resize(want);
      Envelope(s, 0, 0.01);
    }
    s.resize(want, 0.0f);
  }
  if (const double fade = p.Num("fadeOut", 0); fade > 0) Envelope(s, 0, fade);
  const float gain = static_cast<float>(p.Num("gain", 1));
  for (float& v : s) v *= gain;
  p.CheckAllUsed();
  return s;
}

}  // namespace

double NoteFrequency(std::string_view name) {
  static constexpr int kLetters[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return 0;
  int semis = kLetters[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#')
    semis += 1, ++i;
  else if (name[i] == 'b')
    semis -= 1, ++i;
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') return 0;
  const int midi = 12 * (name[i] - '0' + 1) + semis;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

std::vector<float> RenderAudio(Params& recipe, const AudioContext& context) {
  std::vector<float> s = RenderPart(recipe, context);
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::abs(v));
  if (peak > 0.99f) {
    for (float& v : s) v *= 0.99f / peak;
  }
  return s;
}

}  // namespace contentgen
