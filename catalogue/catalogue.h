// The texture catalogue: every decodable file of textures/ in listing order.
#pragma once
#include <string>
#include <string_view>

#include "platform/log.h"

struct Editor;
struct Image;

// Scans <workDir>/textures, fills textureImages and textureNames, logs
// "TEXTURE LOADED: <name>" per texture, builds the name lookup and sets
// currentTexture to the first image (nullptr when there is none).
void LoadTextures(Editor& editor, const LineSink& log);
// The same scan of any folder, for the command-line map tools.
void LoadTexturesFrom(Editor& editor, const std::string& folder, const LineSink& log);

// Highest index whose name equals `name` exactly, or -1.
int FindTexture(const Editor& editor, std::string_view name);
// Image at index, or nullptr outside the catalogue.
const Image* TextureAt(const Editor& editor, int index);
// Rebuilds textureIndexByName from textureNames.
void BuildTextureLookup(Editor& editor);
