// contentgen: makes the toy's sprites, sounds, videos and resource index from content.json and
// the two tables. See Tools/README.md.
#include <iostream>
#include <string>
#include <vector>

#include "ContentGen/Generator.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<contentgen::Options> options = contentgen::ParseArguments(args, std::cerr);
  if (!options) return 2;
  return contentgen::Run(*options, std::cout, std::cerr);
}
