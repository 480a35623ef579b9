#include "ContentGen/Generator.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <thread>
#include <tuple>

#include "ContentGen/Catalog.h"
#include "ContentGen/Files.h"
#include "ContentGen/Font.h"
#include "ContentGen/Mp3.h"
#include "ContentGen/Png.h"
#include "ContentGen/Speech.h"
#include "ContentGen/Sprites.h"
#include "ContentGen/Synth.h"
#include "ContentGen/Video.h"
#include "ContentGen/Wav.h"

namespace contentgen {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr size_t kMaxProblemsShown = 25;

struct Environment {
  std::shared_ptr<const Font> font;
  Speech speech;
  const Catalog* catalog = nullptr;
  fs::path dataDir;
  fs::path outDir;
  fs::path tempDir;
};

struct Made {
  std::vector<std::string> problems;
  json entry;  // the manifest entry; empty on failure
};

int UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

bool Contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// The page's copy of a sound or video, beside the desktop's file: "" for other kinds.
std::string WebFile(const Resource& r) {
  const char* extension = WebExtension(r.kind);
  return *extension ? r.path + extension : std::string();
}

// The sound a video's recipe names as its sound track ("sound": a resource path); null when
// it names none, or one the catalog leaves out (the video is then silent).
const Resource* SoundOf(const Resource& video, const Catalog& catalog) {
  const json* sound = video.kind == Kind::Video ? Member(video.recipe, "sound") : nullptr;
  if (!sound || !sound->is_string()) return nullptr;
  const std::string path = sound->get<std::string>();
  auto it = std::lower_bound(catalog.resources.begin(), catalog.resources.end(), path,
                             [](const Resource& r, const std::string& p) { return r.path < p; });
  return it != catalog.resources.end() && it->path == path && it->kind == Kind::Audio ? &*it
                                                                                        : nullptr;
}

// Everything that decides the bytes of a resource; equal hashes mean the file can stay.
std::string RecipeHash(const Resource& r, const Environment& env, const std::string& dataBytes) {
  const std::string recipe = Dump(r.recipe);
  std::string material = std::string(kGeneratorVersion) + "\n" + KindName(r.kind) + "\n" + recipe;
  if (*WebExtension(r.kind)) material += Cat({"\nweb ", kWebFormats});
  switch (r.kind) {
    case Kind::Audio:
      if (Contains(recipe, "\"type\":\"speech\"")) material += "\nspeech " + env.speech.Identity();
      break;
    case Kind::Sprite:
    case Kind::Video:
      material += "\npalette " + Dump(env.catalog->paletteSource);
      if (r.kind == Kind::Video || Contains(recipe, "\"op\":\"text\"")) {
        material += "\nfont " + env.font->Identity();
      }
      if (const Resource* sound = SoundOf(r, *env.catalog))
        material += "\nsound " + RecipeHash(*sound, env, {});
      break;
    case Kind::Data: material += "\nbytes " + Hex64(Fnv1a(dataBytes)); break;
  }
  return Hex64(Fnv1a(material));
}

// The data file a "copy" recipe names: a plain file of the data folder, nothing above it.
std::optional<std::string> DataSource(const Resource& r, const fs::path& dataDir,
                                      std::vector<std::string>& problems) {
  Params p(r.recipe, r.path, problems);
  const std::string name = p.Str("copy", "");
  p.CheckAllUsed();
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == "." || name == "..") {
    p.Problem("\"copy\" must name a file of the data folder");
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadFile(dataDir / name);
  if (!bytes) p.Problem(Cat({"cannot read ", (dataDir / name).string()}));
  return bytes;
}

Made MakeResource(const Resource& r, const Environment& env, const std::string& dataBytes) {
  Made made;
  Params p(r.recipe, r.path, made.problems);
  const fs::path file = env.outDir / r.File();
  json entry = {{"kind", KindName(r.kind)}, {"file", r.File()}};
  const DrawContext draw{&env.catalog->palette, env.font.get()};
  std::string written;
  switch (r.kind) {
    case Kind::Audio: {
      const AudioContext audio{&env.speech, env.tempDir.string()};
      const std::vector<float> samples = RenderAudio(p, audio);
      if (samples.empty()) p.Problem("the recipe makes no sound");
      if (!p.Ok()) break;
      written = EncodeWav(samples, kSampleRate);
      entry["length"] = static_cast<double>(samples.size()) / kSampleRate;
      std::string error;
      std::optional<Mp3> mp3 = EncodeMp3(samples, kSampleRate, &error);
      if (!mp3) {
        p.Problem(error);
        break;
      }
      if (std::string e = WriteFileAtomic(env.outDir / WebFile(r), mp3->bytes); !e.empty()) {
        p.Problem(e);
        break;
      }
      entry["web"] = {{"file", WebFile(r)},
                      {"lead", static_cast<double>(mp3->leadSamples) / kSampleRate}};
      break;
    }
    case Kind::Sprite: {
      const SpritePlacement placement = ReadSpritePlacement(p);
      const Canvas canvas = RenderSprite(p, draw);
      if (!p.Ok()) break;
      written = EncodePng(canvas);
      entry["width"] = canvas.Width();
      entry["height"] = canvas.Height();
      entry["pivot"] = {placement.pivotX, placement.pivotY};
      entry["pixelsPerUnit"] = placement.pixelsPerUnit;
      break;
    }
    case Kind::Video: {
      // The sound track is made again from its own recipe (the same bytes as its file), so
      // that no job waits for another.
      json recipe = r.recipe;
      recipe.erase("sound");
      Params video(recipe, r.path, made.problems);
      std::vector<float> samples;
      SoundTrack track;
      if (const Resource* sound = SoundOf(r, *env.catalog)) {
        Params sp(sound->recipe, sound->path, made.problems);
        samples = RenderAudio(sp, AudioContext{&env.speech, env.tempDir.string()});
        track = {&samples, kSampleRate};
      }
      if (!p.Ok()) break;
      // The MP4's sound track starts where its pictures do: the container's edit list skips
      // the AAC encoder's lead-in for every player.
      std::optional<VideoInfo> info = RenderVideo(video, draw, file, track.samples ? &track : nullptr,
                                                  env.outDir / WebFile(r));
      if (!info) break;
      entry["web"] = {{"file", WebFile(r)}, {"lead", 0.0}};
      entry["length"] = static_cast<double>(info->frames) / info->fps;
      entry["width"] = info->width;
      entry["height"] = info->height;
      break;
    }
    case Kind::Data: written = dataBytes; break;
  }
  if (!p.Ok()) return made;
  if (r.kind != Kind::Video) {
    if (std::string e = WriteFileAtomic(file, written); !e.empty()) {
      p.Problem(e);
      return made;
    }
  }
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) {
    p.Problem(Cat({"cannot measure ", file.string()}));
    return made;
  }
  entry["size"] = size;
  if (entry.contains("web")) {
    const fs::path webFile = env.outDir / WebFile(r);
    const auto webSize = fs::file_size(webFile, ec);
    if (ec) {
      p.Problem(Cat({"cannot measure ", webFile.string()}));
      return made;
    }
    entry["web"]["size"] = webSize;
  }
  made.entry = std::move(entry);
  return made;
}

