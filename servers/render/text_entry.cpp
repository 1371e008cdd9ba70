/*
 * Starts, stops and polls text entry. SDL's text input is switched on every platform; under
 * Emscripten the calls also go to a field on the web page, whose value is fetched by polling. In
 * other builds PollTextEntry returns a default TextEntryNews.
 */
#include "text_entry.h"

#include <SDL.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <cstdlib>

// The page's side is Module.textEntry (web/page.js).
EM_JS(void, citydrive_text_begin, (const char* text, int limit), {
    if (Module.textEntry) Module.textEntry.begin(UTF8ToString(text), limit);
});
// Like the other page calls, does nothing when the page has not set Module.textEntry.
EM_JS(void, citydrive_text_end, (), {
    if (Module.textEntry) Module.textEntry.end();
});
// Returns the field's value (malloc'd, the caller frees it) when it changed, else null.
EM_JS(char*, citydrive_text_poll, (int* done), {
    var r = Module.textEntry ? Module.textEntry.poll() : {changed: false, done: 0};
    HEAP32[done >> 2] = r.done;
    if (!r.changed) return 0;
    var size = lengthBytesUTF8(r.value) + 1, out = _malloc(size);
    stringToUTF8(r.value, out, size);
    return out;
});
#endif

namespace render {

void StartTextEntry(const std::string& text, int characterLimit) {
    SDL_StartTextInput();
#if defined(__EMSCRIPTEN__)
    citydrive_text_begin(text.c_str(), characterLimit);
#else
    (void)text;
    (void)characterLimit;
#endif
}

void StopTextEntry() {
    SDL_StopTextInput();
#if defined(__EMSCRIPTEN__)
    citydrive_text_end();
#endif
}

TextEntryNews PollTextEntry() {
    TextEntryNews news;
#if defined(__EMSCRIPTEN__)
    // done is written on every poll, even when null reports no change. The string comes from the
    // module's own malloc, so std::free releases it, after its last use.
    if (char* value = citydrive_text_poll(&news.done)) {
        news.changed = true;
        news.text = value;
        std::free(value);
    }
#endif
    return news;
}

}  // namespace render
