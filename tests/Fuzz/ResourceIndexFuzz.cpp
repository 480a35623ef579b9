// The resource index: any bytes open as an index or are refused with a message; whatever
// opens answers loads of every kind without leaving the resource root.
#include <cstdint>
#include <cstdlib>

#include "Engine/Core/Log.h"
#include "Engine/Resources/Resources.h"
#include "tests/Fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::fuzz::Clean();
  eng::fuzz::Put("index.json", data, size);
  eng::fuzz::Put("Data/table.json", data, size);
  eng::LogCapture log;
  eng::ResourceStore store;
  std::string error;
  if (!store.Open(eng::fuzz::Scratch(), &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const char* path : {"Data/table", "Image/a", "Audio/a", "Video/a", "a", "../index"}) {
    store.LoadData(path);
    store.LoadSprite(path);
    store.LoadAudio(path);
    store.LoadVideo(path);
  }
  return 0;
}
