#include "editor/startup.h"

#include "catalogue/catalogue.h"
#include "editor/builtin_images.h"
#include "editor/editor.h"

void StartEditor(Editor& editor, const LineSink& log, const LineSink& warn) {
  LoadBuiltinImages(editor);
  editor.textureImages.clear();
  editor.textureNames.clear();
  LoadTextures(editor, log);
  if (editor.textureImages.empty() && warn)
    warn("textures/ held no image: painting and placing will use no texture");
  editor.tiles.Clear();
  editor.sectors.Clear();
  editor.things.Clear();
  editor.brushTile = TTile{};
  editor.brushTile.texture = editor.currentTexture;
}
