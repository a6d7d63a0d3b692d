#include "editor/startup.h"

#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "editor/builtin_images.h"
#include "editor/editor.h"
#include "platform/file_reading.h"
#include "platform/folder_access.h"
#include "platform/path_text.h"

namespace kelmar {

void LoadTextures(Editor& editor, const LineSink& log, const LineSink& warn) {
  // The folder is read by path rather than by entering it, so the working
  // directory stays where the editor was started whatever happens here.
  editor.catalogue.LoadFrom(JoinPath(editor.workDir, "textures"), log, warn);
  editor.currentTexture = editor.catalogue.At(0);
}

namespace {

// Why no texture was found, naming the folder the editor works in: a user
// started from a menu may not know which folder that is.
std::string NoTexturesLine(const Editor& editor) {
  const std::string folder = AbsolutePath(editor.workDir.empty() ? "." : editor.workDir).value_or(editor.workDir);
  const std::string textures = JoinPath(editor.workDir, "textures");
  const std::string consequence = ": painting and placing will use no texture";
  const std::optional<std::string> problem = FolderProblem(textures);
  if (!problem) return "The textures/ folder of " + folder + " held no image" + consequence;
  if (!StatFile(textures)) return "No textures/ folder in " + folder + consequence;
  return "Cannot read the textures/ folder of " + folder + ": " + *problem + consequence;
}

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
    warn(NoTexturesLine(editor));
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
