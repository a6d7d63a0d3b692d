// The texture names a map is checked against: a names-only Catalogue of a
// folder (or of a given list), with the questions the checker asks about it.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalogue/catalogue.h"

namespace kelmar {

class TextureNames {
 public:
  // Scans `folder` as the editor does, keeping the names only (no log lines).
  static TextureNames Load(const std::string& folder);
  // Names in catalogue order with no folder behind them, taken as given.
  explicit TextureNames(const std::vector<std::string>& names, std::string folder = "");

  const Catalogue& catalogue() const { return catalogue_; }
  size_t Count() const { return catalogue_.Count(); }
  const std::string& Name(int index) const { return catalogue_.textureNames[static_cast<size_t>(index)]; }
  const std::vector<std::string>& Names() const { return catalogue_.textureNames; }
  const std::string& Folder() const { return folder_; }
  // The folder's image files the scan skipped because a map file cannot store their names.
  const std::vector<std::string>& SkippedFiles() const { return catalogue_.skippedFiles; }

  // The editor's lookup: the highest index with exactly this name, or -1.
  int Find(std::string_view name) const { return name.size() > longest_ ? -1 : catalogue_.Find(name); }
  // Whether `name` is the name of a file the scan skipped (see SkippedFiles).
  bool Skipped(std::string_view name) const;
  // How many catalogue entries bear exactly this name.
  int CountNamed(std::string_view name) const;
  // A catalogue name equal to `name` but for letter case and surrounding
  // spaces, or nullptr: the likely intent behind a name that matches nothing.
  const std::string* NearMiss(std::string_view name) const;
  // The folder's files that became entries named `name`, in catalogue order
  // (found again by listing and decoding once; empty without a folder).
  std::vector<std::string> FilesNamed(std::string_view name) const;

 private:
  TextureNames(Catalogue catalogue, std::string folder);
  void Index();

  Catalogue catalogue_;
  std::string folder_;
  size_t longest_ = 0;  // no longer text can match a name
  std::unordered_map<std::string, int> countByName_;
  std::unordered_map<std::string, std::string> byLooseName_;
  std::unordered_set<std::string> skippedNames_;
  // FilesNamed decodes files again; each name's answer is kept.
  mutable std::unordered_map<std::string, std::vector<std::string>> filesByName_;
};

}  // namespace kelmar
