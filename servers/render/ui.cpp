/*
 * Draws the interface into ImGui draw lists (widgets, minimap, beacons, floating texts and the ad
 * overlay) and loads the fonts they use. LoadFonts registers one font file at seven sizes and
 * reserves room for shaped glyphs; the pixels of those glyphs come later, when ImGui builds the
 * atlas through BuildAtlas, which finds its painter in gBaking. FollowLanguage clears and refills
 * the atlas when the language changes, so it belongs between frames. For text, FitText picks a
 * size, LayoutText breaks lines and DrawTextBox places them, with FontFor choosing the baked size.
 * The drawing methods are const but write to the kept lists drawnText_ and overlayTexts_, so one
 * painter cannot draw from two threads at once.
 */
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

namespace render {

using engine::Color;

namespace {

// Text draws from the nearest baked size at or above its own, so it stays sharp.
constexpr float kFontPixels[] = {20, 26, 32, 40, 48, 64, 80};

// Channels are clamped to 0..1, so a colour brighter than 1 saturates. `alphaScale` multiplies the
// alpha before the clamp: alpha 0.8 dimmed by 0.45 gives 0.36.
unsigned Pack(const Color& c, float alphaScale = 1) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(engine::Clamp01(c.r), engine::Clamp01(c.g),
                                                 engine::Clamp01(c.b),
                                                 engine::Clamp01(c.a * alphaScale)));
}

// Alpha is mixed like the other channels, so a caller that wants it unchanged passes a.a as b's
// alpha. `t` is not clamped; callers keep it within 0..1.
Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// The weights add up to 1, so white gives 1 and black 0. The channels are taken as stored, with no
// gamma step; the result is only compared with a threshold to choose dark or light ink.
float Luminance(const Color& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

ImVec2 Min(const Rect& r) {
    return {r.x, r.y};
}
ImVec2 Max(const Rect& r) {
    return {r.x + r.w, r.y + r.h};
}

// Compares addresses, not contents, so the item must be passed as the pointer type the list holds;
// callers cast a widget to its Component base where the list needs it.
template <class List, class T>
bool Has(const List& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Rotates the offset (x, y) about `centre`. Screen y grows downwards, so positive degrees turn
// clockwise as seen: the offset (0, -10), straight up, turned by 90 becomes (10, 0), to the right.
ImVec2 Turn(ImVec2 centre, float x, float y, float degrees) {
    float a = degrees * engine::kDegToRad, c = std::cos(a), s = std::sin(a);
    return {centre.x + x * c - y * s, centre.y + x * s + y * c};
}

// Tried in this order after the preferred path; the first file that loads at all sizes is used.
const char* kFallbackFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
// Hindi's letters, merged into the font above (DejaVu has none).
constexpr float kDevanagariScale = 1.3f, kDevanagariInk = 1.6f;
// The first of these that exists is merged; with none, the language's Devanagari letters are
// simply left out of the atlas.
const char* kDevanagariFonts[] = {
    "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf"};

// The painter whose shaped glyphs the atlas's next build bakes (one ImGui context at a time).
const UiPainter* gBaking = nullptr;

// Each byte of ink times `k`, as ImGui's build does for a font's RasterizerMultiply.
void Darken(unsigned char* pixels, int w, int h, int stride, float k) {
    // `stride` is the width of the whole atlas, not of the glyph, so each row starts below the
    // last one and the neighbouring glyphs stay untouched.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char& p = pixels[y * stride + x];
            // Capped before the cast, because a larger value would not fit the byte. With k = 1.6,
            // ink 100 becomes 160 and ink 200 stops at 255 instead of 320.
            p = static_cast<unsigned char>(std::min(255.0f, p * k));
        }
}

// Opens at the end so that tellg gives the size. A missing, empty or only partly read file comes
// back as an empty vector, which callers take as failure.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes;
    std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size <= 0) return bytes;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    // A short read would leave zeros at the tail that a font parser would take for data, so the
    // whole result is dropped.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
    return bytes;
}

}  // namespace

UiPainter::UiPainter() = default;
UiPainter::~UiPainter() {
    // An atlas build that came after this painter's death would otherwise follow a dangling
    // pointer. Another painter's claim is left alone.
    if (gBaking == this) gBaking = nullptr;
}

// ImGui's own builder goes first, because it packs the reserved rectangles, allocates the pixels
// and creates the glyph entries that BakePlacedGlyphs then fills and moves. The callback receives
// only the atlas, hence gBaking; the comparison keeps one painter's glyphs out of some other
// atlas.
bool UiPainter::BuildAtlas(ImFontAtlas* atlas) {
    if (!ImFontAtlasGetBuilderForStbTruetype()->FontBuilder_Build(atlas)) return false;
    if (gBaking && gBaking->atlas_ == atlas) gBaking->BakePlacedGlyphs(atlas);
    return true;
}

// Reserves one atlas rectangle for each shaped glyph at this font size and notes in placed_ how to
// draw it. Nothing is rasterised here, since the atlas has no pixels yet. A code stands for an
// index into runs.glyphs: kFirstPlacedGlyph + 3 is runs.glyphs[3].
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
        // The lower bound is tested first because the subtraction is unsigned and would wrap to a
        // huge index for ordinary characters, which this font size already gets from its ranges.
        if (c < engine::kFirstPlacedGlyph || c - engine::kFirstPlacedGlyph >= runs.glyphs.size())
            continue;
        const engine::PlacedGlyph& g = runs.glyphs[c - engine::kFirstPlacedGlyph];
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The box is relative to the glyph's origin on the baseline with y downwards, so y0 is
        // negative for a letter that stands above it. Font units count dy upwards, which is why dy
        // is subtracted from the offset while dx is added.
        stbtt_GetGlyphBitmapBox(&info, g.glyph, scale, scale, &x0, &y0, &x1, &y1);
        // Rows down from the baseline; the baseline itself is known once the atlas is built.
        ImVec2 offset(static_cast<float>(x0) + std::round(g.dx * scale),
                      static_cast<float>(y0) - std::round(g.dy * scale));
        PlacedGlyphRect r;
        r.font = font;
        r.codepoint = static_cast<unsigned>(c);
        r.glyph = g.glyph;
        r.scale = scale;
        // A blank glyph has an empty box, but ImGui asserts that a custom rectangle has a width
        // and height above zero, so it gets one pixel. The returned index is what BakePlacedGlyphs
        // uses to find the place the packer chose.
        r.rect = atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(c), std::max(1, x1 - x0),
                                               std::max(1, y1 - y0),
                                               static_cast<float>(g.advance) * scale, offset);
        placed_.push_back(r);
    }
}

