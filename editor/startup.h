// Start-up after the window is open: built-in images, texture catalogue,
// empty map lists and the brush.
#pragma once
#include "platform/log.h"

struct Editor;

// `log` receives one line per loaded texture; `warn` receives problems.
void StartEditor(Editor& editor, const LineSink& log, const LineSink& warn);
