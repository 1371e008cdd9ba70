#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ad_overlay.h"
#include "core/strings.h"
#include "layout.h"
#include "renderer.h"

struct ImDrawList;
struct ImFont;
struct ImFontAtlas;

namespace engine {
struct GlyphRuns;
}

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

// A text laid out in a box as it is drawn: its lines and the room they take.
struct TextBlock {
    struct Line {
        size_t begin = 0, end = 0;  // bytes of the text
        float width = 0;
    };
    std::vector<Line> lines;
    float width = 0, height = 0;  // the widest line; every line's height together
};

// A text of the advertising overlay, in English, with where it is drawn.
struct OverlayText {
    enum class Part { Banner, Fullscreen, Consent, Notice } part;
    std::string text;
    float pixels = 0;
    Rect box;
    float margin = 0;      // kept from each side (the consent form's answers are buttons)
    bool caption = false;  // drawn in the quieter grey, under a larger line
};

// Draws the game's widgets, its 3D text and the advertising overlay with Dear ImGui's draw lists.
// Texts are drawn in the language chosen (engine::Strings); the game's objects keep the English.
// Bars and screens that span the canvas keep square corners; cards get round ones.
inline bool SpansCanvas(const Rect& r, float scale) {
    return r.w >= kReferenceWidth * scale * 0.95f || r.h >= kReferenceHeight * scale * 0.95f;
}

class UiPainter {
public:
    UiPainter();
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    // Given font, else DejaVu Sans, else ImGui's own, with the glyphs of Latin-1 and of
    // `characters` (Devanagari from its own font; the private-use characters that stand for the
    // shaped glyphs of `runs` baked from it by glyph index); call before the first frame, or
    // after clearing the atlas.
    std::string LoadFonts(const std::string& preferredPath,
                          const std::vector<char32_t>& characters = {},
                          const engine::GlyphRuns* runs = nullptr);
    // Follows the language of `strings` (none: English as written): true when the font atlas was
    // made again for its characters, so the window uploads it anew.
    bool FollowLanguage(const engine::Strings* strings);
    // What the player reads for a text of the game.
    const std::string& Shown(const std::string& text) const;
    // `text` laid out in `width` at `pixels` as DrawTextBox lays it out (0 width: one line each).
    TextBlock LayoutText(const std::string& text, float pixels, float width) const;
    // The same into `block`, whose room is kept.
    void LayoutText(const std::string& text, float pixels, float width, TextBlock& block) const;
    // The size at which `text` fits `rect` less `margin` on each side: `pixels` when it fits as
    // it is, else a little smaller, down to kSmallestFit of it (translations run longer than the
    // English the screens were laid out for); 0 when it does not fit even then.
    float FitText(const std::string& text, float pixels, const Rect& rect, float margin) const;
    static constexpr float kSmallestFit = 0.75f;
    // Reference pixels a button's label keeps from each side of the button.
    static constexpr float kLabelMargin = 6;
    // Whether the fonts hold a glyph of their own for the character (once the atlas is built).
    bool HasGlyph(char32_t c) const;
    // Items `from` up to (not including) `to`: those before `from` are hidden (see
    // LastCoveringItem), those from `to` on drawn by a later call.
    void DrawWidgets(ImDrawList* list, const std::vector<UiItem>& items, const UiState& state,
                     float scale, size_t from = 0, size_t to = SIZE_MAX) const;
    void DrawTextMeshes(ImDrawList* list, engine::Engine& engine, const CameraView& view,
                        float width, float height) const;
    // Columns over the world at every engine::Beacon, drawn at any distance.
    void DrawBeacons(ImDrawList* list, engine::Engine& engine, const CameraView& view, float width,
                     float height) const;
    void DrawAdOverlay(ImDrawList* list, const AdOverlay& overlay, const OverlayLayout& layout,
                       float width, float height, float scale) const;
    // The overlay's texts that the player reads in their language, as DrawAdOverlay places them.
    static std::vector<OverlayText> OverlayTexts(const AdOverlay& overlay,
                                                 const OverlayLayout& layout, float width,
                                                 float height, float scale);
    // The same into `out`, whose entries (and their texts' room) are reused.
    static void OverlayTexts(const AdOverlay& overlay, const OverlayLayout& layout, float width,
                             float height, float scale, std::vector<OverlayText>& out);

private:
    // A glyph of a shaped run, at one size of the atlas: its rectangle there, drawn by ImGui's
    // build and filled by ours.
    struct PlacedGlyphRect {
        ImFont* font = nullptr;
        unsigned codepoint = 0;
        int rect = -1;
        int glyph = 0;
        float scale = 0;  // pixels per font unit
    };
    // ImGui's own atlas build, then the shaped glyphs rasterised into their rectangles.
    static bool BuildAtlas(ImFontAtlas* atlas);
    void BakePlacedGlyphs(ImFontAtlas* atlas) const;
    // Registers the shaped glyphs among `characters` for one size.
    void AddPlacedGlyphs(ImFont* font, float pixels, const std::vector<char32_t>& characters,
                         const engine::GlyphRuns& runs);

    ImFont* FontFor(float pixels) const;
    void DrawFigure(ImDrawList* list, const engine::Figure& figure, const Rect& rect, float scale,
                    float light) const;
    void DrawMinimap(ImDrawList* list, const engine::Minimap& map, const Rect& rect,
                     float scale) const;
    // The overlay's texts of one part, translated and fitted to their boxes.
    void DrawOverlayTexts(ImDrawList* list, const std::vector<OverlayText>& texts,
                          OverlayText::Part part, unsigned colour) const;
    // Centred (or left-aligned) lines, wrapped to the rectangle's width.
    void DrawTextBox(ImDrawList* list, const std::string& text, float pixels, unsigned colour,
                     const Rect& rect, bool centred) const;

    std::vector<ImFont*> fonts_;  // smallest first
    const engine::Strings* strings_ = nullptr;
    std::string fontPath_, fontsFor_ = "en";
    // Glyph ranges live as long as the atlas that was built from them.
    std::vector<unsigned short> ranges_, devanagariRanges_;
    // The font files' bytes, which the atlas reads at each build.
    std::vector<unsigned char> fontData_, devanagariData_;
    // The shaped glyphs, and the bytes of the font they come from, for every build of the atlas.
    std::vector<PlacedGlyphRect> placed_;
    std::vector<unsigned char> placedFont_;
    ImFontAtlas* atlas_ = nullptr;
    // The lines of the text being drawn, kept from text to text.
    mutable TextBlock drawnText_;
    mutable std::vector<OverlayText> overlayTexts_;
};

}  // namespace render