// Rough work per resource, so the longest jobs start first and the pool ends together.
double Cost(const Resource& r) {
  const std::string recipe = Dump(r.recipe);
  switch (r.kind) {
    case Kind::Video: return 1e7;
    case Kind::Audio:
      if (Contains(recipe, "\"type\":\"music\"")) return 5e6;
      return Contains(recipe, "\"type\":\"speech\"") ? 2e6 : 1e5;
    case Kind::Sprite: return 5e4;
    case Kind::Data: return 1;
  }
  return 1;
}

void RunParallel(size_t count, int threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  // This thread is one of the workers.
  const size_t workers = std::min(count, static_cast<size_t>(std::max(threads, 1)));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < workers; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

json ReadManifest(const fs::path& path, std::vector<std::string>& notes) {
  std::optional<std::string> text = ReadFile(path);
  if (!text) return json::object();
  std::optional<json> manifest = ParseJson(*text);
  const json* resources = manifest ? Member(*manifest, "resources") : nullptr;
  if (!resources || !resources->is_object()) {
    notes.push_back(std::string(kManifestFile) + " is damaged; making everything again");
    return json::object();
  }
  return *resources;
}

std::string EntryText(const json& entry, std::string_view field) {
  const json* v = Member(entry, field);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Writes text to path unless it already holds exactly that (a no-op run changes no file).
std::string WriteIfChanged(const fs::path& path, const std::string& text) {
  if (std::optional<std::string> old = ReadFile(path); old && *old == text) return {};
  return WriteFileAtomic(path, text);
}

std::string IndexText(const json& entries) {
  std::string text = "{\"version\":1,\"resources\":[";
  bool first = true;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const json& e = it.value();
    ordered_json line;
    line["path"] = it.key();
    for (const char* field : {"kind", "file", "length", "width", "height", "pivot", "pixelsPerUnit"}) {
      if (const json* v = Member(e, field)) line[field] = *v;
    }
    text += (first ? "\n" : ",\n") + Dump(line);
    first = false;
  }
  return text + "\n]}\n";
}

// {"version":1,"media":[{"path","file","web","bytes","lead","length"}…]}, sorted by path, one
// entry a line: for each sound and video, the desktop's file and the page's copy with its size
// and the seconds a decoder gives before the sound's first sample.
std::string WebListText(const json& entries) {
  std::string text = "{\"version\":1,\"media\":[";
  bool first = true;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const json* web = Member(it.value(), "web");
    if (!web || !web->is_object()) continue;
    ordered_json line;
    line["path"] = it.key();
    line["file"] = EntryText(it.value(), "file");
    line["web"] = EntryText(*web, "file");
    for (const auto& [to, from, owner] : {std::tuple{"bytes", "size", web}, {"lead", "lead", web},
                                          {"length", "length", &it.value()}}) {
      if (const json* v = Member(*owner, from)) line[to] = *v;
    }
    text += (first ? "\n" : ",\n") + Dump(line);
    first = false;
  }
  return text + "\n]}\n";
}

