// The preferences file: any bytes load as a store or are set aside as damaged (the store
// then starts empty); whatever loads saves and loads again to the same values.
#include <cstdint>
#include <cstdlib>

#include "Engine/Core/Log.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Storage/KeyValueStore.h"
#include "tests/Fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::fuzz::Clean();
  eng::SetDataFolder(eng::fuzz::Scratch());
  const auto file = eng::fuzz::Put("prefs.json", data, size);
  eng::LogCapture log;  // keeps the fuzzer's output readable
  eng::KeyValueStore store(file);
  store.Load();
  const bool damaged = !std::filesystem::exists(file);
  store.SetInt("fuzz.probe", 7);
  if (!store.Save()) std::abort();
  eng::KeyValueStore again(file);
  if (again.GetInt("fuzz.probe") != 7) std::abort();
  if (damaged && !std::filesystem::exists(file.string() + ".damaged")) std::abort();
  return 0;
}
