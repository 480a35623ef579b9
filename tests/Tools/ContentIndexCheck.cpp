#include "ContentIndexCheck.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace contentcheck {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

uint32_t Be32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

struct Measured {
  double length = -1;
  // Seconds the container may run past the pictures: an Opus track starts 312 samples
  // (6.5 ms) early, and WebM moves both streams later by that, rounded up to 7 ms.
  double lead = 0;
  int width = -1, height = -1;
  std::string problem;
};

Measured Wav(const std::string& b) {
  Measured m;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) {
    m.problem = "not a RIFF/WAVE file";
    return m;
  }
  uint32_t rate = 0, channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = Le(b, at + 4, 4);
    if (id == "fmt ") {
      channels = Le(b, at + 10, 2);
      rate = Le(b, at + 12, 4);
      bits = Le(b, at + 22, 2);
      if (Le(b, at + 8, 2) != 1 || bits != 16 || channels != 1) m.problem = "not 16-bit mono PCM";
    } else if (id == "data") {
      if (rate == 0)
        m.problem = "data before fmt";
      else if (at + 8 + size != b.size())
        m.problem = "data chunk size disagrees with the file size";
      else
        m.length = static_cast<double>(size / 2) / rate;
      return m;
    }
    at += 8 + size + (size & 1);
  }
  m.problem = "no data chunk";
  return m;
}

Measured Png(const std::string& b) {
  Measured m;
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") || b.compare(12, 4, "IHDR")) {
    m.problem = "not a PNG file";
    return m;
  }
  m.width = static_cast<int>(Be32(b, 16));
  m.height = static_cast<int>(Be32(b, 20));
  return m;
}

// Container duration, and the frame count over the frame rate: a player sees the first, a
// decoder the second, and both must be the indexed length.
Measured Video(const fs::path& path, double* frameLength) {
  Measured m;
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) {
    m.problem = "libavformat cannot open it";
    return m;
  }
  // A VP8 picture stream, and an Opus sound track where the video has one.
  if (avformat_find_stream_info(fc, nullptr) < 0 || fc->nb_streams < 1 || fc->nb_streams > 2 ||
      fc->streams[0]->codecpar->codec_id != AV_CODEC_ID_VP8 ||
      (fc->nb_streams == 2 && fc->streams[1]->codecpar->codec_id != AV_CODEC_ID_OPUS) ||
      std::string(fc->iformat->name).find("webm") == std::string::npos) {
    m.problem = "not a VP8 WebM file (with an Opus sound track or none)";
  } else {
    const AVStream* s = fc->streams[0];
    m.width = s->codecpar->width;
    m.height = s->codecpar->height;
    m.length = static_cast<double>(fc->duration) / AV_TIME_BASE;
    if (fc->nb_streams == 2) m.lead = 0.008;
    AVPacket* packet = av_packet_alloc();
    int frames = 0;
    while (av_read_frame(fc, packet) >= 0) {
      if (packet->stream_index == 0) ++frames;
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    *frameLength = frames / av_q2d(s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate);
  }
  avformat_close_input(&fc);
  return m;
}

const std::map<std::string, std::string> kExtension = {
    {"audio", ".wav"}, {"sprite", ".png"}, {"video", ".webm"}, {"data", ".json"}};