std::string ManifestText(const json& entries) {
  json manifest = {{"generator", kGeneratorVersion}, {"resources", entries}};
  return manifest.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Leftovers of an interrupted run: half-written files and the scratch folder.
void SweepPartFiles(const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> parts;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > kPartSuffix.size() && name.ends_with(kPartSuffix))
      parts.push_back(it->path());
  }
  for (const fs::path& p : parts) fs::remove_all(p, ec);
}

// Removes a file and the folders it leaves empty, up to (not including) the root.
void RemoveWithEmptyParents(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  for (fs::path dir = file.parent_path(); dir != root && dir.string().size() > root.string().size();
       dir = dir.parent_path()) {
    if (!fs::is_empty(dir, ec) || ec) break;
    fs::remove(dir, ec);
  }
}

void Report(std::ostream& err, const std::vector<std::string>& problems) {
  for (size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i) {
    err << "contentgen: error: " << problems[i] << "\n";
  }
  if (problems.size() > kMaxProblemsShown) {
    err << "contentgen: … and " << problems.size() - kMaxProblemsShown << " more problems\n";
  }
}

bool IsResourceFile(const std::string& file) {
  for (Kind k : {Kind::Audio, Kind::Sprite, Kind::Video, Kind::Data}) {
    for (const std::string ext : {KindExtension(k), WebExtension(k)}) {
      if (!ext.empty() && file.size() > ext.size() && file.ends_with(ext) &&
          CheckResourcePath(file.substr(0, file.size() - ext.size()), k).empty()) {
        return true;
      }
    }
  }
  return false;
}

// The file a manifest entry (or its "web" part) records is `file`, and it is there with the
// size recorded.
bool FileAsRecorded(const fs::path& root, const json* entry, const std::string& file) {
  const json* size = entry ? Member(*entry, "size") : nullptr;
  if (!size || !size->is_number_unsigned() || EntryText(*entry, "file") != file) return false;
  std::error_code ec;
  const auto actual = fs::file_size(root / file, ec);
  return !ec && size->get<uintmax_t>() == actual;
}

bool Selected(const std::string& path, const std::vector<std::string>& only) {
  return only.empty() || std::any_of(only.begin(), only.end(), [&](const std::string& prefix) {
           return path.compare(0, prefix.size(), prefix) == 0;
         });
}

Environment MakeEnvironment(const Options& options, const Catalog& catalog) {
  Environment env;
  env.font = Font::Load(options.font.empty() ? kDefaultFontPath : options.font);
  env.speech = Speech::Probe();
  env.catalog = &catalog;
  env.dataDir = options.data;
  env.outDir = options.out;
  env.tempDir = options.out / Cat({"speech", kPartSuffix});
  return env;
}

