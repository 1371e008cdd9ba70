#include "gl.h"
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "core/frame_budget.h"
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
    const double cpu0 = engine::ThreadCpuMs();
    const long allocations0 = engine::HeapAllocations();
    Uint64 t0 = SDL_GetPerformanceCounter();
    if (m.options.syncTimings) m.counters.Begin();
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    LayoutWidgets(engine, fw, fh, m.items);
    // An opaque panel over the whole window (the splash, a loading screen) hides the world and
    // every widget under it: none of them is drawn.
    const int covering = LastCoveringItem(m.items, fw, fh);
    // A full-screen advertisement is opaque: the world under it (paused meanwhile) is not drawn.
    m.timings.covered = m.overlay.fullscreen.shown;
    if (m.timings.covered || covering >= 0) {
        m.timings.scene = SceneStats{};
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        m.timings.scene = m.scene.Draw(engine, dw, dh);
    }
    if (m.options.syncTimings) glFinish();
    Uint64 t1 = SDL_GetPerformanceCounter();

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
    if (covering < 0) m.painter.DrawBeacons(back, engine, m.scene.view(), fw, fh);
    m.painter.DrawWidgets(back, m.items, state, scale, covering < 0 ? 0 : static_cast<size_t>(covering));
    LayoutAdOverlay(m.overlay, fw, fh, m.overlayLayout);
    m.painter.DrawAdOverlay(ImGui::GetForegroundDrawList(), m.overlay, m.overlayLayout, fw, fh, scale);
    ImGui::Render();
    glViewport(0, 0, dw, dh);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (m.options.syncTimings) {
        m.counters.End();
        glFinish();
    }
    Uint64 t2 = SDL_GetPerformanceCounter();
    PipelineFigures gpu = m.counters.Read();
    m.timings.fragments = gpu.fragments;
    m.timings.vertices = gpu.vertices;
    m.timings.primitives = gpu.primitives;
    m.timings.pixelsWide = dw;
    m.timings.pixelsHigh = dh;

    m.timings.sceneMs = Milliseconds(t0, t1);
    m.timings.uiMs = Milliseconds(t1, t2);
    m.timings.widgets = static_cast<int>(m.items.size());
    m.audio.Sync(engine);
    m.frameReady = true;
    m.timings.cpuMs = engine::ThreadCpuMs() - cpu0;
    m.timings.allocations = allocations0 < 0 ? -1 : engine::HeapAllocations() - allocations0;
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

double Window::MeasureClearFrame(int frames) {
    Impl& m = *impl_;
    if (!m.window || frames <= 0) return 0;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m.window, &dw, &dh);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 1);
    glFinish();
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        Uint64 t0 = SDL_GetPerformanceCounter();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        ms.push_back(Milliseconds(t0, SDL_GetPerformanceCounter()));
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void Window::Present(int targetFrameRate) {
    Impl& m = *impl_;
    if (!m.window) return;
    if (!m.minimized) SDL_GL_SwapWindow(m.window);
    m.frameReady = false;
    if (m.soundPending) {
        m.soundPending = false;
        m.audio.Open(m.soundMessage);
    }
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
