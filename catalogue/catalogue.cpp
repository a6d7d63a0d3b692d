#include "catalogue/catalogue.h"

#include <cstdint>

#include "platform/file_reading.h"
#include "platform/image_head.h"
#include "platform/path_text.h"
#include "platform/quoted_text.h"

namespace kelmar {

bool NameFitsMapFile(std::string_view name) { return name.find_first_of(",\r\n") == std::string_view::npos; }

void Catalogue::LoadFrom(const std::string& folder, const LineSink& log, const LineSink& warn, bool keepImages) {
  Clear();
  if (const auto entries = ListFolder(folder)) {
    for (const std::string& entry : *entries) {
      if (entry == "." || entry == "..") continue;
      // Sub-folders, unreadable files and files whose first bytes are no
      // picture header are passed over; only a picture is read whole.
      auto image = ReadImageFile(JoinPath(folder, entry));
      if (!image) continue;
      std::string name = StripExtension(entry);
      if (!NameFitsMapFile(name)) {
        // Saved into a map, such a name would split its record or its line.
        if (warn)
          warn("Skipped the texture file " + QuoteText(JoinPath(folder, entry), "\\x%02X", SIZE_MAX) +
               ": a texture name cannot hold a comma, a CR or a line break, which a map file cannot store");
        skippedFiles.push_back(entry);
        continue;
      }
      if (log) log("TEXTURE LOADED: " + PrintableText(name));
      if (keepImages)
        Add(std::move(name), std::move(*image));
      else
        AddName(std::move(name));
    }
  }
  BuildLookup();
}

void Catalogue::Add(std::string name, Image image) {
  textureImages.push_back(std::make_unique<const Image>(std::move(image)));
  textureNames.push_back(std::move(name));
}

void Catalogue::AddName(std::string name) {
  textureImages.push_back(nullptr);
  textureNames.push_back(std::move(name));
}

void Catalogue::Clear() {
  textureImages.clear();
  textureNames.clear();
  skippedFiles.clear();
  indexByName_.clear();
}

void Catalogue::BuildLookup() {
  indexByName_.clear();
  // Later entries overwrite earlier ones: a name maps to its highest index.
  for (size_t i = 0; i < textureNames.size(); ++i) indexByName_[textureNames[i]] = static_cast<int>(i);
}

int Catalogue::Find(std::string_view name) const {
  const auto it = indexByName_.find(std::string(name));
  return it == indexByName_.end() ? -1 : it->second;
}

const Image* Catalogue::At(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= textureImages.size()) return nullptr;
  return textureImages[static_cast<size_t>(index)].get();
}

std::string_view Catalogue::NameAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= textureNames.size()) return {};
  return textureNames[static_cast<size_t>(index)];
}

}  // namespace kelmar