// What a run has to do: the entries of the files it keeps, and the resources it makes.
struct Plan {
  json entries = json::object();
  std::vector<size_t> jobs;  // indices into the wanted resources, longest first
  std::vector<std::string> hashes, dataBytes;
};

// A file stays when its recipe hash and its size are what the manifest says.
Plan PlanWork(const std::vector<Resource>& wanted, const Environment& env, const json& old,
              std::vector<std::string>& problems) {
  Plan plan;
  plan.hashes.resize(wanted.size());
  plan.dataBytes.resize(wanted.size());
  std::vector<double> cost(wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    const Resource& r = wanted[i];
    if (r.kind == Kind::Data) {
      std::optional<std::string> bytes = DataSource(r, env.dataDir, problems);
      if (!bytes) continue;
      plan.dataBytes[i] = std::move(*bytes);
    }
    plan.hashes[i] = RecipeHash(r, env, plan.dataBytes[i]);
    const json* before = Member(old, r.path);
    const std::string web = WebFile(r);
    if (before && EntryText(*before, "hash") == plan.hashes[i] &&
        FileAsRecorded(env.outDir, before, r.File()) &&
        (web.empty() || FileAsRecorded(env.outDir, Member(*before, "web"), web))) {
      plan.entries[r.path] = *before;
    } else {
      plan.jobs.push_back(i);
      cost[i] = Cost(r);
    }
  }
  std::stable_sort(plan.jobs.begin(), plan.jobs.end(),
                   [&](size_t a, size_t b) { return cost[a] > cost[b]; });
  return plan;
}

// Makes the planned resources on a pool of threads; returns how many were made.
int MakeAll(const std::vector<Resource>& wanted, const Environment& env, int threads, Plan& plan,
            std::vector<std::string>& problems) {
  std::vector<Made> made(plan.jobs.size());
  std::error_code ec;
  if (!plan.jobs.empty()) fs::create_directories(env.tempDir, ec);
  RunParallel(plan.jobs.size(), threads, [&](size_t k) {
    const size_t i = plan.jobs[k];
    made[k] = MakeResource(wanted[i], env, plan.dataBytes[i]);
  });
  fs::remove_all(env.tempDir, ec);
  int count = 0;
  for (size_t k = 0; k < plan.jobs.size(); ++k) {
    const size_t i = plan.jobs[k];
    problems.insert(problems.end(), made[k].problems.begin(), made[k].problems.end());
    if (made[k].entry.is_null()) continue;
    made[k].entry["hash"] = plan.hashes[i];
    plan.entries[wanted[i].path] = std::move(made[k].entry);
    ++count;
  }
  return count;
}

// The files a manifest entry records: the resource's own and the page's copy.
std::vector<std::string> FilesOf(const json& entry) {
  std::vector<std::string> files = {EntryText(entry, "file")};
  if (const json* web = Member(entry, "web"); web && web->is_object())
    files.push_back(EntryText(*web, "file"));
  return files;
}

// Removes the files of the old manifest that are not kept; returns how many resources went.
int RemoveStale(const fs::path& root, const json& old, const std::set<std::string>& keepFiles) {
  int removed = 0;
  for (auto it = old.begin(); it != old.end(); ++it) {
    bool any = false;
    for (const std::string& file : FilesOf(*it)) {
      // The manifest is a file in the output folder like any other: never let it name a file
      // outside the resource tree.
      if (keepFiles.count(file) || !IsResourceFile(file)) continue;
      RemoveWithEmptyParents(root, root / file);
      any = true;
    }
    removed += any ? 1 : 0;
  }
  return removed;
}

}  // namespace

