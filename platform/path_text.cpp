/*
 * Splits and joins slash-separated path text by searching with rfind for the last '/' or '.'; only
 * '/' counts as a separator, and no function here touches the file system.
 */
#include "platform/path_text.h"

namespace kelmar {

std::string StripExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  const size_t slash = name.rfind('/');
  // In "a.b/c" the dot is at 1 and the slash at 3, so the name comes back whole.
  if (slash != std::string_view::npos && slash > dot) return std::string(name);  // dot in a folder name
  return std::string(name.substr(0, dot));
}

std::string StripDirectory(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  // A folder that already ends in '/' gets no second one: "maps/" and "x" give "maps/x".
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The only slash is the first character, so the folder is the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace kelmar
