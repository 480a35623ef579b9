// The timeline picture drawn from hand-written traces: where sounds, colours and spans land
// on the time axis, what refuses a trace, and that labels never overlap.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Timeline/TimelineBuilder.h"
#include "Timeline/TimelineSvg.h"
#include "tests/Support/SvgLabels.h"
#include "tests/Support/XmlDoc.h"

using eng::test::XmlElement;

namespace {

// The picture of `trace` at 100 pixels a second, parsed; the test fails when it is not XML.
struct Picture {
  std::string svg;
  std::unique_ptr<XmlElement> root;
  double origin = 0, scale = 0;  // x of 0 s and pixels a second, read from the second ticks

  std::vector<const XmlElement*> All(const std::string& tag) const {
    std::vector<const XmlElement*> out;
    root->Collect(tag, out);
    return out;
  }
  double X(double t) const { return origin + t * scale; }
};

Picture Draw(const std::string& trace, double pixelsPerSecond = 100) {
  std::istringstream in(trace);
  timeline::Timeline t;
  std::string error;
  Picture p;
  EXPECT_TRUE(timeline::ReadTrace(in, "trace.jsonl", t, &error)) << error;
  std::ostringstream out;
  timeline::SvgOptions options;
  options.pixelsPerSecond = pixelsPerSecond;
  timeline::WriteSvg(t, options, out);
  p.svg = out.str();
  p.root = eng::test::ParseXml(p.svg, &error);
  EXPECT_TRUE(p.root) << error;
  if (!p.root) return p;
  // The first strip's first two labelled ticks give the scale.
  std::vector<const XmlElement*> majors;
  for (const XmlElement* line : p.All("line"))
    if (line->Attr("class") == "sec major") majors.push_back(line);
  if (majors.size() >= 2) {
    const double t0 = majors[0]->Number("data-t"), t1 = majors[1]->Number("data-t");
    p.scale = (majors[1]->Number("x1") - majors[0]->Number("x1")) / (t1 - t0);
    p.origin = majors[0]->Number("x1") - t0 * p.scale;
  }
  return p;
}

// The <g> with that class and data attribute (the band of a property, a channel's row).
const XmlElement* Group(const Picture& p, const std::string& cls, const std::string& key,
                        const std::string& value) {
  for (const XmlElement* g : p.All("g"))
    if (g->Attr("class") == cls && g->Attr(key) == value) return g;
  return nullptr;
}

std::string Sound(double t, int frame, const std::string& clip, const std::string& mode,
                  const std::string& extra) {
  return "{\"ev\":\"sound\",\"t\":" + std::to_string(t) + ",\"frame\":" + std::to_string(frame) +
         ",\"clip\":\"" + clip + "\",\"mode\":\"" + mode +
         "\",\"source\":\"/Sound\",\"volume\":0.5" + extra + "}\n";
}
std::string Audio(double t, int frame, const std::string& op, const std::string& value = "null") {
  return "{\"ev\":\"audio\",\"t\":" + std::to_string(t) + ",\"frame\":" + std::to_string(frame) +
         ",\"op\":\"" + op + "\",\"source\":\"/Sound\",\"value\":" + value + "}\n";
}
std::string Mark(double t, int frame, const std::string& text) {
  return "{\"ev\":\"mark\",\"t\":" + std::to_string(t) + ",\"frame\":" + std::to_string(frame) +
         ",\"text\":\"" + text + "\"}\n";
}

}  // namespace

