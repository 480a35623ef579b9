/*
 * Draws a finished timeline as one SVG picture: runs become strips of time, cut into parts when
 * they are too long for a line and set side by side while they fit. WriteSvg first asks RowsOf for
 * one list of rows over all runs, then picks the scale, and has a Strip draw each window of a run
 * into a shared body string. The SVG's opening tag needs the final width and height, so the body
 * is built first and written to the stream last. Drawing takes marks, steps, sounds and ticks in
 * time order. The class names written into the elements must match the rules in kStyle.
 */
#include "Timeline/TimelineSvg.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "Timeline/SvgText.h"

namespace timeline {

namespace {

// A strip that starts exactly here is the first in its line, and this is how WriteSvg decides
// which strip writes the row names.
constexpr double kGutter = 180;          // row names left of the time axis
constexpr double kStripGap = 48;         // between strips side by side
// Bounds the automatic scale and the widening of short runs; a scale the caller sets is not
// lowered to meet it.
constexpr double kMaxPixels = 16000;     // of time in the whole picture
constexpr double kDefaultScale = 40;     // pixels a second for short runs
constexpr double kShortRunPixels = 480;  // the least a run is drawn across
constexpr double kShortestRun = 0.05;    // seconds a run of no time at all is drawn as
// Caps the widening of very short runs: 0.05 s across 480 pixels would need 9600 pixels a second,
// so such a run gets 2400 and is 120 pixels wide.
constexpr double kMostZoom = 2400;       // pixels a second at most
constexpr int kMarkLanes = 4;
constexpr double kMarkGap = 8;  // pixels between a mark's label and the next guide
constexpr int kMaxSoundLanes = 3;
constexpr double kLaneHeight = 15;
// Measured on the picture, not in seconds, so the same repeats can be one bar at a small scale and
// separate bars at a larger one.
constexpr double kMergeGap = 6;   // pixels between repeats of a sound that make one bar
constexpr double kTickGroup = 4;  // pixels within which ticks are one tick
constexpr int kTitleDetails = 3;

enum class RowKind { Band, Line, Watch, Channel, Video, Blocked, Background, Ticks };

// RowsOf fills rows by position, so the order of these fields matters. The key looks up the row's
// data in each run; blocked, background and tick rows leave it empty because their data is not
// kept by name.
struct Row {
  RowKind kind;
  std::string key;       // object path, watch target, channel, player
  std::string property;  // material property; tick set name
  std::string name;      // in the gutter
  std::string hover;
  double height = 16;
  int lanes = 1;
  // Shared by all strips, so a float line has the same height for the same value in every run.
  double scaleMax = 1;  // float lines
};

// Shortens a path for the gutter and for bar labels: "Stage/Music" gives "Music", and a path
// without a slash comes back whole. The full path stays in the hover text.
std::string LastPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Seconds(double t) { return Num(t, 3) + " s"; }

// A title element inside a shape or text is what SVG viewers show as its tooltip, so this has to
// go before the closing tag of its owner.
std::string Title(const std::string& text) { return "<title>" + Escape(text) + "</title>"; }

// The colour as painted: channels above 1 scaled down together so the hue stays, and how far
// above 1 the brightest channel went (0 to 1, for the strip along the band's top).
struct Paint {
  std::string fill;
  double over = 0;
  bool operator==(const Paint&) const = default;
};
// For (2, 1, 0.5) the peak is 2, so the fill is made from (1, 0.5, 0.25) and the excess is 1. The
// excess is rounded to tenths, so a peak of 1.04 gives 0 and there are at most ten levels above
// zero, which lets neighbours merge. Alpha plays no part in the paint and shows up in the hover
// text alone.
Paint PaintOf(const Rgba& c) {
  const double peak = std::max({c.r, c.g, c.b});
  const double scale = peak > 1 ? 1 / peak : 1;
  const double over = peak > 1 ? std::min(1.0, std::round((peak - 1) * 10) / 10) : 0;
  return {Hex(c.r * scale, c.g * scale, c.b * scale), over};
}
std::string ColorText(const Rgba& c) {
  return "(" + Num(c.r, 3) + ", " + Num(c.g, 3) + ", " + Num(c.b, 3) + ", " + Num(c.a, 3) + ")";
}

// Concurrent sounds of a channel in a run, capped: the lanes its row needs.
int LanesNeeded(const Channel& channel) {
  // Ends of the sounds still running at the current start. This relies on the sounds being in
  // order of start. A sound that ends exactly when the next begins is dropped first, so the two
  // can share a lane.
  std::vector<double> ends;
  int most = 1;
  for (const Sound& s : channel.sounds) {
    std::erase_if(ends, [&](double e) { return e <= s.start; });
    ends.push_back(s.end);
    most = std::max(most, static_cast<int>(ends.size()));
    // Stopping here also keeps the list of ends at three entries or fewer, so the count stays
    // linear in the number of sounds.
    if (most >= kMaxSoundLanes) break;  // as many as a row draws
  }
  return std::min(most, kMaxSoundLanes);
}

template <class V>
double MaxOf(const std::vector<Step<V>>& steps) {
  // Starts at 1 so that a float that stays small is still drawn against a full scale of 1.
  double most = 1;
  for (const auto& s : steps) most = std::max(most, s.value);
  return most;
}

// Collects the union of what appears in any run, so all strips have the same rows at the same
// offsets and the names beside the first strip hold for the whole line. A run without data for a
// row shows it blank. Maps and sets give a stable order by name within each kind of row.
std::vector<Row> RowsOf(const Timeline& timeline) {
  std::map<std::string, std::set<std::string>> colors, floats;
  std::map<std::string, double> floatMax;
  std::set<std::string> watches, videos;
  std::map<std::string, int> channels;
  bool blocked = false, background = false;
  bool ticks[4] = {false, false, false, false};
  for (const Run& run : timeline.runs) {
    for (const auto& [object, track] : run.materials) {
      for (const auto& [property, steps] : track.colors) colors[object].insert(property);
      for (const auto& [property, steps] : track.floats) {
        floats[object].insert(property);
        // A new entry starts at 0 and is lifted to at least 1 here, which keeps the later division
        // by the row's maximum away from zero. The key is built the same way again when the row is
        // made.
        double& most = floatMax[object + " " + property];
        most = std::max({most, 1.0, MaxOf(steps)});
      }
    }
    for (const auto& [target, spans] : run.watches) watches.insert(target);
    for (const auto& [source, channel] : run.channels)
      channels[source] = std::max(channels[source], LanesNeeded(channel));
    // A player whose list of phases is empty gets no row.
    for (const auto& [object, spans] : run.videos)
      if (!spans.empty()) videos.insert(object);
    blocked = blocked || !run.blocked.empty();
    background = background || !run.background.empty();
    ticks[0] = ticks[0] || !run.triggers.empty();
    ticks[1] = ticks[1] || !run.spawns.empty();
    ticks[2] = ticks[2] || !run.destroys.empty();
    ticks[3] = ticks[3] || !run.warnings.empty();
  }
  std::vector<Row> rows;
  for (const auto& [object, properties] : colors)
    for (const auto& p : properties)
      rows.push_back({RowKind::Band, object, p, p, "colour " + p + " of " + object, 16});
  for (const auto& [object, properties] : floats)
    for (const auto& p : properties) {
      const double most = floatMax[object + " " + p];
      Row row{RowKind::Line,
              object,
              p,
              p + " 0–" + Num(most, 2),
              p + " of " + object + "; dashed: 1",
              30};
      row.scaleMax = most;
      rows.push_back(row);
    }
  // A leading "@" is left out of the shown name but kept in the key, which must match the run's
  // map. Reading the first character of an empty name is fine: std::string gives the null
  // character there.
  for (const auto& target : watches)
    rows.push_back({RowKind::Watch, target, "", target[0] == '@' ? target.substr(1) : target,
                    "watched field " + target, 18});
  for (const auto& [source, lanes] : channels) {
    // Height follows the busiest run: one lane makes 19 pixels, three lanes make 49.
    Row row{RowKind::Channel,
            source,
            "",
            "♪ " + LastPart(source),
            "audio channel " + source + "; orange line: its volume (0 at the bottom, 1 at the top)",
            lanes * kLaneHeight + 4};
    row.lanes = lanes;
    rows.push_back(row);
  }
  for (const auto& object : videos)
    rows.push_back(
        {RowKind::Video, object, "", "▶ " + LastPart(object), "video player " + object, 18});
  if (blocked)
    rows.push_back(
        {RowKind::Blocked, "", "", "input blocked", "a raycaster is off: touches do nothing", 14});
  if (background)
    rows.push_back({RowKind::Background, "", "", "in the background",
                    "the app in the background: no frames, sound held", 14});
  // DrawTicks picks its list by comparing with these names and also writes them as style classes,
  // so a renamed entry has to change there and in kStyle too.
  const char* names[4] = {"triggers", "spawns", "destroys", "warnings"};
  for (int i = 0; i < 4; ++i)
    if (ticks[i]) rows.push_back({RowKind::Ticks, "", names[i], names[i], names[i], 16});
  return rows;
}

// One strip: a window of one run's time.
class Strip {
 public:
  // A strip whose time axis starts at `left`; the first of a line of strips names the rows.
  Strip(std::string& out, const Run& run, double from, double to, double scale, double left,
        double top, bool firstInLine)
      : out_(out),
        run_(run),
        from_(from),
        to_(to),
        scale_(scale),
        left_(left),
        top_(top),
        firstInLine_(firstInLine) {}