// Runs once the atlas is packed and its pixels exist. It draws each reserved glyph into its
// rectangle, then shifts the glyph's quad from the baseline to the top of the line.
void UiPainter::BakePlacedGlyphs(ImFontAtlas* atlas) const {
    stbtt_fontinfo info;
    if (placed_.empty() || !atlas->TexPixelsAlpha8 ||
        !stbtt_InitFont(&info, placedFont_.data(),
                        stbtt_GetFontOffsetForIndex(placedFont_.data(), 0)))
        return;
    // p.font and p.rect refer to the present contents of the atlas, which is why placed_ is
    // emptied wherever the atlas is cleared and refilled.
    for (const PlacedGlyphRect& p : placed_) {
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(p.rect);
        // A rectangle the packer found no room for has no valid position, and writing at it would
        // land outside the texture.
        if (!r->IsPacked()) continue;
        // One byte per pixel: whole rows down to the rectangle's top, then across to its left
        // edge.
        unsigned char* at = atlas->TexPixelsAlpha8 + r->Y * atlas->TexWidth + r->X;
        stbtt_MakeGlyphBitmap(&info, at, r->Width, r->Height, atlas->TexWidth, p.scale, p.scale,
                              p.glyph);
        // The same gain the merged letters get from RasterizerMultiply; custom rectangles do not
        // pass through that setting, so without this the shaped glyphs would look paler than their
        // neighbours.
        Darken(at, r->Width, r->Height, atlas->TexWidth, kDevanagariInk);
        // Set on the baseline, as the font's own letters are.
        for (ImFontGlyph& g : p.font->Glyphs)
            if (g.Codepoint == p.codepoint) {
                // ImGui measures a glyph's Y from the top of the line, while the offset stored so
                // far counts from the baseline. With an ascent of 18.6 the baseline is 19, so a
                // glyph from -14 to 2 moves to 5 to 21.
                float baseline = std::round(p.font->Ascent);
                g.Y0 += baseline;
                g.Y1 += baseline;
                break;
            }
    }
}