// The page's list: one entry for each indexed sound and video, naming the desktop's file and
// the page's copy (.mp3, .mp4) beside it, with its size and a lead-in of 0 … 0.1 s. Adds the
// listed copies to `listed`.
std::vector<std::string> WebListDisagreements(const fs::path& root,
                                              const std::map<std::string, std::string>& media,
                                              std::set<std::string>& listed) {
  const std::optional<std::string> text = Slurp(root / "web.json");
  if (!text) return {"no web.json beside the index"};
  const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
  if (list.is_discarded() || !list.is_object() || list.value("version", 0) != 1 ||
      !list.contains("media") || !list["media"].is_array()) {
    return {"web.json is not {\"version\":1,\"media\":[...]}"};
  }
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const nlohmann::json& e : list["media"]) {
    const std::string path = e.value("path", ""), web = e.value("web", "");
    auto fail = [&](const std::string& what) { out.push_back("web.json: " + path + ": " + what); };
    auto kind = media.find(path);
    if (kind == media.end() || !seen.insert(path).second) {
      fail("not an indexed sound or video, or listed twice");
      continue;
    }
    const std::string ext = kind->second == "audio" ? ".wav" : ".webm";
    if (e.value("file", "") != path + ext ||
        web != path + (kind->second == "audio" ? ".mp3" : ".mp4")) {
      fail("names the files " + e.value("file", "") + " and " + web);
      continue;
    }
    listed.insert(web);
    std::error_code ec;
    const auto size = fs::file_size(root / web, ec);
    if (ec || e.value("bytes", -1.0) != static_cast<double>(size)) fail("size differs from the file's");
    const double lead = e.value("lead", -1.0);
    if (lead < 0 || lead > 0.1) fail("lead-in " + std::to_string(lead) + " s");
  }
  if (seen.size() != media.size()) {
    out.push_back("web.json lists " + std::to_string(seen.size()) + " of the " +
                  std::to_string(media.size()) + " sounds and videos");
  }
  return out;
}

}  // namespace

std::vector<std::string> IndexDisagreements(const fs::path& root) {
  std::vector<std::string> out;
  const std::optional<std::string> text = Slurp(root / "index.json");
  if (!text) return {"no index.json in " + root.string() + " (build the content target)"};
  const nlohmann::json index = nlohmann::json::parse(*text, nullptr, false);
  if (index.is_discarded() || !index.is_object() || index.value("version", 0) != 1 ||
      !index.contains("resources") || !index["resources"].is_array()) {
    return {"index.json is not {\"version\":1,\"resources\":[...]}"};
  }
  std::set<std::string> indexed = {"index.json", "manifest.json", "web.json"};
  std::map<std::string, std::string> mediaKinds;  // path -> kind, of the sounds and videos
  std::string previous;
  for (const nlohmann::json& e : index["resources"]) {
    const std::string path = e.value("path", ""), kind = e.value("kind", ""),
                      file = e.value("file", "");
    auto fail = [&](const std::string& what) { out.push_back(path + ": " + what); };
    if (path <= previous) fail("not sorted after " + previous);
    previous = path;
    auto ext = kExtension.find(kind);
    if (ext == kExtension.end() || file != path + ext->second) {
      fail("kind \"" + kind + "\" does not match file \"" + file + "\"");
      continue;
    }
    indexed.insert(file);
    if (kind == "audio" || kind == "video") mediaKinds[path] = kind;
    const std::optional<std::string> bytes = Slurp(root / file);
    if (!bytes) {
      fail("file missing");
      continue;
    }
    double frameLength = -1;
    Measured m;
    if (kind == "audio")
      m = Wav(*bytes);
    else if (kind == "sprite")
      m = Png(*bytes);
    else if (kind == "video")
      m = Video(root / file, &frameLength);
    else if (nlohmann::json::parse(*bytes, nullptr, false).is_discarded())
      m.problem = "not JSON";
    if (!m.problem.empty()) {
      fail(m.problem);
      continue;
    }
    const double length = e.value("length", -1.0);
    // WAV lengths are exact; the container keeps milliseconds.
    if ((kind == "audio" || kind == "video") &&
        (m.length < length - (kind == "audio" ? 1e-9 : 1e-3) ||
         m.length > length + m.lead + (kind == "audio" ? 1e-9 : 1e-3))) {
      fail("indexed length " + std::to_string(length) + " but the file lasts " +
           std::to_string(m.length));
    }
    if (kind == "video" && std::abs(frameLength - length) > 1e-6) {
      fail("indexed length " + std::to_string(length) + " but frames / fps is " +
           std::to_string(frameLength));
    }
    if ((kind == "sprite" || kind == "video") &&
        (e.value("width", -2) != m.width || e.value("height", -2) != m.height)) {
      fail("indexed size differs from the file's " + std::to_string(m.width) + "x" +
           std::to_string(m.height));
    }
  }
  for (const std::string& p : WebListDisagreements(root, mediaKinds, indexed)) out.push_back(p);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (!indexed.count(rel)) out.push_back(rel + ": a file that the index does not list");
  }
  return out;
}

}  // namespace contentcheck