  // Draws it and returns where it ends below.
  double Draw(const std::vector<Row>& rows, const std::string& caption) {
    const double right = X(to_);
    const double captionX = firstInLine_ ? 6 : left_;
    // The caption may run to the middle of the gap after the strip, so it does not reach the next
    // strip's caption. The first strip in a line also has the gutter's width to use. The full text
    // stays in the hover.
    const int captionColumns = static_cast<int>((right + kStripGap / 2 - captionX) / kColumn);
    Text(captionX, top_ + 13, Truncate(caption, captionColumns), "caption", caption);
    const double marksTop = top_ + 20;
    const double axisTop = marksTop + kMarkLanes * 13 + 2;
    double y = axisTop + 20;
    const double rowsTop = y;
    // Heights are summed before anything is drawn because the guides of the axis and the marks
    // need to know where the rows end.
    for (const Row& row : rows) y += row.height;
    const double rowsBottom = y;
    DrawAxis(axisTop, rowsTop, rowsBottom);
    y = rowsTop;
    for (const Row& row : rows) {
      // Opens a group that is closed after the switch. A draw method with no data for its row
      // returns before it opens a group of its own, so the elements stay balanced.
      Append("<g class=\"row\"><rect class=\"rowbg\" x=\"" + Num(left_) + "\" y=\"" + Num(y) +
             "\" width=\"" + Num(right - left_) + "\" height=\"" + Num(row.height) + "\"/>");
      if (firstInLine_)
        Text(6, y + std::min(row.height, 16.0) / 2 + 4, Truncate(row.name, 25), "rowname",
             row.hover);
      switch (row.kind) {
        case RowKind::Band: DrawBand(row, y); break;
        case RowKind::Line: DrawLine(row, y); break;
        case RowKind::Watch: DrawSpans(Find(run_.watches, row.key), row, y); break;
        case RowKind::Channel: DrawChannel(row, y); break;
        case RowKind::Video: DrawSpans(Find(run_.videos, row.key), row, y); break;
        case RowKind::Blocked: DrawSpans(&run_.blocked, row, y); break;
        case RowKind::Background: DrawSpans(&run_.background, row, y); break;
        case RowKind::Ticks: DrawTicks(row, y); break;
      }
      Append("</g>\n");
      y += row.height;
    }
    // Comes after the rows because SVG paints later elements on top, and the mark guides should
    // run over the rows.
    DrawMarks(marksTop, rowsBottom);
    return rowsBottom + 16;
  }

