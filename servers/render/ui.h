#pragma once

#include <string>
#include <vector>

#include "ad_overlay.h"
#include "layout.h"
#include "renderer.h"

struct ImDrawList;
struct ImFont;

namespace render {

// What the pointer and the keyboard are doing to the widgets, for drawing their states.
struct UiState {
    const engine::Button* hovered = nullptr;
    // Buttons a finger or the mouse went down on, and of those the ones a finger is still over.
    std::vector<const engine::Button*> pressed, fingered;
    // On-screen pedals and wheels being held, drawn lit.
    std::vector<const engine::Component*> held;
    const engine::InputField* editing = nullptr;
    std::string editText;
    bool caretOn = false;
};

// Draws the game's widgets, its 3D text and the advertising overlay with Dear ImGui's draw lists.
class UiPainter {
public:
    // Given font, else DejaVu Sans, else ImGui's own; call before the first frame.
    std::string LoadFonts(const std::string& preferredPath);
    // From item `from` on: those before it are hidden (see LastCoveringItem).
    void DrawWidgets(ImDrawList* list, const std::vector<UiItem>& items, const UiState& state,
                     float scale, size_t from = 0) const;
    void DrawTextMeshes(ImDrawList* list, engine::Engine& engine, const CameraView& view,
                        float width, float height) const;
    // Columns over the world at every engine::Beacon, drawn at any distance.
    void DrawBeacons(ImDrawList* list, engine::Engine& engine, const CameraView& view, float width,
                     float height) const;
    void DrawAdOverlay(ImDrawList* list, const AdOverlay& overlay, const OverlayLayout& layout,
                       float width, float height, float scale) const;

private:
    ImFont* FontFor(float pixels) const;
    void DrawFigure(ImDrawList* list, const engine::Figure& figure, const Rect& rect, float scale,
                    float light) const;
    void DrawMinimap(ImDrawList* list, const engine::Minimap& map, const Rect& rect,
                     float scale) const;
    // Centred (or left-aligned) lines, wrapped to the rectangle's width.
    void DrawTextBox(ImDrawList* list, const std::string& text, float pixels, unsigned colour,
                     const Rect& rect, bool centred) const;

    std::vector<ImFont*> fonts_;  // smallest first
};

}  // namespace render