// Fills ImGui's atlas and returns the path of the font in use, or a phrase naming the built-in
// one. It does not clear what the atlas already holds: on a reload FollowLanguage does that first.
// `characters` are the codes the language's texts need, `runs` its shaped glyphs, or null.
std::string UiPainter::LoadFonts(const std::string& preferredPath,
                                 const std::vector<char32_t>& characters,
                                 const engine::GlyphRuns* runs) {
    ImGuiIO& io = ImGui::GetIO();
    // Static because the atlas keeps only the pointer and reads it when it is built, after this
    // method has returned.
    static const ImFontBuilderIO kBuilder = {&UiPainter::BuildAtlas};
    io.Fonts->FontBuilderIO = &kBuilder;
    atlas_ = io.Fonts;
    // Claimed before any font is added, so that whenever ImGui decides to build, BuildAtlas finds
    // this painter and its placed_ list.
    gBaking = this;
    placed_.clear();
    placedFont_.clear();
    // Left empty when there are no runs or the file cannot be read; both glyph methods then return
    // at once.
    if (runs && !runs->glyphs.empty()) placedFont_ = ReadFile(runs->font);
    fontPath_ = preferredPath;
    // English's letters, until FollowLanguage says whose these are.
    fontsFor_ = "en";
    // Latin-1 for whatever a player types; of the rest only what the language's texts use, so
    // the atlas stays small (every glyph is baked at every size).
    // Latin-1, and the minus sign of a split time ("−0.8 s").
    // Latin, the minus sign, and the pointer the driving screen writes before a turn ("200 m ▸ turn left").
    ranges_ = {0x0020, 0x00FF, 0x2212, 0x2212, 0x25B8, 0x25B8};
    // Both range lists are members because ImGui keeps pointers to them and reads them at build
    // time. Each is a run of first and last pairs closed by a zero.
    devanagariRanges_.clear();
    for (char32_t c : characters) {
        // Skips what Latin-1 already covers, what does not fit a 16-bit code, and the shaped
        // glyphs, which AddPlacedGlyphs adds by glyph index instead.
        if (c <= 0xFF || c > 0xFFFF || c >= engine::kFirstPlacedGlyph) continue;
        auto& to = (c >= 0x0900 && c <= 0x097F) ? devanagariRanges_ : ranges_;
        // The same code twice is a range of one character: U+0939 is stored as 0x0939, 0x0939.
        to.push_back(static_cast<unsigned short>(c));
        to.push_back(static_cast<unsigned short>(c));
    }
    // The closing zero, without which ImGui would read past the end. The Devanagari list stays
    // truly empty when it has no letters, since empty() is what decides below whether to merge at
    // all.
    ranges_.push_back(0);
    if (!devanagariRanges_.empty()) devanagariRanges_.push_back(0);
    std::vector<std::string> candidates;
    if (!preferredPath.empty()) candidates.push_back(preferredPath);
    for (const char* f : kFallbackFonts) candidates.push_back(f);
    std::string devanagari;
    for (const char* f : kDevanagariFonts) {
        // The overload with an error code reports a path that cannot be examined as "not a file"
        // rather than throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(f, ec)) {
            devanagari = f;
            break;
        }
    }
    // Each font file is read once for all its sizes: ImGui copies the bytes for each size it is
    // given, and the copy is swapped for the one kept here (5 MB less for seven sizes).
    auto share = [&io](std::vector<unsigned char>& bytes) {
        // back() is the entry just added, so this must follow each AddFontFromMemoryTTF directly.
        // Afterwards the atlas points into the painter's own vector, which must not be resized or
        // freed while the atlas may still read it; the cleared ownership flag stops ImGui from
        // freeing it.
        ImFontConfig& added = io.Fonts->ConfigData.back();
        if (added.FontDataOwnedByAtlas) ImGui::MemFree(added.FontData);
        added.FontData = bytes.data();
        added.FontDataOwnedByAtlas = false;
    };
    devanagariData_.clear();
    if (!devanagari.empty() && !devanagariRanges_.empty()) {
        devanagariData_ = ReadFile(devanagari);
        // An unreadable file counts as a missing one, so the main font still loads without its
        // letters.
        if (devanagariData_.empty()) devanagari.clear();
    }
    for (const auto& path : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        fontData_ = ReadFile(path);
        if (fontData_.empty()) continue;
        ImFontConfig config;
        // With ownership refused, ImGui copies the bytes instead of adopting memory it would later
        // try to free; `share` then replaces that copy.
        config.FontDataOwnedByAtlas = false;
        // Text is drawn at whole pixels, so sideways oversampling would only double the atlas
        // (15 MB of a window's memory) without a sharper letter on screen.
        config.OversampleH = 1;
        fonts_.clear();
        placed_.clear();
        // The sizes run from small to large and fonts_ keeps that order, which FontFor relies on
        // to stop at the first one large enough.
        for (float px : kFontPixels) {
            ImFont* f = io.Fonts->AddFontFromMemoryTTF(
                fontData_.data(), static_cast<int>(fontData_.size()), px, &config, ranges_.data());
            if (!f) break;
            share(fontData_);
            if (!devanagari.empty() && !devanagariRanges_.empty()) {
                ImFontConfig merge = config;
                // Merging adds the letters to the font added last, so this has to come straight
                // after `f`. At 20 px they are rasterised at 26, the same factor AddPlacedGlyphs
                // uses, so both kinds match.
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
        // A file is accepted only with all its sizes. Otherwise Clear destroys the fonts, and
        // fonts_ and placed_ must drop their pointers to them before the next candidate is tried.
        if (fonts_.size() == std::size(kFontPixels)) return path;
        io.Fonts->Clear();
        fonts_.clear();
        placed_.clear();
    }
    fontData_.clear();
    fonts_.push_back(io.Fonts->AddFontDefault());
    return "the built-in font";
}

// Keeps the pointer without owning it, so the strings must outlive their use here; null turns
// translation off and leaves the atlas alone. Returns true only when the atlas was refilled, at
// which point older ImFont pointers and the uploaded texture are out of date.
bool UiPainter::FollowLanguage(const engine::Strings* strings) {
    strings_ = strings;
    std::string language = strings ? strings->language() : "en";
    if (language == fontsFor_ || !strings) return false;
    // ImGui does not allow its atlas to be changed during a frame, so a call that may switch
    // language has to come outside one.
    ImGui::GetIO().Fonts->Clear();
    LoadFonts(fontPath_, strings->Characters(language), strings->glyphRuns());
    // Set after LoadFonts, which resets it to "en". The other way round, the next call would see a
    // mismatch and rebuild the atlas again.
    fontsFor_ = language;
    return true;
}

// Without strings this returns a reference to its own argument, so the text passed in must live as
// long as the result is used.
const std::string& UiPainter::Shown(const std::string& text) const {
    return strings_ ? strings_->Translate(text) : text;
}

// Asks the smallest size only, as the sizes are loaded with the same ranges. Codes above 0xFFFF
// are refused because the cast would fold them onto another letter: U+12212 would be looked up as
// the minus sign U+2212.
bool UiPainter::HasGlyph(char32_t c) const {
    if (fonts_.empty() || c > 0xFFFF) return false;
    return fonts_.front()->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

// Allows a baked size to be enlarged by up to about 8% before moving to the next. For 28 px the
// limit is 25.76, so the 26 px font serves; for 29 it is 26.68, so the 32 px one does. Beyond the
// largest size, that one is stretched.
ImFont* UiPainter::FontFor(float pixels) const {
    if (fonts_.empty()) return ImGui::GetFont();
    for (ImFont* f : fonts_)
        if (f->FontSize >= pixels * 0.92f) return f;
    return fonts_.back();
}

TextBlock UiPainter::LayoutText(const std::string& text, float pixels, float width) const {
    TextBlock block;
    LayoutText(text, pixels, width, block);
    return block;
}

// Breaks the text at newlines and at `width`, storing each line as byte offsets into `text` with
// its width in pixels. The block is only meaningful beside the same, unchanged string. Clearing
// keeps the vector's storage, so a reused block seldom allocates.
void UiPainter::LayoutText(const std::string& text, float pixels, float width, TextBlock& block) const {
    block.lines.clear();
    block.width = block.height = 0;
    if (text.empty() || pixels < 1) return;
    ImFont* font = FontFor(pixels);
    float fontScale = pixels / font->FontSize;
    // A width of 1 or less means no wrapping, not a column one pixel wide.
    float wrap = width > 1 ? width : 1e9f;
    const char* start = text.c_str();
    const char* p = start;
    const char* end = p + text.size();
    while (p < end) {
        const char* lineEnd =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        const char* cut = font->CalcWordWrapPositionA(fontScale, p, lineEnd, wrap);
        if (cut <= p) cut = p + 1;
        if (cut > lineEnd) cut = lineEnd;
        float w = font->CalcTextSizeA(pixels, 1e9f, 0, p, cut).x;
        block.lines.push_back(
            {static_cast<size_t>(p - start), static_cast<size_t>(cut - start), w});
        block.width = std::max(block.width, w);
        p = cut;
        while (p < lineEnd && *p == ' ') ++p;
        // Steps over the newline only after its line is finished. A newline at the very end of the
        // text therefore adds no empty line: "a\n" is one line.
        if (p == lineEnd && lineEnd < end) ++p;
    }
    // Line spacing is 1.15 times the letter size, the same factor DrawTextBox and FitText use;
    // three lines at 20 px are 69 px high. Change it in all of them together.
    block.height = pixels * 1.15f * static_cast<float>(block.lines.size());
}

// Returns the first size that fits, going down from `pixels` in steps of 5% of it: 40, 38, 36 and
// so on to kSmallestFit. Returns 0 when none fits, and the callers then draw at the smallest size.
// `margin` is kept free on the left and right only.
float UiPainter::FitText(const std::string& text, float pixels, const Rect& rect,
                         float margin) const {
    float width = rect.w - 2 * margin;
    // Most texts are one line that fits as it is: measured without laying out lines.
    if (!text.empty() && pixels >= 1 && text.find('\n') == std::string::npos &&
        pixels * 1.15f <= rect.h + 0.5f &&
        FontFor(pixels)
                ->CalcTextSizeA(pixels, 1e9f, 0, text.c_str(), text.c_str() + text.size())
                .x <= width + 0.5f)
        return pixels;
    // Repeated subtraction of 0.05 gathers rounding error, and the small slack keeps the last step
    // from being lost to it.
    for (float k = 1; k >= kSmallestFit - 1e-3f; k -= 0.05f) {
        float px = pixels * k;
        TextBlock block = LayoutText(text, px, width);
        // Half a pixel of tolerance, so a text that matches its box exactly is not shrunk because
        // of rounding.
        bool fits = block.width <= width + 0.5f && block.height <= rect.h + 0.5f;
        // A line may end only where a word does: a cut inside one means the word is too wide.
        for (size_t i = 0; fits && i + 1 < block.lines.size(); ++i) {
            // `end` is the first byte after the line, so a good break has a space or newline
            // there, or a space just before it. The last line is left out of the loop, since it
            // ends with the text itself.
            size_t cut = block.lines[i].end;
            fits = text[cut] == ' ' || text[cut] == '\n' || (cut > 0 && text[cut - 1] == ' ');
        }
        if (fits) return px;
    }
    return 0;
}

// Centres the block vertically, and each line horizontally when `centred`; otherwise lines start
// at the left edge. It neither shrinks nor clips, so text too large for the rect runs over it.
void UiPainter::DrawTextBox(ImDrawList* list, const std::string& text, float pixels,
                            unsigned colour, const Rect& rect, bool centred) const {
    // Laid out into a block kept from text to text, so drawing a text makes no list of lines.
    TextBlock& block = drawnText_;
    LayoutText(text, pixels, rect.w, block);
    if (block.lines.empty()) return;
    ImFont* font = FontFor(pixels);
    float lineHeight = pixels * 1.15f;
    // The second term centres the letters in their own line: at 20 px a line is 23 high, so the
    // letters start 1.5 px down. The block's height can exceed the rect's, and then the text
    // overflows equally above and below.
    float y = rect.y + (rect.h - block.height) * 0.5f + (lineHeight - pixels) * 0.5f;
    const char* base = text.c_str();
    for (const TextBlock::Line& l : block.lines) {
        float x = centred ? rect.x + (rect.w - l.width) * 0.5f : rect.x;
        // Rounded to whole pixels because glyphs are baked on a pixel grid, and a fractional
        // position would blur them.
        list->AddText(font, pixels, ImVec2(std::round(x), std::round(y)), colour, base + l.begin,
                      base + l.end);
        y += lineHeight;
    }
}

// Draws the items from `from` up to but not including `to`, in list order, so later ones cover
// earlier ones. A `to` past the end is fine. The slice lets a caller draw other things between two
// groups of widgets.
void UiPainter::DrawWidgets(ImDrawList* list, const std::vector<UiItem>& items,
                            const UiState& state, float scale, size_t from, size_t to) const {
    const float rounding = 8 * scale;
    for (size_t i = from; i < items.size() && i < to; ++i) {
        const UiItem& item = items[i];
        engine::Widget* w = item.widget.get();
        if (!w) continue;
        const Rect& r = item.rect;
        // Fades inputs, texts, sliders, scrollbars and panels through their alpha. Buttons do not
        // use it: they show their state by colour instead.
        float dim = item.dimmed ? 0.45f : 1.0f;
        if (auto* b = dynamic_cast<engine::Button*>(w)) {
            Color c = b->color;
            if (b->selected) {
                // The chosen option stands out, lit, with a bright ring: never greyed.
                c = {0.3f, 0.85f, 0.4f, c.a};
                if (state.hovered == b) c = Mix(c, {1, 1, 1, c.a}, 0.15f);
            } else if (!b->interactable) {
                // Greyed and see-through, so it reads as unavailable at a glance.
                c = Mix(c, {0.5f, 0.5f, 0.52f, c.a}, 0.55f);
                c.a *= 0.55f;
            } else if (Has(state.pressed, b) && (state.hovered == b || Has(state.fingered, b))) {
                // The pressed look needs the pointer still over the button, or a finger on it;
                // slide the pointer off while holding and the button returns to its plain colour.
                c = Mix(c, {0, 0, 0, c.a}, 0.18f);
            } else if (state.hovered == b) {
                c = Mix(c, {1, 1, 1, c.a}, 0.2f);
            }
            // The drop shadow under an opaque button shows only below it: only that strip is
            // drawn (with the rounded bottom), not a second button's worth of pixels.
            const float drop = 3 * scale;
            // Two cases need the whole shadow: a see-through button, which would show the missing
            // part, and a button too low for the strip's rounding. At scale 1 a button must be at
            // least 19 px high (2 * 8 + 3) for the strip, which then covers the bottom 8 px and 3
            // px below.
            if (c.a >= 1 && r.h >= 2 * rounding + drop)
                list->AddRectFilled(ImVec2(r.x, r.y + r.h - rounding), ImVec2(r.x + r.w, r.y + r.h + drop),
                                    Pack({0, 0, 0, 0.25f}, c.a), rounding, ImDrawFlags_RoundCornersBottom);
            else
                list->AddRectFilled(ImVec2(r.x, r.y + drop), ImVec2(r.x + r.w, r.y + r.h + drop),
                                    Pack({0, 0, 0, 0.25f}, c.a), rounding);
            list->AddRectFilled(Min(r), Max(r), Pack(c), rounding);
            if (b->selected) list->AddRect(Min(r), Max(r), Pack({1, 1, 1, c.a}), rounding, 0, 3 * scale);
        } else if (auto* f = dynamic_cast<engine::InputField*>(w)) {
            bool editing = state.editing == f;
            list->AddRectFilled(Min(r), Max(r), Pack(f->color, dim), 6 * scale);
            list->AddRect(Min(r), Max(r),
                          Pack(editing ? Color{1, 0.78f, 0.2f, 1} : Color{0, 0, 0, 0.35f}, dim),
                          6 * scale, 0, editing ? 3 * scale : 1.5f * scale);
            Color ink =
                Luminance(f->color) > 0.5f ? Color{0.08f, 0.08f, 0.1f, 1} : Color{1, 1, 1, 1};
            // While editing, the text lives in the UI state and the field's own text is not read.
            // Neither passes through Shown, as what a player typed must not be translated.
            std::string shown = editing ? state.editText : f->text;
            // A size set on the item wins. Otherwise it is 28 scaled pixels, but at most 60% of
            // the height: a 40 px field at scale 1 gets 24.
            float pixels = item.textPixels > 0 ? item.textPixels : std::min(28 * scale, r.h * 0.6f);
            Rect inner{r.x + 12 * scale, r.y, std::max(1.0f, r.w - 24 * scale), r.h};
            ImFont* font = FontFor(pixels);
            // The overflow becomes a shift to the left, with 4 scaled pixels left for the caret: a
            // 260 px text in a 200 px inner box at scale 1 starts 64 px to the left. A text that
            // fits is not shifted.
            float textWidth = font->CalcTextSizeA(pixels, 1e9f, 0, shown.c_str()).x;
            // Long entries scroll left so the end being typed stays in view.
            float x = inner.x + std::min(0.0f, inner.w - textWidth - 4 * scale);
            // Without the clip, the part of a long entry that has scrolled off would be drawn
            // across whatever lies left of the field.
            list->PushClipRect(Min(inner), Max(inner), true);
            list->AddText(font, pixels, ImVec2(x, r.y + (r.h - pixels) * 0.5f), Pack(ink, dim),
                          shown.c_str());
            if (editing && state.caretOn) {
                float cx = x + textWidth + 2 * scale;
                list->AddLine(ImVec2(cx, r.y + r.h * 0.2f), ImVec2(cx, r.y + r.h * 0.8f), Pack(ink),
                              2 * scale);
            }
            list->PopClipRect();
        } else if (auto* t = dynamic_cast<engine::Text*>(w)) {
            // A phone has words of its own for some texts (its controls are others).
            const std::string& words = item.phone && !t->phone.text.empty() ? t->phone.text : t->text;
            const std::string& shown = Shown(words);
            // A button's label keeps clear of its edges.
            const engine::GameObject* parent = t->gameObject().parent();
            float margin =
                parent && parent->GetComponent<engine::Button>() ? kLabelMargin * scale : 0;
            const float base = item.textPixels > 0 ? item.textPixels : t->fontSize * scale;
            float fitted = FitText(shown, base, r, margin);
            // When not even the smallest size fits, the text is drawn at that size anyway and may
            // leave its box. The phone limit that follows can raise the size but not above `base`,
            // so a text designed small is not enlarged.
            float pixels = fitted > 0 ? fitted : base * kSmallestFit;
            // On a phone no text shrinks below what can be read there; it wraps instead.
            if (item.phone) pixels = std::max(pixels, std::min(base, kPhoneTextPixels));
            if (t->outline.a > 0) {
                // At least one pixel, as a thinner offset would vanish at small scales. The copies
                // are drawn before the letters, which then cover their middle.
                float k = std::max(1.0f, 2 * scale);
                unsigned ring = Pack(t->outline, dim);
                // Four diagonal copies ring the letters at half the fill of eight.
                for (float ox : {-k, k})
                    for (float oy : {-k, k})
                        DrawTextBox(list, shown, pixels, ring, {r.x + ox, r.y + oy, r.w, r.h},
                                    true);
            }
            DrawTextBox(list, shown, pixels, Pack(t->color, dim), r, true);
        } else if (auto* fig = dynamic_cast<engine::Figure*>(w)) {
            // `held` lists components, so the widget is compared through that base. DrawFigure
            // turns a light of 1.35 into a 35% mix towards white.
            bool lit = Has(state.held, static_cast<const engine::Component*>(w));
            DrawFigure(list, *fig, r, scale, lit ? 1.35f : 1.0f);
        } else if (auto* map = dynamic_cast<engine::Minimap*>(w)) {
            DrawMinimap(list, *map, r, scale);
        } else if (auto* s = dynamic_cast<engine::Slider*>(w)) {
            float radius = r.h * 0.5f;
            list->AddRectFilled(Min(r), Max(r),
                                Pack(Mix(s->color, {0, 0, 0, s->color.a}, 0.75f), 0.8f * dim),
                                radius);
            // The fill is at least as wide as the bar is high, so its round ends keep their shape:
            // on a 200 by 20 bar a value of 0.05 fills 20 px, not 10. At exactly 0 nothing is
            // filled.
            float v = engine::Clamp01(s->value);
            if (v > 0)
                list->AddRectFilled(Min(r), ImVec2(r.x + std::max(r.h, r.w * v), r.y + r.h),
                                    Pack(s->color, dim), radius);
        } else if (auto* sb = dynamic_cast<engine::Scrollbar*>(w)) {
            list->AddRectFilled(Min(r), Max(r),
                                Pack(Mix(sb->color, {0, 0, 0, sb->color.a}, 0.75f), 0.8f * dim),
                                4 * scale);
            float v = engine::Clamp01(sb->value);
            // The longer side gives the direction; the fill grows down from the top or right from
            // the left.
            bool vertical = r.h > r.w;
            if (v > 0) {
                ImVec2 end =
                    vertical ? ImVec2(r.x + r.w, r.y + r.h * v) : ImVec2(r.x + r.w * v, r.y + r.h);
                list->AddRectFilled(Min(r), end, Pack(sb->color, dim), 4 * scale);
            }
        } else if (dynamic_cast<engine::Panel*>(w)) {
            const bool spans = SpansCanvas(r, scale);
            // The lit colour below gains opacity as well as brightness, so a faint pedal shows its
            // press: alpha 0.5 is mixed 35% of the way to 0.8 and becomes 0.605.
            Color c = w->color;
            // A pedal under a finger lights up, so the player sees it took the press.
            if (Has(state.held, static_cast<const engine::Component*>(w)))
                c = Mix(c, {1, 1, 1, std::min(1.0f, c.a + 0.3f)}, 0.35f);
            // The background fills the item's `area`, not its `rect`. A panel that spans the
            // canvas has square corners, as rounded ones would let the scene through at the
            // screen's corners.
            list->AddRectFilled(Min(item.area), Max(item.area), Pack(c, dim),
                                spans ? 0 : 10 * scale);
        }
    }
}

// Draws a wheel when the shape is "wheel" and an arrow for anything else. `light` is 1 for the
// plain colour, and the part above 1 is how far it is mixed towards white.
void UiPainter::DrawFigure(ImDrawList* list, const engine::Figure& f, const Rect& r, float scale,
                           float light) const {
    ImVec2 centre(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
    // Sized by the shorter side, so a wheel stays round and an arrow keeps its proportions in an
    // oblong rect.
    float size = std::min(r.w, r.h);
    Color c = f.color;
    if (light > 1) c = Mix(c, {1, 1, 1, c.a}, light - 1);
    unsigned ink = Pack(c), shade = Pack({0.05f, 0.05f, 0.07f, 0.85f * c.a});
    if (f.shape == "wheel") {
        float rim = size * 0.42f, thick = std::max(4.0f, size * 0.09f);
        list->AddCircle(centre, rim, shade, 48, thick + 4 * scale);
        list->AddCircle(centre, rim, ink, 48, thick);
        // Three spokes and a hub, and a mark at the top of the rim that shows how far it turned.
        for (float spoke : {90.0f, 210.0f, 330.0f}) {
            // Angles run clockwise from the right, so before turning, the spokes point straight
            // down, up to the left and up to the right.
            ImVec2 end = Turn(centre, rim * std::cos(spoke * engine::kDegToRad),
                              rim * std::sin(spoke * engine::kDegToRad), f.angle);
            list->AddLine(centre, end, ink, thick * 0.7f);
        }
        list->AddCircleFilled(centre, size * 0.12f, shade, 24);
        list->AddCircleFilled(centre, size * 0.09f, ink, 24);
        // The mark straddles the rim, half a thickness to either side. The corners go round the
        // quad in order, since AddQuadFilled expects a simple outline.
        ImVec2 a = Turn(centre, -thick * 0.6f, -rim - thick * 0.5f, f.angle);
        ImVec2 b = Turn(centre, thick * 0.6f, -rim - thick * 0.5f, f.angle);
        ImVec2 d = Turn(centre, thick * 0.6f, -rim + thick * 0.5f, f.angle);
        ImVec2 e = Turn(centre, -thick * 0.6f, -rim + thick * 0.5f, f.angle);
        list->AddQuadFilled(a, b, d, e, Pack({1, 0.35f, 0.2f, c.a}));
        return;
    }
    // A plain arrow pointing up before turning: a broad head on a straight shaft, outlined dark.
    float k = size * 0.5f;
    // With a size of 100, k is 50: the tip is 50 px above the centre, the head's corners 37.5 px
    // to each side, and the shaft 30 px wide, ending 50 px below.
    ImVec2 tip = Turn(centre, 0, -k, f.angle), right = Turn(centre, k * 0.75f, -k * 0.05f, f.angle),
           left = Turn(centre, -k * 0.75f, -k * 0.05f, f.angle);
    // The shaft starts slightly above the base of the head, at 0.06 k against 0.05 k, so the two
    // fills overlap and no gap shows between them.
    ImVec2 s0 = Turn(centre, -k * 0.3f, -k * 0.06f, f.angle), s1 = Turn(centre, k * 0.3f, -k * 0.06f, f.angle),
           s2 = Turn(centre, k * 0.3f, k, f.angle), s3 = Turn(centre, -k * 0.3f, k, f.angle);
    ImVec2 outline[] = {tip, right, s1, s2, s3, s0, left};
    // The points walk once round the arrow's edge. The stroke goes first and the fills cover its
    // inner half, leaving a dark border outside only.
    list->AddPolyline(outline, 7, shade, ImDrawFlags_Closed, std::max(3.0f, 5 * scale));
    list->AddTriangleFilled(tip, right, left, ink);
    list->AddQuadFilled(s0, s1, s2, s3, ink);
}

void UiPainter::DrawMinimap(ImDrawList* list, const engine::Minimap& map, const Rect& r,
                            float scale) const {
    float rounding = 12 * scale;
    list->AddRectFilled(Min(r), Max(r), Pack({0.08f, 0.1f, 0.13f, 0.72f}), rounding);
    // The background is already drawn, so a map without a usable radius shows as an empty panel;
    // going on would divide by zero.
    if (map.radius <= 0 || r.w <= 0 || r.h <= 0) return;
    ImVec2 centre(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
    // The radius reaches from the centre to the nearer edge: a 200 px map with a radius of 100 m
    // has 1 px per metre. An oblong map shows more along its longer side.
    float perMetre = std::min(r.w, r.h) * 0.5f / map.radius;
    float h = map.heading * engine::kDegToRad;
    // Map up is the heading; map right is the heading turned a quarter clockwise.
    float fx = std::sin(h), fz = std::cos(h), rx = std::cos(h), rz = -std::sin(h);
    // Projects the offset from the map's centre onto the right and forward directions, ignoring
    // height. With a heading of 90, forward is +x, so a point 10 m along +x lands 10 m up the map;
    // the minus sign is there because screen y grows downwards.
    auto place = [&](const engine::Vec3& p) {
        float dx = p.x - map.centre.x, dz = p.z - map.centre.z;
        return ImVec2(centre.x + (dx * rx + dz * rz) * perMetre,
                      centre.y - (dx * fx + dz * fz) * perMetre);
    };
    list->PushClipRect(Min(r), Max(r), true);
    for (const auto& l : map.lines)
        list->AddLine(place(l.from), place(l.to), Pack(l.color),
                      std::max(2.0f, l.width * perMetre));
    float edgeX = r.w * 0.5f - 8 * scale, edgeY = r.h * 0.5f - 8 * scale;
    for (const auto& m : map.marks) {
        ImVec2 p = place(m.position);
        // A pinned mark outside the map is pulled back along the line to the centre, so its
        // direction stays true. With edges at 92 px, an offset of (184, 46) has `over` 2 and is
        // drawn at (92, 23). Marks that are not pinned are cut off by the clip.
        if (m.pinned) {
            float ox = p.x - centre.x, oy = p.y - centre.y;
            float over = std::max(std::fabs(ox) / edgeX, std::fabs(oy) / edgeY);
            if (over > 1) p = ImVec2(centre.x + ox / over, centre.y + oy / over);
        }
        float size = m.size * scale;
        unsigned ring = Pack({0.05f, 0.05f, 0.07f, 0.9f});
        if (m.pointer) {
            // Relative to the map, which is itself turned: a pointer with the map's own heading
            // points straight up.
            float turn = m.heading - map.heading;
            ImVec2 a = Turn(p, 0, -size * 1.3f, turn), b = Turn(p, size, size, turn),
                   c = Turn(p, -size, size, turn);
            list->AddTriangleFilled(a, b, c, Pack(m.color));
            list->AddTriangle(a, b, c, ring, std::max(1.0f, 1.5f * scale));
        } else {
            // The dark disc goes first and the colour covers three quarters of its radius, leaving
            // an outline.
            list->AddCircleFilled(p, size, ring, 16);
            list->AddCircleFilled(p, size * 0.75f, Pack(m.color), 16);
        }
    }
    list->PopClipRect();
    // Drawn after the clip is lifted, because the stroke reaches half its width outside the rect
    // and would lose that part.
    list->AddRect(Min(r), Max(r), Pack({1, 1, 1, 0.35f}), rounding, 0, std::max(1.0f, 2 * scale));
}

// Draws beacons as upright columns of light on the screen. These are flat shapes with no depth
// test, so they show through whatever stands in front of them.
void UiPainter::DrawBeacons(ImDrawList* list, engine::Engine& engine, const CameraView& view,
                            float width, float height) const {
    if (!view.valid || height <= 0) return;
    // The size in pixels of one unit seen from a distance of one unit. At a height of 1080 and a
    // 60 degree view it is about 935, so a column 2 wide at a depth of 100 is about 19 px wide.
    // The clamp keeps the tangent finite and above zero.
    float focal = height * 0.5f /
                  std::tan(engine::Clamp(view.fieldOfView, 1, 179) * engine::kDegToRad * 0.5f);
    engine.ForEachFound<engine::Beacon>([&](engine::Beacon* b) {
        if (!b->enabled() || b->height <= 0) return;
        engine::Vec3 base = b->transform().position();
        ScreenPoint foot = ProjectToScreen(view.viewProjection, base, width, height);
        ScreenPoint top =
            ProjectToScreen(view.viewProjection, base + engine::Vec3{0, b->height, 0}, width, height);
        // Both ends must lie in front of the camera, since a point at or behind it has no usable
        // screen position; the column is then left out whole.
        if (foot.depth <= 0.5f || top.depth <= 0.5f) return;
        // Half the width, at least 3 px, so a distant beacon remains a visible line.
        float half = std::max(3.0f, b->width * focal / foot.depth * 0.5f);
        if (foot.x + half < 0 || foot.x - half > width) return;
        // Close by, the goal itself is in view: the column thins out so it does not hide it.
        float alpha = b->color.a * engine::Clamp((foot.depth - 8) / 40, 0.2f, 1);
        // The strength computed above is full from a depth of 48, half at 28 and held at a fifth
        // from 16 inwards. The column has that alpha at its foot and fades to nothing at the top.
        Color c = b->color;
        unsigned low = Pack({c.r, c.g, c.b, alpha}), high = Pack({c.r, c.g, c.b, 0});
        // Sorted because AddRectFilledMultiColor takes the upper left corner first, and a tilted
        // camera can project the top below the foot.
        float y0 = std::min(top.y, foot.y), y1 = std::max(top.y, foot.y);
        list->AddRectFilledMultiColor(ImVec2(foot.x - half, y0), ImVec2(foot.x + half, y1), high,
                                      high, low, low);
        list->AddRectFilled(ImVec2(foot.x - half * 0.35f, y0), ImVec2(foot.x + half * 0.35f, y1),
                            Pack({1, 1, 1, alpha * 0.5f}));
    });
}

// Floating texts face the screen and scale with distance, but have no depth test. The text is
// drawn as it stands, without translation.
void UiPainter::DrawTextMeshes(ImDrawList* list, engine::Engine& engine, const CameraView& view,
                               float width, float height) const {
    if (!view.valid || height <= 0) return;
    float focal = height * 0.5f /
                  std::tan(engine::Clamp(view.fieldOfView, 1, 179) * engine::kDegToRad * 0.5f);
    engine.ForEachFound<engine::TextMesh>([&](engine::TextMesh* t) {
        if (!t->enabled() || t->text.empty()) return;
        engine::Vec3 p = t->transform().position();
        ScreenPoint s = ProjectToScreen(view.viewProjection, p, width, height);
        if (!s.visible || s.depth > view.drawDistance) return;
        // The absolute value, so a mirrored object still gives a positive letter height.
        float worldHeight = t->size * std::fabs(t->transform().lossyScale().y);
        float pixels = worldHeight * focal / s.depth;
        // Leaves out text too small to read and text taller than the view, which happens when the
        // camera is almost touching it.
        if (pixels < 3 || pixels > height) return;
        // A generous guess at the width, so that LayoutText does not wrap: ten bytes at 20 px give
        // 140 px. Letters of several bytes only make the box wider, and since the text is centred
        // the excess does not show.
        float boxWidth = pixels * 0.6f * static_cast<float>(t->text.size()) + pixels;
        DrawTextBox(list, t->text, pixels, Pack(t->color),
                    {s.x - boxWidth * 0.5f, s.y - pixels * 0.5f, boxWidth, pixels}, true);
    });
}

std::vector<OverlayText> UiPainter::OverlayTexts(const AdOverlay& overlay,
                                                 const OverlayLayout& layout, float width,
                                                 float height, float scale) {
    std::vector<OverlayText> out;
    OverlayTexts(overlay, layout, width, height, scale, out);
    return out;
}

// Lists the overlay's texts with their sizes and boxes, apart from drawing them, so they can be
// laid out or measured without a draw list. Only the parts now showing are listed.
void UiPainter::OverlayTexts(const AdOverlay& overlay, const OverlayLayout& layout, float width,
                             float height, float scale, std::vector<OverlayText>& out) {
    using Part = OverlayText::Part;
    // Written over the list's earlier entries, whose texts keep their room.
    size_t used = 0;
    // Overwrites an existing entry while there is one, so its string can reuse its storage from
    // frame to frame, and appends after that. `used` counts the entries that belong to this call.
    auto push_back = [&](OverlayText t) {
        if (used < out.size()) {
            OverlayText& o = out[used];
            o.part = t.part;
            o.text.assign(t.text);
            o.pixels = t.pixels;
            o.box = t.box;
            o.margin = t.margin;
            o.caption = t.caption;
        } else {
            out.push_back(std::move(t));
        }
        ++used;
    };
    // Stops at the shorter list, so a banner that has no rect yet is skipped.
    for (size_t i = 0; i < overlay.banners.size() && i < layout.banners.size(); ++i) {
        const Rect& r = layout.banners[i];
        push_back(
            {Part::Banner, overlay.banners[i].label, std::min(24 * scale, r.h * 0.5f), r, 0});
    }
    const AdFullscreen& fs = overlay.fullscreen;
    if (fs.shown) {
        push_back({Part::Fullscreen,
                       fs.label,
                       72 * scale,
                       {0, height * 0.5f - 60 * scale, width, 100 * scale},
                       0});
        if (!fs.format.empty())
            push_back({Part::Fullscreen,
                           fs.format,
                           28 * scale,
                           {0, height * 0.5f + 40 * scale, width, 40 * scale},
                           0,
                           true});
    }
    const ConsentForm& form = overlay.consent;
    if (form.shown) {
        const Rect& b = layout.consentBox;
        push_back(
            {Part::Consent, form.title, 34 * scale, {b.x, b.y + 24 * scale, b.w, 50 * scale}, 0});
        push_back({Part::Consent,
                       form.message,
                       24 * scale,
                       {b.x + 30 * scale, b.y + 84 * scale, b.w - 60 * scale, 100 * scale},
                       0});
        // The button captions are written here in English and translated when DrawOverlayTexts
        // looks them up, so the language's strings must use these exact words as keys.
        push_back(
            {Part::Consent, "Consent", 24 * scale, layout.consentYes, kLabelMargin * scale});
        push_back(
            {Part::Consent, "Do not consent", 24 * scale, layout.consentNo, kLabelMargin * scale});
    }
    if (!overlay.notice.empty())
        push_back({Part::Notice, overlay.notice, 20 * scale, layout.notice, 0});
    // Drops entries left from an earlier call that listed more; without this a closed form's texts
    // would be drawn again.
    out.resize(used);
}

// Draws one part's texts only, so that each part can follow its own background and be covered by
// the next. Captions keep their grey whatever `colour` says.
void UiPainter::DrawOverlayTexts(ImDrawList* list, const std::vector<OverlayText>& texts,
                                 OverlayText::Part part, unsigned colour) const {
    for (const OverlayText& t : texts) {
        if (t.part != part) continue;
        const std::string& shown = Shown(t.text);
        float fitted = FitText(shown, t.pixels, t.box, t.margin);
        DrawTextBox(list, shown, fitted > 0 ? fitted : t.pixels * kSmallestFit,
                    t.caption ? Pack({0.75f, 0.78f, 0.85f, 1}) : colour, t.box, true);
    }
}

// Paints from the bottom up: banners, full-screen ad, consent form, notice. Each part draws its
// background before its texts, and a later part covers the earlier ones.
void UiPainter::DrawAdOverlay(ImDrawList* list, const AdOverlay& overlay,
                              const OverlayLayout& layout, float width, float height,
                              float scale) const {
    using Part = OverlayText::Part;
    const unsigned white = Pack({1, 1, 1, 1});
    std::vector<OverlayText>& texts = overlayTexts_;
    // The whole list is made once, before any drawing; the calls below each pick their own part
    // from it.
    OverlayTexts(overlay, layout, width, height, scale, texts);
    for (size_t i = 0; i < overlay.banners.size() && i < layout.banners.size(); ++i) {
        const Rect& r = layout.banners[i];
        list->AddRectFilled(Min(r), Max(r), Pack({0.16f, 0.17f, 0.2f, 0.96f}));
        list->AddRect(Min(r), Max(r), Pack({0.75f, 0.78f, 0.85f, 1}), 0, 0, 2 * scale);
        Rect badge{r.x + 4 * scale, r.y + 4 * scale, 30 * scale, 18 * scale};
        list->AddRectFilled(Min(badge), Max(badge), Pack({1, 0.78f, 0.2f, 1}), 3 * scale);
        DrawTextBox(list, "Ad", 13 * scale, Pack({0.1f, 0.1f, 0.12f, 1}), badge, true);
    }
    DrawOverlayTexts(list, texts, Part::Banner, white);
    const AdFullscreen& fs = overlay.fullscreen;
    if (fs.shown) {
        // Opaque over the whole window, so it hides the game and the banners drawn just before.
        list->AddRectFilled(ImVec2(0, 0), ImVec2(width, height), Pack({0.05f, 0.05f, 0.08f, 1}));
        Rect card = PlaceWidget(FitReferenceCanvas(width, height).rect, {0.5f, 0.5f, 0}, {0, 0, 0},
                                {720, 420, 0}, scale);
        list->AddRectFilled(Min(card), Max(card), Pack({0.14f, 0.16f, 0.22f, 1}), 16 * scale);
        list->AddRect(Min(card), Max(card), Pack({1, 0.78f, 0.2f, 1}), 16 * scale, 0, 3 * scale);
        DrawOverlayTexts(list, texts, Part::Fullscreen, white);
        const Rect& c = layout.closeControl;
        // The countdown and the cross share one spot: the cross appears only when the time has run
        // out and the ad may be closed. Until both hold there is either a number or nothing.
        if (fs.secondsLeft > 0) {
            // Rounded up, so 2.1 shows 3 and 0.4 still shows 1; the player does not see a 0 while
            // the ad is still locked.
            std::string left = std::to_string(static_cast<int>(std::ceil(fs.secondsLeft)));
            list->AddCircle(ImVec2(c.x + c.w * 0.5f, c.y + c.h * 0.5f), c.w * 0.45f,
                            Pack({1, 1, 1, 0.6f}), 32, 2 * scale);
            DrawTextBox(list, left, 26 * scale, white, c, true);
        } else if (fs.closable) {
            ImVec2 centre(c.x + c.w * 0.5f, c.y + c.h * 0.5f);
            list->AddCircleFilled(centre, c.w * 0.45f, Pack({1, 1, 1, 0.92f}), 32);
            // The arms reach 0.18 of the control's width each way, well inside the disc's radius
            // of 0.45.
            float k = c.w * 0.18f;
            unsigned ink = Pack({0.1f, 0.1f, 0.12f, 1});
            list->AddLine(ImVec2(centre.x - k, centre.y - k), ImVec2(centre.x + k, centre.y + k),
                          ink, 4 * scale);
            list->AddLine(ImVec2(centre.x - k, centre.y + k), ImVec2(centre.x + k, centre.y - k),
                          ink, 4 * scale);
        }
    }
    const ConsentForm& form = overlay.consent;
    scale = layout.scale;
    if (form.shown) {
        // Only partly opaque, so the game stays visible but dimmed behind the form.
        list->AddRectFilled(ImVec2(0, 0), ImVec2(width, height), Pack({0, 0, 0, 0.6f}));
        const Rect& b = layout.consentBox;
        list->AddRectFilled(Min(b), Max(b), Pack({0.96f, 0.96f, 0.98f, 1}), 14 * scale);
        unsigned ink = Pack({0.1f, 0.1f, 0.12f, 1});
        list->AddRectFilled(Min(layout.consentYes), Max(layout.consentYes),
                            Pack({0.3f, 0.85f, 0.4f, 1}), 8 * scale);
        list->AddRectFilled(Min(layout.consentNo), Max(layout.consentNo),
                            Pack({0.85f, 0.86f, 0.9f, 1}), 8 * scale);
        DrawOverlayTexts(list, texts, Part::Consent, ink);
        // The answer a gamepad's D-pad chose, ringed.
        if (form.chosen == 0 || form.chosen == 1) {
            // 0 stands for consent and 1 for refusal; any other value means nothing is chosen, and
            // no ring is drawn. The ring sits 4 scaled pixels outside the button so that it does
            // not cover its edge.
            const Rect& c = form.chosen == 0 ? layout.consentYes : layout.consentNo;
            list->AddRect(ImVec2(c.x - 4 * scale, c.y - 4 * scale),
                          ImVec2(c.x + c.w + 4 * scale, c.y + c.h + 4 * scale),
                          Pack({1, 0.78f, 0.2f, 1}), 10 * scale, 0, 4 * scale);
        }
    }
    if (!overlay.notice.empty()) {
        // Drawn last, so the notice stays readable even over a full-screen ad or the consent form.
        const Rect& strip = layout.notice;
        list->AddRectFilled(Min(strip), Max(strip), Pack({0.55f, 0.1f, 0.08f, 0.92f}));
        DrawOverlayTexts(list, texts, Part::Notice, white);
    }
}

}  // namespace render