 private:
  // Times outside the window land on its nearest edge, so a bar that began in an earlier part
  // starts at the left edge here. Callers must test visibility first, or things from other parts
  // would pile up at the edges.
  double X(double t) const { return left_ + (std::clamp(t, from_, to_) - from_) * scale_; }
  // Both ends count as inside: something from 3 s to 5 s is still visible in a window that starts
  // at 5 s, where it is drawn one pixel wide.
  bool Visible(double start, double end) const { return end >= from_ && start <= to_; }

  void Append(const std::string& s) { out_ += s; }
  // A label at (x, baseline y), left-aligned.
  void Text(double x, double y, const std::string& text, const char* cls,
            const std::string& hover = "") {
    Append("<text class=\"" + std::string(cls) + "\" x=\"" + Num(x) + "\" y=\"" + Num(y) + "\">" +
           Escape(text) + (hover.empty() ? "" : Title(hover)) + "</text>");
  }
  // Null means the run has nothing under this key, which DrawSpans takes as nothing to draw. The
  // pointer leads into the run's own map.
  template <class M>
  static const std::vector<Span>* Find(const M& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  }

  // Takes the smallest step whose labels stand at least 48 pixels apart. At 40 pixels a second, a
  // step of 1 s gives 40 pixels and is too tight, so labels come every 2 s, with unlabelled ticks
  // on the seconds between them.
  void DrawAxis(double top, double rowsTop, double rowsBottom) {
    const double length = to_ - from_;
    static const double steps[] = {0.05, 0.1, 0.2, 0.5, 1,   2,   5,    10,   15,
                                   30,   60,  120, 300, 600, 900, 1800, 3600, 7200};
    double labelStep = steps[0];
    for (double s : steps) {
      labelStep = s;
      if (s * scale_ >= 48) break;
    }
    // Past two hours a step, the steps double, so a strip never holds more than about 40
    // labelled ticks however long its run.
    while (labelStep * scale_ < 48 && labelStep < 1e12) labelStep *= 2;
    // Unlabelled ticks every second where seconds are at least 3 pixels apart.
    const double tickStep = labelStep > 1 && scale_ >= 3 ? 1 : labelStep;
    // Labels are centred on their ticks, so they may stick out up to 20 pixels past either end of
    // the strip.
    LabelLanes lanes(1, left_ - 20, X(to_) + 20);
    Append("<g class=\"axis\">");
    // The small allowance keeps a tick that falls right on the window's start when the division
    // comes out a hair above a whole number. Counting in whole steps, instead of adding the step
    // up, avoids drift over a long axis.
    const long first = std::lround(std::ceil(from_ / tickStep - 1e-9));
    for (long i = first; i * tickStep <= from_ + length + 1e-9; ++i) {
      const double s = i * tickStep;
      const double x = X(s);
      const double ratio = s / labelStep;
      // Compared with a tolerance because steps such as 0.05 have no exact binary form.
      const bool labelled = std::fabs(ratio - std::round(ratio)) < 1e-6;
      // A labelled tick says its time, so a reader of the picture can find the scale.
      Append("<line class=\"" +
             std::string(labelled ? "sec major\" data-t=\"" + Num(s, 3) : "sec") + "\" x1=\"" +
             Num(x, 2) + "\" y1=\"" + Num(top + 14) + "\" x2=\"" + Num(x, 2) + "\" y2=\"" +
             Num(labelled ? rowsBottom : rowsTop) + "\"/>");
      if (!labelled) continue;
      const long whole = std::lround(s);
      // With a step of a minute or more, 120 s reads "2:00", while times under a minute keep the
      // form "0 s". Steps under a second show decimals.
      const std::string label = labelStep < 1 ? Num(s, 2) + " s"
                                : labelStep >= 60 && whole >= 60
                                    ? std::to_string(whole / 60) + ":" +
                                          (whole % 60 < 10 ? "0" : "") + std::to_string(whole % 60)
                                    : std::to_string(whole) + " s";
      const double width = TextWidth(label);
      double lx = x - width / 2;
      // When no place is found for the label it is left out, but its tick line has been written
      // already.
      if (lanes.Place(lx, width) >= 0) Text(lx, top + 11, label, "seclabel");
    }
    Append("</g>\n");
  }

