// Start-up after the window is open: built-in images, texture catalogue,
// empty map lists and the brush.
#pragma once
#include "catalogue/catalogue.h"
#include "platform/line_sink.h"

namespace kelmar {

struct Editor;

// Scans <workDir>/textures into the catalogue, logging "TEXTURE LOADED: <name>"
// per texture and naming each skipped file to `warn`, and makes the first
// texture current (none when it is empty).
void LoadTextures(Editor& editor, const LineSink& log, const LineSink& warn);

// `log` receives one line per loaded texture; `warn` receives problems.
void StartEditor(Editor& editor, const LineSink& log, const LineSink& warn);

// The same start-up on a catalogue built elsewhere (tests, benchmarks),
// writing no lines.
void StartEditor(Editor& editor, Catalogue catalogue);

}  // namespace kelmar
