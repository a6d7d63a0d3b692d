#include "catalogue/catalogue.h"

#include <memory>
#include <string>

#include "editor/editor.h"
#include "platform/decode.h"
#include "platform/files.h"

void LoadTextures(Editor& editor, const LineSink& log) {
  // The folder is read by path rather than by entering it, so the working
  // directory stays where the editor was started whatever happens here.
  LoadTexturesFrom(editor, JoinPath(editor.workDir, "textures"), log);
}

void LoadTexturesFrom(Editor& editor, const std::string& folder, const LineSink& log) {
  const auto entries = ListFolder(folder);
  if (entries) {
    for (const std::string& entry : *entries) {
      if (entry == "." || entry == "..") continue;
      // Sub-folders and unreadable files give no bytes and are passed over.
      const auto bytes = ReadWholeFile(JoinPath(folder, entry));
      if (!bytes) continue;
      auto image = DecodeImage(bytes->data(), bytes->size());
      if (!image) continue;
      std::string name = StripExtension(entry);
      editor.textureImages.push_back(std::make_unique<const Image>(std::move(*image)));
      editor.textureNames.push_back(name);
      if (log) log("TEXTURE LOADED: " + name);
    }
  }
  BuildTextureLookup(editor);
  editor.currentTexture = TextureAt(editor, 0);
}

int FindTexture(const Editor& editor, std::string_view name) {
  const auto it = editor.textureIndexByName.find(std::string(name));
  return it == editor.textureIndexByName.end() ? -1 : it->second;
}

const Image* TextureAt(const Editor& editor, int index) {
  if (index < 0 || static_cast<size_t>(index) >= editor.textureImages.size()) return nullptr;
  return editor.textureImages[static_cast<size_t>(index)].get();
}

void BuildTextureLookup(Editor& editor) {
  editor.textureIndexByName.clear();
  // Later entries overwrite earlier ones: a name maps to its highest index.
  for (size_t i = 0; i < editor.textureNames.size(); ++i)
    editor.textureIndexByName[editor.textureNames[i]] = static_cast<int>(i);
}