  // Mark labels step down from their guide: a label takes the lane below every label still
  // running at its guide, so no guide crosses a label; the guide starts at its own label.
  void DrawMarks(double top, double bottom) {
    // Where the label in each lane ends, in pixels; the far negative start makes all lanes free.
    std::vector<double> ends(kMarkLanes, -1e9);
    Append("<g class=\"marks\">");
    for (const Mark& m : run_.marks) {
      if (m.t < from_ || m.t > to_) continue;
      const double x = X(m.t);
      const std::string hover = Seconds(m.t) + ": " + m.text;
      const std::string label = Truncate(m.text, 44);
      const double width = TextWidth(label);
      int lane = 0;
      // Looks for the lowest busy lane and goes one below it, even when a lane higher up is free.
      // With lanes 0 and 2 busy at this guide the label goes to lane 3, since in lane 1 its guide
      // would run down through the label in lane 2. If lane 3 is busy the result is 4, which means
      // no label.
      for (int j = 0; j < kMarkLanes; ++j)
        if (ends[static_cast<size_t>(j)] + kMarkGap > x) lane = j + 1;
      // A mark without room for its label keeps its guide and hover text; the guide then starts
      // below all the label lanes.
      const bool shown = lane < kMarkLanes && x + 2 + width <= X(to_) + 20;
      const double guideTop = top + (shown ? lane * 13 : kMarkLanes * 13);
      Append("<line class=\"mark\" x1=\"" + Num(x) + "\" y1=\"" + Num(guideTop) + "\" x2=\"" +
             Num(x) + "\" y2=\"" + Num(bottom) + "\">" + Title(hover) + "</line>");
      if (!shown) continue;
      ends[static_cast<size_t>(lane)] = x + 2 + width;
      Text(x + 2, top + 11 + lane * 13, label, "marklabel", hover);
    }
    Append("</g>\n");
  }

  // The step that holds at `from_` and those after it, as pixel columns: a change inside a
  // column that a later change in the same column overrides is not drawn.
  template <class V, class F>
  void ForEachHeld(const std::vector<Step<V>>& steps, F&& draw) const {
    // Needs the steps sorted by time. With steps at 1, 3 and 5 s and a window from 4 to 6 s, the
    // search finds the one at 5 and goes back to the one at 3, which is then drawn from 4 to 5. If
    // no step comes before the window, drawing starts at the first step inside it.
    auto it = std::upper_bound(steps.begin(), steps.end(), from_,
                               [](double t, const Step<V>& s) { return t < s.t; });
    if (it != steps.begin()) --it;
    for (; it != steps.end() && it->t <= to_; ++it) {
      // The last step has no successor and holds to the end of the run, not just to the end of
      // this window.
      const double end = std::next(it) == steps.end() ? run_.end : std::next(it)->t;
      if (end < from_) continue;
      draw(*it, std::max(it->t, from_), std::min(end, to_));
    }
  }

  // A band is runs of pixel columns: steps narrower than a column give way to the next one
  // in it, and neighbours that paint the same make one rectangle. The strip above 1 merges
  // on its own, as it changes less often than the colour.
  void DrawBand(const Row& row, double y) {
    auto track = run_.materials.find(row.key);
    if (track == run_.materials.end()) return;
    auto steps = track->second.colors.find(row.property);
    if (steps == track->second.colors.end()) return;
    // A stretch of whole pixel columns, from x0 up to but not including x1, with the colour as
    // recorded for the hover text and the times it covers.
    struct Piece {
      long x0, x1;
      Rgba raw;
      Paint paint;
      double t0, t1;
    };
    std::vector<Piece> pieces;
    ForEachHeld(steps->second, [&](const Step<Rgba>& s, double start, double end) {
      // The end of one step and the start of the next are the same time and round to the same
      // column, so neighbours meet without a gap. This still holds when a step too narrow for a
      // column is left out between them.
      const long x0 = std::lround(X(start)), x1 = std::lround(X(end));
      if (x1 > x0) pieces.push_back({x0, x1, s.value, PaintOf(s.value), start, end});
    });
    Append("<g class=\"band\" data-object=\"" + Escape(row.key) + "\" data-property=\"" +
           Escape(row.property) + "\" transform=\"translate(0 " + Num(y + 1) + ")\">");
    // Joins pieces that touch and that `same` accepts, then hands the first and last of each group
    // to `draw`. It runs twice over the same pieces, once for the fill and once for the strip
    // above 1, because the two break at different places.
    auto runs = [&](auto same, auto draw) {
      for (size_t i = 0; i < pieces.size();) {
        size_t j = i + 1;
        while (j < pieces.size() && pieces[j].x0 == pieces[j - 1].x1 && same(pieces[i], pieces[j]))
          ++j;
        draw(pieces[i], pieces[j - 1]);
        i = j;
      }
    };
    // Compares the painted fill, not the recorded colour, so (1, 0, 0) followed by (2, 0, 0) is
    // one rectangle. Its hover text gives the first recorded colour with the time of the whole
    // group.
    runs([](const Piece& a, const Piece& b) { return a.paint.fill == b.paint.fill; },
         [&](const Piece& first, const Piece& last) {
           const long width = last.x1 - first.x0;
           const std::string rect = "<rect x=\"" + std::to_string(first.x0) + "\" width=\"" +
                                    std::to_string(width) + "\" height=\"14\" fill=\"" +
                                    first.paint.fill + "\"";
           // Hover titles only where there is room to point: they would be most of the bytes.
           if (width < 3)
             Append(rect + "/>");
           else
             Append(rect + ">" +
                    Title(row.property + " " + ColorText(first.raw) + " from " + Seconds(first.t0) +
                          " to " + Seconds(last.t1)) +
                    "</rect>");
         });
    // One path for each level of the strip: it changes nearly every column in a fast light
    // sequence, and a subpath costs a third of a rectangle.
    std::map<double, std::string> over;
    runs([](const Piece& a, const Piece& b) { return a.paint.over == b.paint.over; },
         [&](const Piece& first, const Piece& last) {
           if (first.paint.over <= 0) return;
           // Adds a closed box three pixels high: columns 200 to 205 give "M200 0h5v3H200z". The
           // group's translate already sets the row's height, so y can stay 0.
           over[first.paint.over] += "M" + std::to_string(first.x0) + " 0h" +
                                     std::to_string(last.x1 - first.x0) + "v3H" +
                                     std::to_string(first.x0) + "z";
         });
    for (const auto& [level, d] : over)
      Append("<path class=\"over\" opacity=\"" + Num(level) + "\" d=\"" + d + "\"/>");
    Append("</g>");
  }

