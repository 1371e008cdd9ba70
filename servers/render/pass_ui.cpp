// The UI pass: the widgets, beacons and advertisements drawn over the world with Dear ImGui, and
// what the frame's full-screen panels leave to draw (see FrameLayers).
#include "gl.h"
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "layout.h"
#include "window_impl.h"

namespace render {

using engine::Button;
using engine::Component;

namespace {

// The panel's colour laid over the vertices from `first` on, as drawing it over them would: each
// colour moves towards the panel's by its opacity, and keeps its own alpha (so blending over the
// veiled world gives what the panel over both gave).
void VeilVertices(ImDrawList& list, int first, const engine::Color& veil) {
    const float keep = 1 - veil.a;
    const float add[3] = {veil.r * veil.a * 255, veil.g * veil.a * 255, veil.b * veil.a * 255};
    for (int i = first; i < list.VtxBuffer.Size; ++i) {
        ImU32& col = list.VtxBuffer[i].col;
        ImU32 out = col & IM_COL32_A_MASK;
        for (int c = 0; c < 3; ++c) {
            const float v = static_cast<float>((col >> (8 * c)) & 0xFF) * keep + add[c];
            out |= static_cast<ImU32>(std::clamp(v + 0.5f, 0.0f, 255.0f)) << (8 * c);
        }
        col = out;
    }
}

}  // namespace

void Window::Impl::DrawBackdrop(engine::Engine& engine, const UiState& state, float scale, size_t from,
                                size_t to, const Backdrop::Key& key) {
    Impl& m = *this;
    ImGuiIO& io = ImGui::GetIO();
    if (!m.backdropList) m.backdropList = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    ImDrawList* list = m.backdropList.get();
    list->_ResetForNewFrame();
    list->PushTextureID(io.Fonts->TexID);
    list->PushClipRect(ImVec2(0, 0), io.DisplaySize, false);
    if (from == 0) m.painter.DrawBeacons(list, engine, m.scene.view(), io.DisplaySize.x, io.DisplaySize.y);
    m.painter.DrawWidgets(list, m.items, state, scale, from, to);
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = &list;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list->VtxBuffer.Size;
    data.TotalIdxCount = list->IdxBuffer.Size;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = io.DisplaySize;
    data.FramebufferScale = io.DisplayFramebufferScale;
    glViewport(0, 0, key.width, key.height);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    m.backdrop.Capture(key);
}

FrameLayers Window::Impl::PlanLayers(engine::Engine& engine, float fw, float fh, int dw, int dh) {
    Impl& m = *this;
    FrameLayers layers;
    // An opaque panel over the whole window (the splash, a loading screen) hides the world and
    // every widget under it: none of them is drawn.
    layers.covering = LastCoveringItem(m.items, fw, fh);
    // A full-screen advertisement is opaque: the world under it (paused meanwhile) is not drawn.
    m.timings.covered = m.overlay.fullscreen.shown;
    // A panel that all but hides the world: what is under it is drawn once and kept.
    layers.backdrop = m.timings.covered ? -1 : LastBackdropItem(m.items, fw, fh, layers.covering);
    if (layers.backdrop >= 0) {
        const UiItem& panel = m.items[static_cast<size_t>(layers.backdrop)];
        const engine::Color& c = panel.widget->color;
        layers.key = {panel.widget.get(), panel.area, {c.r, c.g, c.b, c.a}, dw, dh, engine.qualityLevel};
    } else {
        // No such panel now: its window-sized picture goes too, until one is shown again.
        m.backdrop.Release();
    }
    layers.backdropKept = layers.backdrop >= 0 && m.backdrop.Holds(layers.key);
    // A see-through full-screen panel (the dim of an advertisement break) is laid over the world
    // and the widgets under it, not drawn again over every pixel.
    layers.veilItem = layers.backdrop >= 0 || m.timings.covered ? -1 : LastVeilItem(m.items, fw, fh, layers.covering);
    if (layers.veilItem >= 0) layers.veil = m.items[static_cast<size_t>(layers.veilItem)].widget->color;
    // An opaque panel with square corners over the whole window is the clear colour itself: the
    // GL fills it without shading a fragment per pixel.
    if (!m.timings.covered && layers.covering >= 0) {
        const UiItem& cover = m.items[static_cast<size_t>(layers.covering)];
        const Component* panel = cover.widget.get();
        bool held = false;
        for (const Impl::Touch& t : m.touches) held = held || t.holdTarget.get() == panel || t.dragTarget.get() == panel;
        if (!held && SpansCanvas(cover.rect, FitReferenceCanvas(fw, fh).scale)) {
            layers.coverCleared = true;
            layers.clear = cover.widget->color;
        }
    }
    return layers;
}

void Window::Impl::DrawUiPass(engine::Engine& engine, const FrameLayers& layers, float fw, float fh, int dw,
                              int dh) {
    Impl& m = *this;
    // Another language may need other letters: the atlas is made again for it, and uploaded
    // again unless this is the first frame, whose set-up uploads it anyway.
    bool fontsRebuilt = m.painter.FollowLanguage(engine.service<engine::Strings>());
    m.UploadFonts(fontsRebuilt);
    // Once the font atlas is on the GPU its pixels (tens of megabytes for all the sizes) are not
    // needed in memory; should the GL objects be made again, the atlas is rebuilt from its fonts.
    if (ImGui::GetIO().Fonts->TexPixelsAlpha8 || ImGui::GetIO().Fonts->TexPixelsRGBA32)
        ImGui::GetIO().Fonts->ClearTexData();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    float scale = FitReferenceCanvas(fw, fh).scale;
    UiState state;
    if (!m.overlay.consent.shown && !m.overlay.fullscreen.shown) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const Impl::Touch* mouse = m.FindTouch(kMouse);
        float hx = mouse ? mouse->x : static_cast<float>(mx),
              hy = mouse ? mouse->y : static_cast<float>(my);
        Button* hovered = HitTest(m.items, hx, hy).button.get();
        if (hovered && hovered->interactable && (!mouse || hovered == mouse->pressTarget.get()))
            state.hovered = hovered;
        if (m.ButtonReachable(m.focus.get())) state.hovered = m.focus.get();
    }
    for (const Impl::Touch& t : m.touches) {
        if (const Component* c = t.holdTarget.get()) state.held.push_back(c);
        if (const Component* c = t.dragTarget.get()) state.held.push_back(c);
    }
    for (const Impl::Touch& t : m.touches)
        if (Button* b = t.pressTarget.get()) {
            state.pressed.push_back(b);
            // A finger has no hover of its own: the button under it lights as pressed.
            if (t.id != kMouse && HitTest(m.items, t.x, t.y).button.get() == b)
                state.fingered.push_back(b);
        }
    state.editing = m.editing.get();
    state.editText = m.editText;
    state.caretOn = (SDL_GetTicks64() / 500) % 2 == 0;
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    const size_t from = layers.covering < 0 ? 0 : static_cast<size_t>(layers.covering) + (layers.coverCleared ? 1 : 0);
    if (layers.backdrop >= 0) {
        // The first frame under the panel draws what it hides, and the panel, and keeps them.
        if (!layers.backdropKept) m.DrawBackdrop(engine, state, scale, from, static_cast<size_t>(layers.backdrop) + 1, layers.key);
        m.painter.DrawWidgets(back, m.items, state, scale, static_cast<size_t>(layers.backdrop) + 1);
    } else if (layers.veilItem >= 0) {
        const int first = back->VtxBuffer.Size;
        if (layers.covering < 0) m.painter.DrawBeacons(back, engine, m.scene.view(), fw, fh);
        m.painter.DrawWidgets(back, m.items, state, scale, from, static_cast<size_t>(layers.veilItem));
        VeilVertices(*back, first, layers.veil);
        m.painter.DrawWidgets(back, m.items, state, scale, static_cast<size_t>(layers.veilItem) + 1);
    } else {
        if (layers.covering < 0) m.painter.DrawBeacons(back, engine, m.scene.view(), fw, fh);
        m.painter.DrawWidgets(back, m.items, state, scale, from);
    }
    LayoutAdOverlay(m.overlay, fw, fh, m.overlayLayout);
    m.painter.DrawAdOverlay(ImGui::GetForegroundDrawList(), m.overlay, m.overlayLayout, fw, fh, scale);
    ImGui::Render();
    glViewport(0, 0, dw, dh);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Window::Impl::UploadFonts(bool rebuilt) {
#if defined(__EMSCRIPTEN__)
    // WebGL has no texture swizzle: the UI renderer's own RGBA atlas.
    ImGui_ImplOpenGL3_NewFrame();
    if (rebuilt && fontsUploaded) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
#else
    ImGuiIO& io = ImGui::GetIO();
    if (!fontsUploaded) {
        // The UI renderer makes its GL objects with a font texture of its own, RGBA at four
        // bytes a pixel (8 MB for the atlas): it is handed a stand-in atlas of one white pixel,
        // and the real one goes up below at one byte a pixel.
        ImFontAtlas standIn;
        standIn.TexPixelsRGBA32 = static_cast<unsigned int*>(ImGui::MemAlloc(4));
        *standIn.TexPixelsRGBA32 = 0xFFFFFFFFu;
        standIn.TexWidth = standIn.TexHeight = 1;
        ImFontAtlas* atlas = io.Fonts;
        io.Fonts = &standIn;
        ImGui_ImplOpenGL3_NewFrame();
        io.Fonts = atlas;
    } else {
        ImGui_ImplOpenGL3_NewFrame();
    }
    if (!fontsUploaded || rebuilt) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        GLuint texture = fontTexture;
        if (!texture) glGenTextures(1, &texture);
        fontTexture = texture;
        GLint bound = 0, alignment = 4;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Coverage in red, read as white ink of that coverage, as the RGBA atlas reads.
        const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
    }
#endif
    fontsUploaded = true;
}

}  // namespace render
