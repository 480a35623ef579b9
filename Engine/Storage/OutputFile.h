#pragma once
// The one rule for every file the app writes as output (a snapshot, a screenshot, a trace, a
// timeline, a recording):
// - a regular file, or a name nothing holds yet, is replaced atomically: the output goes into
//   a temporary file in the same folder, which is renamed over the name when it is complete;
// - a symbolic link is followed, and its target replaced the same way (the link stays);
// - anything else in the name's place (a device, a FIFO, a folder) is refused;
// - "-" is standard output, written as it goes;
// - a write that fails is reported and leaves no partial file: the name keeps what it held.
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace eng {

class OutputFile {
 public:
  OutputFile();
  ~OutputFile();  // an output never committed leaves nothing behind
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks `name` against the rule and opens its temporary file. False with why ("not a
  // regular file (a FIFO)", "the folder d does not exist") when it cannot be written.
  bool Open(const std::filesystem::path& name, std::string* why);
  // Where the output goes once open (standard output for "-"); a write that fails sets the
  // stream's badbit and is reported by Commit.
  std::ostream& stream();
  // Makes the output the name's content. False with why when any write failed.
  bool Commit(std::string* why);
  bool isOpen() const;

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  bool standardOutput_ = false;
};

// Open, write `bytes`, Commit.
bool WriteOutput(const std::filesystem::path& name, std::string_view bytes, std::string* why);

// Where an output named `name` goes, by the rule: the name itself, or the end of its chain of
// symbolic links. False with why when nothing may be written there.
bool ResolveOutput(const std::filesystem::path& name, std::filesystem::path& target,
                   std::string* why);

}  // namespace eng