  void DrawLine(const Row& row, double y) {
    auto track = run_.materials.find(row.key);
    if (track == run_.materials.end()) return;
    auto steps = track->second.floats.find(row.property);
    if (steps == track->second.floats.end()) return;
    const double bottom = y + row.height - 3, height = row.height - 6;
    // Three pixels stay free above and below. In a row whose maximum is 2, the value 1 sits at
    // half height; negative values lie on the bottom.
    auto Y = [&](double v) { return bottom - std::clamp(v / row.scaleMax, 0.0, 1.0) * height; };
    // With a maximum of exactly 1 the line would just mark the top of the scale, so it is left
    // out.
    if (row.scaleMax > 1)
      Append("<line class=\"unit\" x1=\"" + Num(left_) + "\" y1=\"" + Num(Y(1)) + "\" x2=\"" +
             Num(X(to_)) + "\" y2=\"" + Num(Y(1)) + "\"/>");
    Append("<path class=\"float\" data-object=\"" + Escape(row.key) + "\" data-property=\"" +
           Escape(row.property) + "\" d=\"" + StepPath(steps->second, Y) + "\">" +
           Title(row.property + " of " + row.key) + "</path>");
  }

  // A step line through pixel columns: per column the range it covers and where it ends.
  template <class F>
  std::string StepPath(const std::vector<Step<double>>& steps, F&& Y) const {
    // Folds all steps that fall into one pixel column into a single vertical stroke, so the path
    // grows with the strip's width and not with the number of steps. Heights of 10, 4 and 7 in
    // column 200, then 12 in column 205 held until 210, give "M200 10V4V10V7H205V12H210". With no
    // step in the window the path is empty.
    std::string d;
    long column = -1;
    double lo = 0, hi = 0, last = 0;
    auto flush = [&] {
      if (column < 0) return;
      // Covers the whole range first and then returns to the last value, since the horizontal line
      // that follows has to leave the column at that height.
      if (lo != hi) d += "V" + Num(lo) + "V" + Num(hi);
      d += "V" + Num(last);
    };
    double endX = 0;
    ForEachHeld(steps, [&](const Step<double>& s, double start, double end) {
      const long x = std::lround(X(start));
      const double v = Y(s.value);
      endX = X(end);
      if (column < 0) {
        d = "M" + std::to_string(x) + " " + Num(v);
        column = x;
        lo = hi = last = v;
        return;
      }
      if (x == column) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        last = v;
        return;
      }
      // Order matters: the old column is finished first, then the line goes across at the old
      // value. The vertical to the new value is written when the new column is flushed.
      flush();
      d += "H" + std::to_string(x);
      column = x;
      lo = hi = last = v;
    });
    flush();
    // Carries the last value on to where it stops holding, or to the window's end.
    if (column >= 0) d += "H" + Num(endX);
    return d;
  }

  void DrawSpans(const std::vector<Span>* spans, const Row& row, double y) {
    if (!spans) return;
    LabelLanes lanes(1, left_, X(to_));
    int n = 0;
    for (const Span& s : *spans) {
      if (!Visible(s.start, s.end)) continue;
      // At least one pixel wide, so that a phase of almost no time can still be seen.
      const double x0 = X(s.start), x1 = std::max(X(s.end), x0 + 1);
      // Neighbouring values of a watch alternate between two shades so that a change shows. The
      // counter moves on for drawn spans of kind "value" alone, and starts again in each strip.
      const std::string cls = s.kind + (s.kind == "value" && (n++ % 2) ? " odd" : "");
      const std::string hover = s.detail + ", " + Seconds(s.start) + " to " + Seconds(s.end);
      Append("<rect class=\"" + cls + "\" x=\"" + Num(x0) + "\" y=\"" + Num(y + 1) + "\" width=\"" +
             Num(x1 - x0) + "\" height=\"" + Num(row.height - 2) + "\">" + Title(hover) +
             "</rect>");
      // The red end belongs to the part in which the span really ends. In earlier parts the bar
      // stops at the strip's edge just because the window does.
      if (s.cutShort && s.end <= to_) CutMark(x1, y + 1, row.height - 2);
      PlaceInside(lanes, s.label, x0, x1, y + row.height / 2 + 4, hover);
    }
  }

