#include "gl.h"
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "layout.h"
#include "window_impl.h"

namespace render {

using engine::Button;
using engine::Component;

void Window::Draw(engine::Engine& engine) {
    Impl& m = *impl_;
    m.frameReady = false;
    if (!m.window) return;
    if (m.minimized) {
        m.audio.Sync(engine);
        return;
    }
    int w = 0, h = 0, dw = 0, dh = 0;
    m.Size(w, h);
    SDL_GL_GetDrawableSize(m.window, &dw, &dh);
    Uint64 t0 = SDL_GetPerformanceCounter();
    // A full-screen advertisement is opaque: the world under it (paused meanwhile) is not drawn.
    m.timings.covered = m.overlay.fullscreen.shown;
    m.timings.scene = m.timings.covered ? SceneStats{} : m.scene.Draw(engine, dw, dh);
    if (m.options.syncTimings) glFinish();
    Uint64 t1 = SDL_GetPerformanceCounter();

    // Another language may need other letters: the atlas is made again for it, and uploaded
    // again unless this is the first frame, whose set-up uploads it anyway.
    bool fontsRebuilt = m.painter.FollowLanguage(engine.service<engine::Strings>());
    ImGui_ImplOpenGL3_NewFrame();
    if (fontsRebuilt && m.fontsUploaded) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    m.fontsUploaded = true;
    // Once the font atlas is on the GPU its pixels (tens of megabytes for all the sizes) are not
    // needed in memory; should the GL objects be made again, the atlas is rebuilt from its fonts.
    if (ImGui::GetIO().Fonts->TexPixelsAlpha8 || ImGui::GetIO().Fonts->TexPixelsRGBA32)
        ImGui::GetIO().Fonts->ClearTexData();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    float scale = FitReferenceCanvas(fw, fh).scale;
    m.items = LayoutWidgets(engine, fw, fh);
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
    m.painter.DrawBeacons(back, engine, m.scene.view(), fw, fh);
    m.painter.DrawWidgets(back, m.items, state, scale);
    m.painter.DrawAdOverlay(ImGui::GetForegroundDrawList(), m.overlay,
                            LayoutAdOverlay(m.overlay, fw, fh), fw, fh, scale);
    ImGui::Render();
    glViewport(0, 0, dw, dh);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (m.options.syncTimings) glFinish();
    Uint64 t2 = SDL_GetPerformanceCounter();

    m.timings.sceneMs = Milliseconds(t0, t1);
    m.timings.uiMs = Milliseconds(t1, t2);
    m.timings.widgets = static_cast<int>(m.items.size());
    m.audio.Sync(engine);
    m.frameReady = true;
}

void Window::Present(int targetFrameRate) {
    Impl& m = *impl_;
    if (!m.window) return;
    if (!m.minimized) SDL_GL_SwapWindow(m.window);
    m.frameReady = false;
    Uint64 now = SDL_GetPerformanceCounter();
    double elapsed = Milliseconds(m.lastPresent, now);
    double frame = targetFrameRate > 0 ? 1000.0 / targetFrameRate : 0;
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(m.window);
    int refresh =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
            ? mode.refresh_rate
            : 60;
    // Vsync holds rates at or above the display's; below that, or without vsync, sleep.
    bool paced = m.options.vsync && !m.minimized && targetFrameRate >= refresh;
    if (m.minimized && frame <= 0) frame = 1000.0 / 30;
    if (!paced && frame > elapsed + 1) SDL_Delay(static_cast<Uint32>(frame - elapsed));
    m.lastPresent = SDL_GetPerformanceCounter();
}

}  // namespace render
