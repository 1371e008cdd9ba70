#pragma once

#include <string>

#include "mesh.h"

namespace engine {

// Writes `text` as flat pixel-font quads `height` metres tall, centred on the origin of the
// builder's placement and facing +z (read by someone looking along -z). Letters are upper case;
// characters the font lacks show as an outlined box.
void AppendText(MeshBuilder& builder, const std::string& text, float height, const Surface& s);
// Width of `text` in pixel columns of the font (6 per character less the last gap).
int TextColumns(const std::string& text);

}  // namespace engine