  // The red end of what was stopped before it ended by itself.
  void CutMark(double right, double top, double height) {
    Append("<rect class=\"cut\" x=\"" + Num(right - 2, 2) + "\" y=\"" + Num(top) +
           "\" width=\"2\" height=\"" + Num(height) + "\"/>");
  }

  // A label inside [x0, x1], cut to fit; hidden when not even a few characters fit.
  void PlaceInside(LabelLanes& lanes, const std::string& label, double x0, double x1,
                   double baseline, const std::string& hover) {
    const int columns = static_cast<int>((x1 - x0 - 4) / kColumn);
    // A label longer than four columns needs room for at least four; a shorter one must fit whole,
    // so "ab" needs two.
    if (columns < std::min(4, Columns(label))) return;
    const std::string shown = Truncate(label, columns);
    double x = x0 + 2;
    if (lanes.Place(x, TextWidth(shown), false) >= 0) Text(x, baseline, shown, "label", hover);
  }

  // One or more repeats of a clip drawn as one rectangle. The first sound supplies the clip, mode
  // and volume for the texts, the last one tells whether the bar was cut or its length is unknown.
  // Both point into the run's channel, which must not change while drawing.
  struct Bar {
    double start, end;
    const Sound* first;
    const Sound* last;
    int count;
  };

  void DrawChannel(const Row& row, double y) {
    auto found = run_.channels.find(row.key);
    if (found == run_.channels.end()) return;
    const Channel& channel = found->second;
    // Repeats of one clip close together are one bar.
    std::vector<Bar> bars;
    for (const Sound& s : channel.sounds) {
      if (!Visible(s.start, s.end)) continue;
      // Only the latest bar is considered, so a different clip in between starts a new bar. At 40
      // pixels a second the allowed gap of 6 pixels is 0.15 s; sounds that overlap give a negative
      // gap and merge as well.
      if (!bars.empty() && bars.back().last->clip == s.clip && bars.back().last->mode == s.mode &&
          (s.start - bars.back().end) * scale_ <= kMergeGap) {
        Bar& b = bars.back();
        // An earlier repeat can outlast a later one, so the bar keeps the later of the two ends.
        b.end = std::max(b.end, s.end);
        b.last = &s;
        ++b.count;
        continue;
      }
      bars.push_back({s.start, s.end, &s, &s, 1});
    }
    std::vector<LabelLanes> labels(static_cast<size_t>(row.lanes), LabelLanes(1, left_, X(to_)));
    std::vector<double> laneEnds(static_cast<size_t>(row.lanes), -1);
    Append("<g class=\"channel\" data-source=\"" + Escape(row.key) + "\">");
    for (const Bar& b : bars) {
      const double x0 = X(b.start), x1 = std::max(X(b.end), x0 + 1);
      size_t lane = 0;
      while (lane < laneEnds.size() && laneEnds[lane] > x0) ++lane;
      // With all lanes busy, the bar goes into the one that frees up first and overlaps what is
      // there, so no sound is dropped.
      if (lane == laneEnds.size())
        lane = static_cast<size_t>(std::min_element(laneEnds.begin(), laneEnds.end()) -
                                   laneEnds.begin());
      // In an overlapped lane the bar already there may reach further right than the new one, and
      // its end must not be lost.
      laneEnds[lane] = std::max(laneEnds[lane], x1);
      const double top = y + 2 + static_cast<double>(lane) * kLaneHeight;
      const Sound& s = *b.first;
      std::string hover = s.clip + " (" + s.mode + ", volume " + Num(s.volume, 3) + ") " +
                          Seconds(b.start) + " to " + Seconds(b.end);
      if (b.count > 1) hover = std::to_string(b.count) + " × " + hover;
      if (!b.last->lengthKnown) hover += "; the trace has no length for it";
      if (!b.last->cutBy.empty()) hover += "; cut: " + b.last->cutBy;
      std::string cls = "sound " + s.mode;
      if (!b.last->lengthKnown) cls += " unknown";
      Append("<rect class=\"" + cls + "\" x=\"" + Num(x0, 2) + "\" y=\"" + Num(top) +
             "\" width=\"" + Num(x1 - x0, 2) + "\" height=\"" + Num(kLaneHeight - 2) + "\">" +
             Title(hover) + "</rect>");
      if (!b.last->cutBy.empty() && b.end <= to_) CutMark(x1, top, kLaneHeight - 2);
      const std::string label =
          LastPart(s.clip) + (b.count > 1 ? " ×" + std::to_string(b.count) : "");
      PlaceInside(labels[lane], label, x0, x1, top + 10.5, hover);
    }
    // Pauses are drawn after the sounds, over the full height of the row, so the hatching covers
    // the bars. There is at least one lane, so lane 0 can take the label.
    for (const Span& p : channel.pauses) {
      if (!Visible(p.start, p.end)) continue;
      const double x0 = X(p.start), x1 = std::max(X(p.end), x0 + 1);
      const std::string hover = p.detail + ", " + Seconds(p.start) + " to " + Seconds(p.end);
      Append("<rect class=\"paused\" x=\"" + Num(x0) + "\" y=\"" + Num(y + 1) + "\" width=\"" +
             Num(x1 - x0) + "\" height=\"" + Num(row.height - 2) + "\">" + Title(hover) +
             "</rect>");
      PlaceInside(labels[0], "paused", x0, x1, y + 12.5, hover);
    }
    if (!channel.volume.empty()) {
      const double bottom = y + row.height - 1, height = row.height - 3;
      auto Y = [&](double v) { return bottom - std::clamp(v, 0.0, 1.0) * height; };
      std::string hover = "volume";
      int shown = 0;
      // Lists the first three changes inside this window; the counter moves only for those,
      // because the time tests come before it in the condition. A volume set before the window
      // still shapes the line but is not listed.
      for (const auto& v : channel.volume)
        if (v.t >= from_ && v.t <= to_ && shown++ < kTitleDetails)
          hover += " " + Num(v.value, 3) + " at " + Seconds(v.t) + ";";
      Append("<path class=\"volume\" d=\"" + StepPath(channel.volume, Y) + "\">" + Title(hover) +
             "</path>");
    }
    Append("</g>");
  }

