// Saves the store and the background image file in a loop until it is killed: the process
// the kill-during-save test kills at random points. Each round N writes the store with "a"
// and "b" both N and the image file with "pic<N>", so a reader can tell a whole round.
//   save_loop DATA_FOLDER FIRST_ROUND
#include <cstdlib>
#include <string>

#include "Engine/Storage/BinaryStringFile.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Storage/KeyValueStore.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  eng::SetDataFolder(argv[1]);
  const int first = std::atoi(argv[2]);
  for (int round = first; round < first + 1000000; ++round) {
    eng::KeyValueStore store(eng::DataPath("prefs.json"));
    store.SetInt("a", round);
    store.SetInt("b", round);
    store.SetFloat("padding", static_cast<float>(round) * 0.5f);
    if (!store.Save()) return 3;
    if (!eng::SaveStringFile(eng::DataPath("imageData.dat"), "pic" + std::to_string(round))) return 4;
  }
  return 0;
}