TEST(Timeline, EachSoundBarRunsFromItsStartToItsLengthItsStopOrTheEndOfTheRun) {
  // One channel at 60 frames a second: "a" ends by itself, "b" is stopped, the own clip "c"
  // is paused for a second, the looping own clip "d" runs until the scene ends at 10 s.
  const std::string trace =
      Sound(1.0, 60, "Audio/a", "oneshot", ",\"length\":2.0") +
      Sound(2.0, 120, "Audio/b", "oneshot", ",\"length\":3.0") + Audio(4.0, 240, "stop") +
      Sound(5.0, 300, "Audio/c", "play", ",\"length\":1.0,\"loop\":false") +
      Audio(5.5, 330, "pause") + Audio(6.5, 390, "unpause") +
      Sound(8.0, 480, "Audio/d", "play", ",\"length\":1.0,\"loop\":true") + Mark(10.0, 600, "end");
  const Picture p = Draw(trace);
  ASSERT_TRUE(p.root);
  ASSERT_DOUBLE_EQ(p.scale, 100);
  const XmlElement* row = Group(p, "channel", "data-source", "/Sound");
  ASSERT_TRUE(row);
  struct Expected {
    const char* clip;
    double start, end;
    bool cut;
  };
  const Expected table[] = {
      {"Audio/a", 1.0, 3.0, false},  // 1 + its length 2
      {"Audio/b", 2.0, 4.0, true},   // the stop at 4 comes before its end at 5
      {"Audio/c", 5.0, 7.0, false},  // 5 + 1, one second later for the pause
      {"Audio/d", 8.0, 10.0, true},  // loops until the run ends
  };
  std::map<std::string, const XmlElement*> bars;
  for (const auto& child : row->children)
    if (child->name == "rect" && child->Attr("class").rfind("sound", 0) == 0)
      bars[child->Title().substr(0, child->Title().find(' '))] = child.get();
  ASSERT_EQ(bars.size(), std::size(table));
  for (const Expected& e : table) {
    SCOPED_TRACE(e.clip);
    const XmlElement* bar = bars[e.clip];
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->Number("x"), p.X(e.start), 0.01);
    EXPECT_NEAR(bar->Number("x") + bar->Number("width"), p.X(e.end), 0.01);
    EXPECT_EQ(bar->Title().find("cut:") != std::string::npos, e.cut) << bar->Title();
  }
  // The pause is drawn on the row over the second it lasted.
  int pauses = 0;
  for (const auto& child : row->children)
    if (child->Attr("class") == "paused") {
      ++pauses;
      EXPECT_NEAR(child->Number("x"), p.X(5.5), 0.01);
      EXPECT_NEAR(child->Number("width"), p.X(6.5) - p.X(5.5), 0.01);
    }
  EXPECT_EQ(pauses, 1);
}

TEST(Timeline, RepeatsOfOneSoundCloseTogetherAreOneBarWithACount) {
  // Five 0.5 s ticks every 0.52 s: 0.8 px apart at 40 px/s, so one bar from 0 to 2.58 s.
  // The run lasts 20 s, so it is drawn at the scale asked for.
  std::string trace;
  for (int i = 0; i < 5; ++i)
    trace += Sound(0.52 * i, static_cast<int>(std::lround(31.2 * i)), "Audio/tick", "oneshot",
                   ",\"length\":0.5");
  trace += Sound(4.0, 240, "Audio/other", "oneshot", ",\"length\":1.5");
  trace += Mark(20.0, 1200, "end");
  const Picture p = Draw(trace, 40);
  ASSERT_TRUE(p.root);
  const XmlElement* row = Group(p, "channel", "data-source", "/Sound");
  ASSERT_TRUE(row);
  std::vector<const XmlElement*> bars, labels;
  for (const auto& child : row->children) {
    if (child->name == "rect" && child->Attr("class").rfind("sound", 0) == 0)
      bars.push_back(child.get());
    if (child->name == "text") labels.push_back(child.get());
  }
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0]->Title().rfind("5 × Audio/tick", 0), 0u) << bars[0]->Title();
  EXPECT_NEAR(bars[0]->Number("x"), p.X(0), 0.01);
  EXPECT_NEAR(bars[0]->Number("width"), 2.58 * 40, 0.01);
  EXPECT_DOUBLE_EQ(p.scale, 40);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]->text, "tick ×5");
  EXPECT_EQ(labels[1]->text, "other");
}