  void DrawTicks(const Row& row, double y) {
    const std::vector<Tick>& ticks = row.property == "triggers"   ? run_.triggers
                                     : row.property == "spawns"   ? run_.spawns
                                     : row.property == "destroys" ? run_.destroys
                                                                  : run_.warnings;
    // Ticks a few pixels apart are one tick with a count; a label shows when it ends before
    // the next tick, so no tick crosses a label.
    struct Group {
      // Index of the group's first tick and the number of ticks; these are neighbours in the list,
      // as ticks come in time order.
      size_t first, count;
      double x;
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < ticks.size(); ++i) {
      if (ticks[i].t < from_ || ticks[i].t > to_) continue;
      const double x = X(ticks[i].t);
      // Distance is taken from the group's first tick, so a long row of close ticks does not
      // become one group. Ticks at 100, 103 and 106 pixels give one group of two at 100 and a new
      // one at 106.
      if (!groups.empty() && x - groups.back().x <= kTickGroup)
        ++groups.back().count;
      else
        groups.push_back({i, 1, x});
    }
    Append("<g class=\"ticks " + row.property + "\">");
    for (size_t g = 0; g < groups.size(); ++g) {
      const auto [i, count, x] = groups[g];
      std::string hover = Seconds(ticks[i].t) + ": " + ticks[i].detail;
      // Details of up to three ticks are listed: a group of five shows three and then "and 2
      // more".
      for (size_t k = i + 1; k < i + count && k < i + kTitleDetails; ++k)
        hover += "\n" + Seconds(ticks[k].t) + ": " + ticks[k].detail;
      if (count > kTitleDetails)
        hover += "\nand " + std::to_string(count - kTitleDetails) + " more";
      Append("<line class=\"tick\" x1=\"" + Num(x) + "\" y1=\"" + Num(y + 2) + "\" x2=\"" + Num(x) +
             "\" y2=\"" + Num(y + row.height - 2) + "\">" + Title(hover) + "</line>");
      const std::string label =
          Truncate(ticks[i].label, 24) + (count > 1 ? " ×" + std::to_string(count) : "");
      // The last label has no tick after it and may run up to 20 pixels past the strip, which is
      // well inside the gap to the next one.
      const double next = g + 1 < groups.size() ? groups[g + 1].x : X(to_) + 20;
      if (x + 3 + TextWidth(label) + 3 <= next)
        Text(x + 3, y + row.height / 2 + 4, label, "label", hover);
    }
    Append("</g>");
  }

