#include "catalogue/catalogue.h"

#include "platform/files.h"
#include "platform/image_head.h"

namespace kelmar {

void Catalogue::LoadFrom(const std::string& folder, const LineSink& log) {
  Clear();
  if (const auto entries = ListFolder(folder)) {
    for (const std::string& entry : *entries) {
      if (entry == "." || entry == "..") continue;
      // Sub-folders, unreadable files and files whose first bytes are no
      // picture header are passed over; only a picture is read whole.
      auto image = ReadImageFile(JoinPath(folder, entry));
      if (!image) continue;
      std::string name = StripExtension(entry);
      if (log) log("TEXTURE LOADED: " + name);
      Add(std::move(name), std::move(*image));
    }
  }
  BuildLookup();
}

void Catalogue::Add(std::string name, Image image) {
  textureImages.push_back(std::make_unique<const Image>(std::move(image)));
  textureNames.push_back(std::move(name));
}

void Catalogue::Clear() {
  textureImages.clear();
  textureNames.clear();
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
