/*
 * Answers the map checker's questions about a folder's texture names from a Catalogue scanned
 * without images. Both constructors end in Index, which records the longest name, a count per
 * exact name, each name's loose form and the skipped files' stems, so the questions become hash
 * lookups. Only FilesNamed returns to the folder, listing and decoding it once per asked name.
 */
#include "cli/texture_names.h"

#include <algorithm>
#include <utility>

#include "platform/file_reading.h"
#include "platform/image_head.h"
#include "platform/path_text.h"

namespace kelmar {

namespace {

// Trims spaces only, not tabs, and lowers ASCII letters only, so "  Brick " gives "brick"; an
// empty or all-space name gives the empty string.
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
  catalogue.LoadFrom(folder, {}, {}, /*keepImages=*/false);
  return TextureNames(std::move(catalogue), folder);
}

TextureNames::TextureNames(const std::vector<std::string>& names, std::string folder) : folder_(std::move(folder)) {
  for (const std::string& name : names) catalogue_.AddName(name);
  catalogue_.BuildLookup();
  Index();
}

TextureNames::TextureNames(Catalogue catalogue, std::string folder)
    : catalogue_(std::move(catalogue)), folder_(std::move(folder)) {
  Index();
}

void TextureNames::Index() {
  for (const std::string& name : catalogue_.textureNames) {
    longest_ = std::max(longest_, name.size());
    ++countByName_[name];
    // emplace keeps the first name stored under a loose key, so NearMiss returns the earliest in
    // catalogue order.
    byLooseName_.emplace(Loose(name), name);
  }
  for (const std::string& file : catalogue_.skippedFiles) skippedNames_.insert(StripExtension(file));
}

bool TextureNames::Skipped(std::string_view name) const { return skippedNames_.count(std::string(name)) != 0; }

int TextureNames::CountNamed(std::string_view name) const {
  if (name.size() > longest_) return 0;
  const auto it = countByName_.find(std::string(name));
  return it == countByName_.end() ? 0 : it->second;
}

const std::string* TextureNames::NearMiss(std::string_view name) const {
  const auto it = byLooseName_.find(Loose(name));
  return it == byLooseName_.end() ? nullptr : &it->second;
}

std::vector<std::string> TextureNames::FilesNamed(std::string_view name) const {
  // The first call for a name inserts an empty list and fills it; later calls return that list
  // unchanged, even when the folder could not be listed.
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