std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::ostream& err) {
  Options o;
  const char* usage =
      "usage: contentgen --out DIR (--source REPO | --data DIR) [--only PREFIX]... [--jobs N] "
      "[--font FILE.ttf]\n";
  std::string source, out, data;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      err << usage;
      return std::nullopt;
    }
    std::string* text = a == "--source" ? &source
                        : a == "--out"  ? &out
                        : a == "--data" ? &data
                        : a == "--font" ? &o.font
                                        : nullptr;
    if (!text && a != "--only" && a != "--jobs") {
      err << "contentgen: unknown argument \"" << a << "\"\n" << usage;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      err << "contentgen: " << a << " needs a value\n" << usage;
      return std::nullopt;
    }
    const std::string& v = args[++i];
    if (text) {
      *text = v;
    } else if (a == "--only") {
      o.only.push_back(v);
    } else {
      o.jobs = std::atoi(v.c_str());
      if (o.jobs < 1) {
        err << "contentgen: --jobs needs a number from 1\n";
        return std::nullopt;
      }
    }
  }
  o.source = source;
  o.out = out;
  o.data = data;
  if (o.data.empty() && !o.source.empty()) o.data = o.source / "Assets" / "Data";
  if (o.out.empty() || o.data.empty()) {
    err << usage;
    return std::nullopt;
  }
  return o;
}

int Run(const Options& options, std::ostream& out, std::ostream& err, Summary* summary) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> problems;
  Catalog catalog = LoadCatalog(options.data, problems);
  if (!problems.empty()) {
    Report(err, problems);
    err << "contentgen: nothing was changed in " << options.out.string() << "\n";
    return 1;
  }
  std::vector<Resource> wanted;
  // Copies: the catalog stays whole, since a video's recipe names its sound by path.
  for (const Resource& r : catalog.resources) {
    if (Selected(r.path, options.only)) wanted.push_back(r);
  }
  std::error_code ec;
  fs::create_directories(options.out, ec);
  if (ec) {
    err << "contentgen: error: cannot create " << options.out.string() << ": " << ec.message()
        << "\n";
    return 1;
  }

  QuietLibav();
  const Environment env = MakeEnvironment(options, catalog);
  std::vector<std::string> notes = catalog.notes;
  if (!env.speech.Available())
    notes.push_back("espeak-ng is not installed: spoken lines are tones");
  if (env.font->Identity() == Font::Builtin()->Identity()) {
    notes.push_back("no TrueType font: labels use the built-in font");
  }
  const json old = ReadManifest(env.outDir / kManifestFile, notes);
  for (const std::string& n : notes) out << "contentgen: note: " << n << "\n";
  SweepPartFiles(env.outDir);

  Plan plan = PlanWork(wanted, env, old, problems);
  if (!problems.empty()) {
    Report(err, problems);
    return 1;
  }
  const int made =
      MakeAll(wanted, env, options.jobs > 0 ? options.jobs : UsableCpus(), plan, problems);

  std::set<std::string> keepFiles;
  for (auto it = plan.entries.begin(); it != plan.entries.end(); ++it) {
    for (const std::string& file : FilesOf(*it)) keepFiles.insert(file);
  }
  if (!problems.empty()) {
    // Keep the old entries of what was not removed, so the next run still knows about it.
    for (auto it = old.begin(); it != old.end(); ++it) {
      if (!plan.entries.contains(it.key()) && !keepFiles.count(EntryText(*it, "file"))) {
        plan.entries[it.key()] = *it;
      }
    }
    WriteIfChanged(env.outDir / kManifestFile, ManifestText(plan.entries));
    fs::remove(env.outDir / kIndexFile, ec);
    fs::remove(env.outDir / kWebListFile, ec);
    Report(err, problems);
    err << "contentgen: failed; made " << made << ", the index was removed\n";
    return 1;
  }

  const int removed = RemoveStale(env.outDir, old, keepFiles);
  std::string e = WriteIfChanged(env.outDir / kManifestFile, ManifestText(plan.entries));
  if (e.empty()) e = WriteIfChanged(env.outDir / kIndexFile, IndexText(plan.entries));
  if (e.empty()) e = WriteIfChanged(env.outDir / kWebListFile, WebListText(plan.entries));
  if (!e.empty()) {
    fs::remove(env.outDir / kIndexFile, ec);
    fs::remove(env.outDir / kWebListFile, ec);
    err << "contentgen: error: " << e << "\n";
    return 1;
  }

  Summary s;
  s.made = made;
  s.kept = static_cast<int>(wanted.size()) - made;
  s.removed = removed;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char line[160];
  std::snprintf(line, sizeof line, "contentgen: made %d, kept %d, removed %d, in %.2f s\n", s.made,
                s.kept, s.removed, s.seconds);
  out << line;
  if (summary) *summary = s;
  return 0;
}

}  // namespace contentgen
