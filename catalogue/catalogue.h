// The texture catalogue: every decodable file of a textures folder, in
// listing order, under its file name without extension. It owns the images
// for as long as it lives; entities, the brush and currentTexture point into it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/image.h"
#include "platform/line_sink.h"

namespace kelmar {

// Whether an entity can be saved with this texture name and read back: map
// records are lines of comma-separated fields, so a comma, a CR or an LF
// cannot stand in a name.
bool NameFitsMapFile(std::string_view name);

class Catalogue {
 public:
  // The images and their names, at the same positions. Code that fills them
  // by hand calls BuildLookup afterwards.
  std::vector<std::unique_ptr<const Image>> textureImages;
  std::vector<std::string> textureNames;
  // Folder entries that decode but were skipped for their names, in listing order.
  std::vector<std::string> skippedFiles;

  // Replaces the content with the scan of `folder`: one entry per decodable
  // file, "TEXTURE LOADED: <name>" to `log` per entry (the name as
  // PrintableText shows it), lookup rebuilt. A file
  // whose name a map file cannot store (see NameFitsMapFile) is no entry:
  // one line to `warn` names it, and it is listed in skippedFiles.
  // Without `keepImages` the entries hold no image (At gives nullptr): the
  // names alone, for programs that only check names.
  void LoadFrom(const std::string& folder, const LineSink& log, const LineSink& warn, bool keepImages = true);
  // Appends one entry (the lookup is not rebuilt: call BuildLookup).
  void Add(std::string name, Image image);
  // Appends one entry without an image.
  void AddName(std::string name);
  void Clear();
  // Rebuilds the name lookup from textureNames.
  void BuildLookup();

  size_t Count() const { return textureImages.size(); }
  bool Empty() const { return textureImages.empty(); }
  // Highest index whose name equals `name` exactly, or -1.
  int Find(std::string_view name) const;
  // Image at index, or nullptr outside the catalogue.
  const Image* At(int index) const;
  // Name at index, or empty text outside the catalogue.
  std::string_view NameAt(int index) const;

 private:
  // Name -> highest index with that name.
  std::unordered_map<std::string, int> indexByName_;
};

}  // namespace kelmar
