#pragma once
// The persistent data folder in a page: a folder of emscripten's virtual file system kept in
// the browser's IndexedDB (IDBFS). It is read once before the app starts; afterwards each
// flush writes the folder back. Writing is asynchronous in the browser: a flush asked for
// while one is running runs once more after it, so the last state always lands.
//
// Limitations: emscripten only. A browser that refuses storage (a private window, a full
// disk, a quota) leaves the folder in memory only, and the page says once that the settings
// will not be kept.
#include <string>

namespace eng {

// Mounts `folder` on the browser's storage and reads it back; `ready` runs once that is done
// (with false when the storage could not be read: the folder starts empty).
void MountPersistentFolder(const std::string& folder, void (*ready)(bool ok));
// Writes every mounted folder back to the browser's storage.
void FlushPersistentFolders();

}  // namespace eng
