#include "ui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/glyph_runs.h"

// Shaped glyphs are rasterised by glyph index with the same rasteriser the atlas uses, a private
// copy of it (the library's own is internal to it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wcast-qual"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>
#pragma GCC diagnostic pop


// The UI's fonts: the files read once, the atlas built at the sizes text is drawn at, and the
// shaped glyph runs baked into it by glyph index.
namespace render {

namespace {

// Text draws from the nearest baked size at or above its own, so it stays sharp.
constexpr float kFontPixels[] = {20, 26, 32, 40, 48, 64, 80};

const char* kFallbackFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
// Hindi's letters, merged into the font above (DejaVu has none).
constexpr float kDevanagariScale = 1.3f, kDevanagariInk = 1.6f;
const char* kDevanagariFonts[] = {
    "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf"};

// The painter whose shaped glyphs the atlas's next build bakes (one ImGui context at a time).
const UiPainter* gBaking = nullptr;

// Each byte of ink times `k`, as ImGui's build does for a font's RasterizerMultiply.
void Darken(unsigned char* pixels, int w, int h, int stride, float k) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char& p = pixels[y * stride + x];
            p = static_cast<unsigned char>(std::min(255.0f, p * k));
        }
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes;
    std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size <= 0) return bytes;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
    return bytes;
}

}  // namespace

UiPainter::UiPainter() = default;
UiPainter::~UiPainter() {
    if (gBaking == this) gBaking = nullptr;
}

bool UiPainter::BuildAtlas(ImFontAtlas* atlas) {
    if (!ImFontAtlasGetBuilderForStbTruetype()->FontBuilder_Build(atlas)) return false;
    if (gBaking && gBaking->atlas_ == atlas) gBaking->BakePlacedGlyphs(atlas);
    return true;
}

void UiPainter::AddPlacedGlyphs(ImFont* font, float pixels, const std::vector<char32_t>& characters,
                                const engine::GlyphRuns& runs) {
    stbtt_fontinfo info;
    if (placedFont_.empty() || !stbtt_InitFont(&info, placedFont_.data(),
                                               stbtt_GetFontOffsetForIndex(placedFont_.data(), 0)))
        return;
    // At the size and place the letters of the same font take when merged into the atlas.
    const float scale = stbtt_ScaleForPixelHeight(&info, pixels * kDevanagariScale);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (char32_t c : characters) {
        if (c < engine::kFirstPlacedGlyph || c - engine::kFirstPlacedGlyph >= runs.glyphs.size())
            continue;
        const engine::PlacedGlyph& g = runs.glyphs[c - engine::kFirstPlacedGlyph];
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, g.glyph, scale, scale, &x0, &y0, &x1, &y1);
        // Rows down from the baseline; the baseline itself is known once the atlas is built.
        ImVec2 offset(static_cast<float>(x0) + std::round(g.dx * scale),
                      static_cast<float>(y0) - std::round(g.dy * scale));
        PlacedGlyphRect r;
        r.font = font;
        r.codepoint = static_cast<unsigned>(c);
        r.glyph = g.glyph;
        r.scale = scale;
        r.rect = atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(c), std::max(1, x1 - x0),
                                               std::max(1, y1 - y0),
                                               static_cast<float>(g.advance) * scale, offset);
        placed_.push_back(r);
    }
}

void UiPainter::BakePlacedGlyphs(ImFontAtlas* atlas) const {
    stbtt_fontinfo info;
    if (placed_.empty() || !atlas->TexPixelsAlpha8 ||
        !stbtt_InitFont(&info, placedFont_.data(),
                        stbtt_GetFontOffsetForIndex(placedFont_.data(), 0)))
        return;
    for (const PlacedGlyphRect& p : placed_) {
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(p.rect);
        if (!r->IsPacked()) continue;
        unsigned char* at = atlas->TexPixelsAlpha8 + r->Y * atlas->TexWidth + r->X;
        stbtt_MakeGlyphBitmap(&info, at, r->Width, r->Height, atlas->TexWidth, p.scale, p.scale,
                              p.glyph);
        Darken(at, r->Width, r->Height, atlas->TexWidth, kDevanagariInk);
        // Set on the baseline, as the font's own letters are.
        for (ImFontGlyph& g : p.font->Glyphs)
            if (g.Codepoint == p.codepoint) {
                float baseline = std::round(p.font->Ascent);
                g.Y0 += baseline;
                g.Y1 += baseline;
                break;
            }
    }
}

