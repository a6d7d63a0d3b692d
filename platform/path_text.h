// Path text: joining a folder and a name, the name and folder of a path,
// its suffix. Text only; nothing here looks at the file system.
#pragma once
#include <string>
#include <string_view>

namespace kelmar {

// "brick.png" -> "brick", "Wall.Old.PNG" -> "Wall.Old", ".png" -> "".
std::string StripExtension(std::string_view name);
// "textures/brick.png" -> "brick.png".
std::string StripDirectory(std::string_view path);
// Joins a folder and a name; an empty folder means the working directory.
std::string JoinPath(std::string_view folder, std::string_view name);
// "maps/E1M1.qm" -> "maps", "E1M1.qm" -> ".", "/E1M1.qm" -> "/".
std::string FolderOf(const std::string& path);

}  // namespace kelmar
