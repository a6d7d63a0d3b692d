#include "cli/texture_names.h"

#include <algorithm>
#include <utility>

#include "catalogue/catalogue.h"
#include "platform/files.h"
#include "platform/image_head.h"

namespace kelmar {

namespace {

std::string Loose(std::string_view name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

TextureNames TextureNames::Load(const std::string& folder) {
  Catalogue catalogue;
  catalogue.LoadFrom(folder, {});
  return TextureNames(std::move(catalogue.textureNames), folder);
}

TextureNames::TextureNames(std::vector<std::string> names, std::string folder)
    : names_(std::move(names)), folder_(std::move(folder)) {
  for (size_t i = 0; i < names_.size(); ++i) {
    longest_ = std::max(longest_, names_[i].size());
    Entry& e = byName_[names_[i]];
    e.highest = static_cast<int>(i);
    ++e.count;
    byLooseName_.emplace(Loose(names_[i]), names_[i]);
  }
}

int TextureNames::Find(std::string_view name) const {
  if (name.size() > longest_) return -1;
  const auto it = byName_.find(std::string(name));
  return it == byName_.end() ? -1 : it->second.highest;
}

int TextureNames::CountNamed(std::string_view name) const {
  if (name.size() > longest_) return 0;
  const auto it = byName_.find(std::string(name));
  return it == byName_.end() ? 0 : it->second.count;
}

const std::string* TextureNames::NearMiss(std::string_view name) const {
  const auto it = byLooseName_.find(Loose(name));
  return it == byLooseName_.end() ? nullptr : &it->second;
}

std::vector<std::string> TextureNames::FilesNamed(std::string_view name) const {
  const auto [it, added] = filesByName_.try_emplace(std::string(name));
  std::vector<std::string>& files = it->second;
  if (!added || folder_.empty()) return files;
  const auto entries = ListFolder(folder_);
  if (!entries) return files;
  for (const std::string& entry : *entries) {
    if (entry == "." || entry == ".." || StripExtension(entry) != name) continue;
    // Only files that decode became entries, as in the catalogue scan.
    if (ReadImageFile(JoinPath(folder_, entry))) files.push_back(entry);
  }
  return files;
}

}  // namespace kelmar
