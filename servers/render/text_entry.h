#pragma once

#include <string>

namespace render {

// Where the player types a text field's value. On the desktop SDL's text input events bring the
// characters; in the browser a hidden page field takes the focus, so that a phone opens its
// on-screen keyboard, and its whole text is read back.
void StartTextEntry(const std::string& text, int characterLimit);
void StopTextEntry();

struct TextEntryNews {
    bool changed = false;  // `text` is the field's new value
    std::string text;
    int done = 0;          // 1 the player confirmed (the keyboard's done key), -1 cancelled
};
// What the page's field did since the last call; nothing on the desktop.
TextEntryNews PollTextEntry();

}  // namespace render
