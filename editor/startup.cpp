#include "editor/startup.h"

#include "catalogue/catalogue.h"
#include "editor/builtin_images.h"
#include "editor/editor.h"
#include "platform/files.h"

namespace kelmar {

void LoadTextures(Editor& editor, const LineSink& log, const LineSink& warn) {
  // The folder is read by path rather than by entering it, so the working
  // directory stays where the editor was started whatever happens here.
  editor.catalogue.LoadFrom(JoinPath(editor.workDir, "textures"), log, warn);
  editor.currentTexture = editor.catalogue.At(0);
}

namespace {

// Empty map lists and the brush on the current texture.
void StartMapAndBrush(Editor& editor) {
  editor.MapContent::Clear();
  editor.brushTile = TTile{};
  editor.brushTile.texture = editor.currentTexture;
}

}  // namespace

void StartEditor(Editor& editor, const LineSink& log, const LineSink& warn) {
  LoadBuiltinImages(editor);
  LoadTextures(editor, log, warn);
  if (editor.catalogue.textureImages.empty() && warn)
    warn("textures/ held no image: painting and placing will use no texture");
  StartMapAndBrush(editor);
}

void StartEditor(Editor& editor, Catalogue catalogue) {
  LoadBuiltinImages(editor);
  editor.catalogue = std::move(catalogue);
  editor.currentTexture = editor.catalogue.At(0);
  editor.currentTextureIndex = 0;
  StartMapAndBrush(editor);
}

}  // namespace kelmar