std::string UiPainter::LoadFonts(const std::string& preferredPath,
                                 const std::vector<char32_t>& characters,
                                 const engine::GlyphRuns* runs) {
    ImGuiIO& io = ImGui::GetIO();
    static const ImFontBuilderIO kBuilder = {&UiPainter::BuildAtlas};
    io.Fonts->FontBuilderIO = &kBuilder;
    atlas_ = io.Fonts;
    gBaking = this;
    placed_.clear();
    placedFont_.clear();
    if (runs && !runs->glyphs.empty()) placedFont_ = ReadFile(runs->font);
    fontPath_ = preferredPath;
    // English's letters, until FollowLanguage says whose these are.
    fontsFor_ = "en";
    // Latin-1 for whatever a player types; of the rest only what the language's texts use, so
    // the atlas stays small (every glyph is baked at every size).
    // Latin-1, and the minus sign of a split time ("−0.8 s").
    // Latin, the minus sign, and the pointer the driving screen writes before a turn ("200 m ▸ turn left").
    ranges_ = {0x0020, 0x00FF, 0x2212, 0x2212, 0x25B8, 0x25B8};
    devanagariRanges_.clear();
    for (char32_t c : characters) {
        if (c <= 0xFF || c > 0xFFFF || c >= engine::kFirstPlacedGlyph) continue;
        auto& to = (c >= 0x0900 && c <= 0x097F) ? devanagariRanges_ : ranges_;
        to.push_back(static_cast<unsigned short>(c));
        to.push_back(static_cast<unsigned short>(c));
    }
    ranges_.push_back(0);
    if (!devanagariRanges_.empty()) devanagariRanges_.push_back(0);
    std::vector<std::string> candidates;
    if (!preferredPath.empty()) candidates.push_back(preferredPath);
    for (const char* f : kFallbackFonts) candidates.push_back(f);
    std::string devanagari;
    for (const char* f : kDevanagariFonts) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(f, ec)) {
            devanagari = f;
            break;
        }
    }
    // Each font file is read once for all its sizes: ImGui copies the bytes for each size it is
    // given, and the copy is swapped for the one kept here (5 MB less for seven sizes).
    auto share = [&io](std::vector<unsigned char>& bytes) {
        ImFontConfig& added = io.Fonts->ConfigData.back();
        if (added.FontDataOwnedByAtlas) ImGui::MemFree(added.FontData);
        added.FontData = bytes.data();
        added.FontDataOwnedByAtlas = false;
    };
    devanagariData_.clear();
    if (!devanagari.empty() && !devanagariRanges_.empty()) {
        devanagariData_ = ReadFile(devanagari);
        if (devanagariData_.empty()) devanagari.clear();
    }
    for (const auto& path : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        fontData_ = ReadFile(path);
        if (fontData_.empty()) continue;
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        // Text is drawn at whole pixels, so sideways oversampling would only double the atlas
        // (15 MB of a window's memory) without a sharper letter on screen.
        config.OversampleH = 1;
        fonts_.clear();
        placed_.clear();
        for (float px : kFontPixels) {
            ImFont* f = io.Fonts->AddFontFromMemoryTTF(
                fontData_.data(), static_cast<int>(fontData_.size()), px, &config, ranges_.data());
            if (!f) break;
            share(fontData_);
            if (!devanagari.empty() && !devanagariRanges_.empty()) {
                ImFontConfig merge = config;
                merge.MergeMode = true;
                // Its letters are drawn smaller and lighter than DejaVu's bold capitals at the
                // same size: larger and darker, they read alike beside them.
                merge.RasterizerMultiply = kDevanagariInk;
                io.Fonts->AddFontFromMemoryTTF(
                    devanagariData_.data(), static_cast<int>(devanagariData_.size()),
                    px * kDevanagariScale, &merge, devanagariRanges_.data());
                share(devanagariData_);
            }
            if (runs) AddPlacedGlyphs(f, px, characters, *runs);
            fonts_.push_back(f);
        }
        if (fonts_.size() == std::size(kFontPixels)) return path;
        io.Fonts->Clear();
        fonts_.clear();
        placed_.clear();
    }
    fontData_.clear();
    fonts_.push_back(io.Fonts->AddFontDefault());
    return "the built-in font";
}

bool UiPainter::FollowLanguage(const engine::Strings* strings) {
    strings_ = strings;
    std::string language = strings ? strings->language() : "en";
    if (language == fontsFor_ || !strings) return false;
    ImGui::GetIO().Fonts->Clear();
    LoadFonts(fontPath_, strings->Characters(language), strings->glyphRuns());
    fontsFor_ = language;
    return true;
}

const std::string& UiPainter::Shown(const std::string& text) const {
    return strings_ ? strings_->Translate(text) : text;
}

bool UiPainter::HasGlyph(char32_t c) const {
    if (fonts_.empty() || c > 0xFFFF) return false;
    return fonts_.front()->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

ImFont* UiPainter::FontFor(float pixels) const {
    if (fonts_.empty()) return ImGui::GetFont();
    for (ImFont* f : fonts_)
        if (f->FontSize >= pixels * 0.92f) return f;
    return fonts_.back();
}

}  // namespace render
