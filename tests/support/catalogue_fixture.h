// Catalogues of synthetic textures for tests, benchmarks and fuzz targets,
// and an editor started on one without a window or a textures folder.
// Header-only and free of the test framework, so the fuzz build can use it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "editor/editor.h"
#include "editor/startup.h"
#include "platform/image.h"

namespace kelmar {

// The given names in order, texture i painted by `paint(i)`; lookup built.
template <class Paint>
Catalogue MakeCatalogue(const std::vector<std::string>& names, Paint paint) {
  Catalogue catalogue;
  for (size_t i = 0; i < names.size(); ++i) catalogue.Add(names[i], paint(static_cast<int>(i)));
  catalogue.BuildLookup();
  return catalogue;
}

// An editor as start-up leaves it with `catalogue` as its textures.
inline Editor EditorWith(Catalogue catalogue) {
  Editor editor;
  StartEditor(editor, std::move(catalogue));
  return editor;
}

}  // namespace kelmar
