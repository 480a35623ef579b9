#pragma once
// Checks a generated resource tree against its index by reading the files themselves: WAV
// headers, PNG headers, and the video container through libavformat. Independent of the
// generator's own readers, so a fault on either side shows.
#include <filesystem>
#include <string>
#include <vector>

namespace contentcheck {

// Every way in which root/index.json, root/web.json (the page's copy of each sound and video)
// and the files under root disagree; empty when they agree.
std::vector<std::string> IndexDisagreements(const std::filesystem::path& root);

}  // namespace contentcheck
