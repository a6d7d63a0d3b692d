// The texture names a map is checked against: the catalogue the editor would
// build from a folder, reduced to its names.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelmar {

class TextureNames {
 public:
  // Scans `folder` with the editor's catalogue code (no log lines).
  static TextureNames Load(const std::string& folder);
  // Names in catalogue order with no folder behind them.
  explicit TextureNames(std::vector<std::string> names, std::string folder = "");

  size_t Count() const { return names_.size(); }
  const std::string& Name(int index) const { return names_[static_cast<size_t>(index)]; }
  const std::vector<std::string>& Names() const { return names_; }
  const std::string& Folder() const { return folder_; }

  // The editor's lookup: the highest index with exactly this name, or -1.
  int Find(std::string_view name) const;
  // How many catalogue entries bear exactly this name.
  int CountNamed(std::string_view name) const;
  // A catalogue name equal to `name` but for letter case and surrounding
  // spaces, or nullptr: the likely intent behind a name that matches nothing.
  const std::string* NearMiss(std::string_view name) const;
  // The folder's files that became entries named `name`, in catalogue order
  // (found again by listing and decoding once; empty without a folder).
  std::vector<std::string> FilesNamed(std::string_view name) const;

 private:
  struct Entry {
    int highest = -1;
    int count = 0;
  };
  std::vector<std::string> names_;
  std::string folder_;
  size_t longest_ = 0;  // no longer text can match a name
  std::unordered_map<std::string, Entry> byName_;
  std::unordered_map<std::string, std::string> byLooseName_;
  // FilesNamed decodes files again; each name's answer is kept.
  mutable std::unordered_map<std::string, std::vector<std::string>> filesByName_;
};

}  // namespace kelmar
