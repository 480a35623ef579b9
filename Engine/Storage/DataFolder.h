#pragma once
// The app's persistent data folder: where preferences and the background choice live
// between runs. The folder is a setting of the app (a command-line option); by default it is
// the user's data folder for the app. Files inside it are named by plain file names only, so
// a name taken from the scene can never reach outside it.
#include <filesystem>
#include <string>
#include <string_view>

namespace eng {

// Relative folders are made absolute at once, so a later change of the working folder does
// not move the data. An empty path is refused with a warning.
void SetDataFolder(std::filesystem::path folder);

// The folder set last, or DefaultDataFolder() when none was set. It may not exist yet: the
// first write creates it.
const std::filesystem::path& DataFolder();

// $XDG_DATA_HOME/riseeye, else $HOME/.local/share/riseeye, else ./riseeye-data (absolute).
// Unset, empty and relative variables are passed over.
std::filesystem::path DefaultDataFolder();

// DataFolder() joined with a plain file name. A name that is empty, ".", "..", absolute or
// holds a directory separator is refused: the result is empty and one error is logged.
std::filesystem::path DataPath(std::string_view fileName);

// How the trace names a file: relative to the data folder when inside it ("prefs.json"),
// else the whole path. Always valid UTF-8.
std::string RelativeToDataFolder(const std::filesystem::path& file);

// How messages name a file: the whole path, always valid UTF-8.
std::string DisplayPath(const std::filesystem::path& file);

}  // namespace eng