TEST(Timeline, TheColourBandShowsTheSampledColourAtItsHueWithTheBrightnessAboveOneOnTop) {
  auto material = [](double t, int frame, const std::string& values) {
    return "{\"ev\":\"material\",\"t\":" + std::to_string(t) +
           ",\"frame\":" + std::to_string(frame) + ",\"object\":\"/Lens\",\"values\":" + values +
           "}\n";
  };
  std::string trace = material(0, 0, R"({"A":[0.1,1.8,1.9,1],"Glow":1})");
  // The glow changes every frame while A stays: A is still one rectangle.
  for (int f = 1; f < 60; ++f)
    trace += material(f / 60.0, f, "{\"Glow\":" + std::to_string(1 + f / 60.0) + "}");
  trace += material(1.0, 60, R"({"A":[2.0,0.7,0.05,1]})");
  trace += material(2.0, 120, R"({"A":[0.5,0.25,0,1]})");
  trace += Mark(3.0, 180, "end");
  const Picture p = Draw(trace);
  ASSERT_TRUE(p.root);
  const XmlElement* band = Group(p, "band", "data-property", "A");
  ASSERT_TRUE(band);
  struct Expected {
    double t;
    const char* fill;
    const char* over;  // opacity of the strip above 1, empty: none
  };
  const Expected table[] = {
      {0.5, "#0df2ff", "0.9"},  // (0.1, 1.8, 1.9) / 1.9 = (0.053, 0.947, 1); 1.9 is 0.9 above 1
      {1.5, "#ff5906", "1"},    // (2, 0.7, 0.05) / 2 = (1, 0.35, 0.025)
      {2.5, "#804000", ""},     // (0.5, 0.25, 0) as it is
  };
  int colours = 0;
  for (const auto& r : band->children)
    if (r->name == "rect") ++colours;
  EXPECT_EQ(colours, 3);
  for (const Expected& e : table) {
    SCOPED_TRACE(e.t);
    const double x = p.X(e.t);
    std::string fill, over;
    for (const auto& r : band->children) {
      if (r->name == "rect" && r->Number("x") <= x && x < r->Number("x") + r->Number("width"))
        fill = r->Attr("fill");
      // The strip above 1: a path of "M<x> 0h<width>v3H<x>z" boxes for each opacity.
      if (r->name != "path" || r->Attr("class") != "over") continue;
      std::istringstream d(r->Attr("d"));
      char m, h, v, H, z;
      double x0, y0, w, dy, back;
      while (d >> m >> x0 >> y0 >> h >> w >> v >> dy >> H >> back >> z)
        if (x0 <= x && x < x0 + w) over = r->Attr("opacity");
    }
    EXPECT_EQ(fill, e.fill);
    EXPECT_EQ(over, e.over);
  }
}

TEST(Timeline, ShownLabelsNeverOverlapAndHiddenOnesKeepTheirTextInTheHover) {
  // A crowded second: 40 marks with long texts, 200 triggers, sounds on top of each other.
  std::string trace;
  for (int i = 0; i < 40; ++i)
    trace += Mark(0.025 * i, i, "step " + std::to_string(i) + " of a long account of what happens");
  for (int i = 0; i < 200; ++i)
    trace += "{\"ev\":\"trigger\",\"t\":" + std::to_string(0.005 * i) +
             ",\"frame\":" + std::to_string(40 + i / 5) +
             ",\"object\":\"/Device\",\"name\":\"press" + std::to_string(i) + "\"}\n";
  for (int i = 0; i < 30; ++i)
    trace +=
        Sound(0.03 * i, 80 + i, "Audio/voice" + std::to_string(i), "oneshot", ",\"length\":0.4");
  trace += Mark(1.5, 200, "end");
  const Picture p = Draw(trace, 400);
  ASSERT_TRUE(p.root);
  const auto overlaps = eng::test::OverlappingLabels(*p.root);
  EXPECT_TRUE(overlaps.empty()) << overlaps.size() << " overlaps, the first " << overlaps.front();
  // Not every mark has room; each guide still carries its full text.
  int markLabels = 0, guides = 0;
  for (const XmlElement* t : p.All("text")) markLabels += t->Attr("class") == "marklabel";
  for (const XmlElement* l : p.All("line"))
    if (l->Attr("class") == "mark") {
      ++guides;
      const bool full = l->Title().find("of a long account of what happens") != std::string::npos ||
                        l->Title() == "1.5 s: end";
      EXPECT_TRUE(full) << l->Title();
    }
  EXPECT_EQ(guides, 41);
  EXPECT_LT(markLabels, 41);
  EXPECT_GT(markLabels, 0);
}