  // The picture's body, shared by all strips and added to in drawing order. It and the run belong
  // to the caller and must outlive the strip.
  std::string& out_;
  const Run& run_;
  double from_, to_, scale_, left_, top_;
  bool firstInLine_;
};

// Span kinds and sound modes from the timeline are used directly as class names, so a new one
// needs a fill here; without a rule SVG paints shapes black. Tick labels get their own dark colour
// because they stand on the light row and not inside a bar.
const char* kStyle = R"svg(<style>
text { font-family: 'DejaVu Sans Mono', monospace; font-size: 11px; fill: #222; }
text.caption { font-weight: bold; }
text.legend { fill: #555; }
text.rowname { fill: #333; }
text.label { fill: #fff; }
.ticks text.label { fill: #333; }
.rowbg { fill: #f4f4f4; stroke: #fff; stroke-width: 1; }
.sec { stroke: #bbb; stroke-width: 1; }
.sec.major { stroke: #ddd; }
.mark { stroke: #8a5a00; stroke-width: 1; stroke-dasharray: 3 2; }
text.marklabel { fill: #8a5a00; }
.over { fill: #fff; }
.unit { stroke: #999; stroke-dasharray: 2 2; }
.float { fill: none; stroke: #d0a000; stroke-width: 1.5; }
.volume { fill: none; stroke: #ff8c1a; stroke-width: 1.5; }
.sound.oneshot { fill: #3b78c4; }
.sound.play { fill: #6a4fc4; }
.sound.unknown { fill-opacity: 0.5; stroke: #3b78c4; stroke-dasharray: 2 1; }
.cut { fill: #d22; }
.paused { fill: url(#hatch); stroke: #777; }
.preparing { fill: #9bc59d; }
.playing { fill: #2e7d32; }
.blocked { fill: #c62828; }
.background { fill: #757575; }
.value { fill: #00796b; }
.value.odd { fill: #26a69a; }
.tick { stroke: #444; stroke-width: 1.5; }
.ticks.warnings .tick { stroke: #d22; }
</style>
<defs><pattern id="hatch" width="6" height="6" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="6" height="6" fill="#ddd" fill-opacity="0.7"/><line x1="0" y1="0" x2="0" y2="6" stroke="#666" stroke-width="2"/></pattern></defs>
)svg";

// Each entry is one line of text in the picture. SVG text does not wrap by itself, so sentences
// are split by hand; string pieces without a comma between them join into one entry.
const char* kLegend[] = {
    "Each run (a scene from its load to its teardown) is a strip with its own clock; hover for "
    "full text.",
    "Colour bands: the colour each frame; a colour brighter than 1 is painted at its hue with its "
    "brightest",
    "channel at 1, and the white strip on the band's top shows how far above 1 it goes (solid at 2 "
    "or more).",
    "Float lines scale from 0 to the row's maximum; the dashed line is 1. Sound bars: ×N repeats, "
    "red end: cut",
    "short (stop, new play, end of scene); hatched: the channel paused; orange line: the channel's "
    "volume."};

}  // namespace

void WriteSvg(const Timeline& timeline, const SvgOptions& options, std::ostream& out) {
  const std::vector<Row> rows = RowsOf(timeline);
  double total = 0;
  // Runs without any length count as a short moment, which also keeps the divisions by a run's end
  // below from dividing by zero.
  for (const Run& run : timeline.runs) total += std::max(run.end, kShortestRun);
  double scale = options.pixelsPerSecond > 0 ? options.pixelsPerSecond : kDefaultScale;
  // Applies when the caller set no scale: 800 s at 40 pixels a second would be 32000 pixels, so
  // the scale drops to 20. Without runs the total is 0 and this division is not reached.
  if (options.pixelsPerSecond <= 0 && total * scale > kMaxPixels) scale = kMaxPixels / total;
  // A run of a moment (a restart, a few clicks) is drawn wider, or nothing in it reads; but
  // not when many of them would take the picture over its size.
  auto zoomed = [&](double end) {
    // A run of 3 s is drawn at 160 pixels a second and fills 480 pixels. For one of 20 s the
    // result would be 24, so the normal scale of 40 stays.
    return std::max(scale, std::min(kShortRunPixels / end, kMostZoom));
  };
  double zoomedPixels = 0;
  for (const Run& run : timeline.runs) {
    const double end = std::max(run.end, kShortestRun);
    zoomedPixels += end * zoomed(end);
  }
  // Widening is decided for all runs together: either all short runs get it or none does.
  const bool zoom = zoomedPixels <= kMaxPixels;

  std::string body;
  body.reserve(1 << 20);
  double y = 24;
  for (const char* line : kLegend) {
    body +=
        "<text class=\"legend\" x=\"6\" y=\"" + Num(y + 14) + "\">" + Escape(line) + "</text>\n";
    y += 14;
  }
  y += 14;
  // Strips go side by side while they fit in a line, so many short runs make a page, not a
  // ribbon.
  double widest = 0, cursor = kGutter, lineTop = y, lineBottom = y;
  // The lower bound keeps the seconds in a strip above zero, so the number of parts stays finite.
  const double lineWidth = std::max(options.stripPixels, 100.0);
  for (size_t r = 0; r < timeline.runs.size(); ++r) {
    const Run& run = timeline.runs[r];
    const double end = std::max(run.end, kShortestRun);
    const double runScale = zoom ? zoomed(end) : scale;
    const double stripSeconds = lineWidth / runScale;
    // With lines of 1600 pixels at 40 pixels a second a part holds 40 s, and a run of 100 s gets
    // three parts, the last from 80 to 100. The small allowance stops a run that fits exactly from
    // getting an extra, empty part through rounding.
    const int parts = std::max(1, static_cast<int>(std::ceil(end / stripSeconds - 1e-9)));
    for (int p = 0; p < parts; ++p) {
      const double from = p * stripSeconds, to = std::min(end, from + stripSeconds);
      std::string caption = "run " + std::to_string(r + 1) + (r > 0 ? " (after a restart)" : "") +
                            ", trace line " + std::to_string(run.firstLine) + ", " + Num(from, 2) +
                            "–" + Num(to, 2) + " s";
      if (parts > 1) caption += ", part " + std::to_string(p + 1) + " of " + std::to_string(parts);
      if (runScale > scale) caption += ", drawn " + Num(runScale / scale, 1) + "× wider";
      const double stripWidth = (to - from) * runScale;
      // A strip that is first in its line is placed there whatever its width, so a new line is not
      // started twice for the same strip.
      if (cursor > kGutter && cursor + stripWidth > kGutter + lineWidth) {
        cursor = kGutter;
        lineTop = lineBottom;
      }
      Strip strip(body, run, from, to, runScale, cursor, lineTop, cursor == kGutter);
      // The line is as deep as its deepest strip, and the next line starts there.
      lineBottom = std::max(lineBottom, strip.Draw(rows, caption));
      widest = std::max(widest, cursor + stripWidth - kGutter);
      cursor += stripWidth + kStripGap;
    }
  }
  y = lineBottom;
  // The margin of 24 pixels leaves room for labels that reach up to 20 past the last strip; the
  // minimum keeps the title and legend readable when the runs are narrow or there are none.
  const double width = std::max(kGutter + widest + 24, 760.0);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(width) << "\" height=\""
      << Num(y) << "\" viewBox=\"0 0 " << Num(width) << " " << Num(y) << "\">\n"
      << kStyle << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
      << "<text class=\"caption\" x=\"6\" y=\"18\">" << Escape(options.title) << " — "
      << timeline.runs.size() << " run" << (timeline.runs.size() == 1 ? "" : "s") << ", "
      << timeline.events << " events</text>\n"
      << body << "</svg>\n";
}

}  // namespace timeline
