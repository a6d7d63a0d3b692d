#include "platform/folder_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kelmar {

std::optional<std::string> FolderProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return std::string("not a folder");
  // Listing needs read permission, entering it (opening what it holds) search.
  if (::access(path.c_str(), R_OK | X_OK) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

std::optional<std::string> AbsolutePath(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_relative()) {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE || buffer.size() > (size_t{1} << 20)) return std::nullopt;
      buffer.resize(buffer.size() * 2);
    }
    p = std::filesystem::path(buffer.data()) / p;
  }
  std::string normal = p.lexically_normal().string();
  // "/a/b/" names the folder b; the trailing slash is dropped, not the root.
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace kelmar