TEST(Timeline, ABadLineRefusesTheTraceWithItsLineNumber) {
  const std::string good = Mark(0, 0, "start");
  struct Case {
    std::string line;
    std::string why;
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const Case cases[] = {
      {"{\"ev\":\"mark\",\"t\":0.5,", "not JSON"},  // cut off mid-line
      {"[1, 2]", "not a JSON object"},
      {"{\"t\":0.5,\"frame\":30}", "no \"ev\" name"},
      {"{\"ev\":\"mark\",\"frame\":30}", "no \"t\" time in seconds"},
      {"{\"ev\":\"mark\",\"t\":\"soon\",\"frame\":30}", "no \"t\" time in seconds"},
      {"{\"ev\":\"mark\",\"t\":0.5,\"frame\":30.5}", "no \"frame\" number"},
      // Times the picture could not draw in bounded time and size.
      {"{\"ev\":\"mark\",\"t\":1e11,\"frame\":30}", "the time 1e+11 s is outside 0 to 1e+07 s"},
      {"{\"ev\":\"mark\",\"t\":1e308,\"frame\":30}", "the time 1e+308 s is outside 0 to 1e+07 s"},
      {"{\"ev\":\"mark\",\"t\":-1,\"frame\":30}", "the time -1 s is outside 0 to 1e+07 s"},
      // A value nested this deep once overflowed the stack when it was printed as a label.
      {"{\"ev\":\"watch\",\"t\":0.5,\"frame\":30,\"target\":\"@A.b\",\"value\":" + deep + "}",
       "values nest deeper than 64 levels"},
      {std::string(timeline::kMaxLineBytes + 1, ' '), "the line is longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 80));
    // The bad line is the third: a good line and a blank one before it, a good one after.
    std::istringstream in(good + "\n" + c.line + "\n" + good);
    timeline::Timeline t;
    t.events = -1;
    std::string error;
    EXPECT_FALSE(timeline::ReadTrace(in, "run.jsonl", t, &error));
    EXPECT_EQ(error, "run.jsonl:3: " + c.why);
    EXPECT_EQ(t.events, -1);  // left as it was
  }
}

// Lines past the trace's bounds: it is refused at the line that crossed one. The rest of
// what the picture takes is bounded the same way.
TEST(Timeline, ATraceThatCrossesABoundIsRefusedAtThatLine) {
  std::string runs;  // the frame count going back on every line: a run each
  for (int i = 0; i <= timeline::kMaxRuns; ++i) runs += Mark(0, timeline::kMaxRuns - i, "m");
  std::string rows;  // a new audio channel on every line
  for (int i = 0; i <= timeline::kMaxRows; ++i)
    rows += "{\"ev\":\"audio\",\"t\":0,\"frame\":0,\"op\":\"stop\",\"source\":\"/S" +
            std::to_string(i) + "\"}\n";
  struct Case {
    std::string trace, error;
  };
  const Case cases[] = {
      {runs, "t.jsonl:1001: more than 1000 runs (scene loads)"},
      {rows, "t.jsonl:65: more than 64 rows (colours, floats, watched fields, audio channels, "
             "video players)"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.trace);
    timeline::Timeline t;
    std::string error;
    EXPECT_FALSE(timeline::ReadTrace(in, "t.jsonl", t, &error));
    EXPECT_EQ(error, c.error);
  }
  // A stream with no end (blank lines, as standard input could give for ever) stops at the
  // trace's size.
  struct Endless : std::streambuf {
    std::string blank = std::string(65535, ' ') + "\n";
    int underflow() override {
      setg(blank.data(), blank.data(), blank.data() + blank.size());
      return ' ';
    }
  } endless;
  std::istream in(&endless);
  timeline::Timeline t;
  std::string error;
  EXPECT_FALSE(timeline::ReadTrace(in, "<stdin>", t, &error));
  EXPECT_EQ(error, "<stdin>:4097: the trace is longer than 268435456 bytes");
}

// Traces at the bounds, each shaped to make the picture large: the picture stays within a
// fixed size plus a multiple of the trace's, and every one is drawn (in bounded time).
TEST(Timeline, ThePictureGrowsAtMostInStepWithTheTrace) {
  const auto event = [](const std::string& ev, double t, long frame, const std::string& rest) {
    return "{\"ev\":\"" + ev + "\",\"t\":" + std::to_string(t) + ",\"frame\":" +
           std::to_string(frame) + rest + "}\n";
  };
  std::string everyRowEveryRun;  // as many rows as may be, then a run a line
  for (int i = 0; i < timeline::kMaxRows; ++i)
    everyRowEveryRun += event("sound", 0.1, timeline::kMaxRuns, ",\"source\":\"/S" + std::to_string(i) +
                                                    "\",\"clip\":\"c\",\"mode\":\"oneshot\"");
  for (int i = 1; i < timeline::kMaxRuns; ++i)
    everyRowEveryRun += Mark(0, timeline::kMaxRuns - i, "m");
  const std::string longest =
      Mark(0, 0, "start") + Mark(timeline::kMaxTime, 1, "end");  // ticks of the whole axis
  std::string layered;  // one-shots that never end, all sounding at once
  for (int i = 0; i < 5000; ++i)
    layered += event("sound", i * 0.001, i,
                     ",\"source\":\"/S\",\"clip\":\"c" + std::to_string(i % 7) +
                         "\",\"mode\":\"oneshot\",\"length\":1e9");
  std::string blocked;  // raycasters switched off and on, overlapping, each of its own
  for (int i = 0; i < 5000; ++i)
    blocked += event("enabled", i * 0.001, i,
                     ",\"object\":\"/O" + std::to_string(i) +
                         "\",\"component\":\"GraphicRaycaster\",\"value\":false") +
               event("enabled", i * 0.001 + 5, i, ",\"object\":\"/O" + std::to_string(i) +
                                                      "\",\"component\":\"GraphicRaycaster\",\"value\":true");
  const std::string deepInAString =  // brackets inside a string nest nothing
      event("mark", 0.5, 30, ",\"text\":\"" + std::string(100000, '[') + "\"");
  for (const std::string* trace :
       std::vector<const std::string*>{&everyRowEveryRun, &longest, &layered, &blocked, &deepInAString}) {
    std::istringstream in(*trace);
    timeline::Timeline t;
    std::string error;
    ASSERT_TRUE(timeline::ReadTrace(in, "t.jsonl", t, &error)) << error;
    std::ostringstream out;
    timeline::WriteSvg(t, timeline::SvgOptions{}, out);
    EXPECT_LT(out.str().size(), (8u << 20) + 20 * trace->size())
        << trace->size() << " bytes of trace";
  }
}

TEST(Timeline, ARestartStartsANewRunThatCutsWhatStillSounded) {
  // The frame count going back is a new scene: its clock starts again at 0.
  const std::string trace = Sound(1.0, 60, "Audio/long", "oneshot", ",\"length\":9.0") +
                            Mark(2.0, 120, "restart") + Mark(0.0, 0, "again") +
                            Sound(0.5, 30, "Audio/short", "oneshot", ",\"length\":0.2") +
                            Mark(1.0, 60, "end");
  const Picture p = Draw(trace);
  ASSERT_TRUE(p.root);
  std::vector<std::string> captions;
  for (const XmlElement* t : p.All("text"))
    if (t->Attr("class") == "caption") captions.push_back(t->text);
  ASSERT_EQ(captions.size(), 3u);  // the picture's title and one a run
  // Short runs are drawn wider: 2 s at 100 px/s is 200 px, widened to 480.
  EXPECT_EQ(captions[1], "run 1, trace line 1, 0–2 s, drawn 2.4× wider");
  EXPECT_EQ(captions[2], "run 2 (after a restart), trace line 3, 0–1 s, drawn 4.8× wider");
  // The two strips fit in one line, side by side: no row of one reaches into the other.
  std::vector<const XmlElement*> rows;
  for (const XmlElement* r : p.All("rect"))
    if (r->Attr("class") == "rowbg") rows.push_back(r);
  ASSERT_FALSE(rows.empty());
  for (const XmlElement* a : rows)
    for (const XmlElement* b : rows)
      if (a != b && a->Number("y") == b->Number("y")) {
        const bool apart = a->Number("x") + a->Number("width") < b->Number("x") ||
                           b->Number("x") + b->Number("width") < a->Number("x");
        EXPECT_TRUE(apart) << a->Number("x") << " and " << b->Number("x");
      }
  std::vector<std::string> titles;
  for (const XmlElement* r : p.All("rect"))
    if (r->Attr("class").rfind("sound", 0) == 0) titles.push_back(r->Title());
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0], "Audio/long (oneshot, volume 0.5) 1 s to 2 s; cut: scene ended");
  EXPECT_EQ(titles[1], "Audio/short (oneshot, volume 0.5) 0.5 s to 0.7 s");
}

TEST(Timeline, VideoPhasesBlockedInputBackgroundAndWatchedValuesAreSpans) {
  auto video = [](double t, int frame, const char* op) {
    return "{\"ev\":\"video\",\"t\":" + std::to_string(t) + ",\"frame\":" + std::to_string(frame) +
           ",\"object\":\"/Video\",\"op\":\"" + op + "\",\"clip\":\"Video/Intro\"}\n";
  };
  auto raycaster = [](double t, int frame, bool on) {
    return "{\"ev\":\"enabled\",\"t\":" + std::to_string(t) +
           ",\"frame\":" + std::to_string(frame) +
           ",\"object\":\"/Canvas\",\"component\":\"GraphicRaycaster\"," +
           "\"value\":" + (on ? "true" : "false") + "}\n";
  };
  auto watch = [](double t, int frame, const char* value) {
    return "{\"ev\":\"watch\",\"t\":" + std::to_string(t) + ",\"frame\":" + std::to_string(frame) +
           ",\"target\":\"@Device.form\",\"object\":\"/Device\",\"value\":\"" + value + "\"}\n";
  };
  const std::string trace =
      watch(0, 0, "") + video(1.0, 60, "prepare") + video(1.05, 63, "prepared") +
      video(1.05, 63, "play") + raycaster(1.05, 63, false) + watch(1.5, 90, "Red") +
      video(2.0, 120, "stop") + raycaster(2.0, 120, true) + video(3.0, 180, "play") +
      video(4.0, 240, "end") +
      "{\"ev\":\"app\",\"t\":4.5,\"frame\":270,\"state\":\"background\"}\n" + Mark(5.0, 300, "end");
  const Picture p = Draw(trace);
  ASSERT_TRUE(p.root);
  struct Expected {
    const char* cls;
    double start, end;
    const char* hover;
  };
  const Expected table[] = {
      {"value", 0, 1.5, "@Device.form = (none), 0 s to 1.5 s"},
      {"value odd", 1.5, 5.0, "@Device.form = Red, 1.5 s to 5 s"},
      {"preparing", 1.0, 1.05, "Video/Intro preparing, prepared, 1 s to 1.05 s"},
      {"playing", 1.05, 2.0,
       "Video/Intro playing, skipped (stopped before its end), 1.05 s to 2 s"},
      {"blocked", 1.05, 2.0, "/Canvas GraphicRaycaster off, 1.05 s to 2 s"},
      {"playing", 3.0, 4.0, "Video/Intro playing, ended, 3 s to 4 s"},
      {"background", 4.5, 5.0, "the app in the background, 4.5 s to 5 s"},  // to the run's end
  };
  std::vector<const XmlElement*> spans;
  for (const XmlElement* r : p.All("rect")) {
    const std::string cls = r->Attr("class");
    if (cls == "value" || cls == "value odd" || cls == "preparing" || cls == "playing" ||
        cls == "blocked" || cls == "background")
      spans.push_back(r);
  }
  ASSERT_EQ(spans.size(), std::size(table));
  // The skipped video has a red end where it was stopped; the one that ended has none.
  std::vector<double> cuts;
  for (const XmlElement* r : p.All("rect"))
    if (r->Attr("class") == "cut") cuts.push_back(r->Number("x") + r->Number("width"));
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_NEAR(cuts[0], p.X(2.0), 0.01);
  for (const Expected& e : table) {
    SCOPED_TRACE(e.hover);
    bool found = false;
    for (const XmlElement* s : spans)
      if (s->Title() == e.hover) {
        found = true;
        EXPECT_EQ(s->Attr("class"), e.cls);
        EXPECT_NEAR(s->Number("x"), p.X(e.start), 0.01);
        EXPECT_NEAR(s->Number("x") + s->Number("width"), p.X(e.end), 0.01);
      }
    EXPECT_TRUE(found);
  }
}
