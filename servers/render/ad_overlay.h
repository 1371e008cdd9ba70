#pragma once

#include <functional>
#include <string>
#include <vector>

namespace render {

// Where a banner sits on the screen.
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

struct AdBanner {
    // Handed back in onBannerClick, so the advertising service knows which view was pressed.
    std::string id;
    AdPosition position = AdPosition::Bottom;
    // Reference pixels of the 1280x720 canvas; a width of 0 spans the whole window.
    float width = 320, height = 50;
    std::string label = "Test Ad";
};

// A full-screen advertisement: it covers the game and takes every press until it is closed.
struct AdFullscreen {
    bool shown = false;
    // What is on screen, e.g. "interstitial" or "rewarded"; drawn as its caption.
    std::string format;
    std::string label = "Test Ad";
    // Counts down on screen; the close control appears once it reaches 0 and `closable` is set.
    float secondsLeft = 0;
    bool closable = true;
};

// The consent form: a question with a yes and a no answer.
struct ConsentForm {
    bool shown = false;
    std::string title = "Your privacy";
    std::string message = "May we show personalised advertisements?";
    // The answer a gamepad picked (0 consent, 1 do not), -1 none yet; the window keeps it.
    int chosen = -1;
};

// Drawn above the game's UI; the player's answers come back through the callbacks, between frames.
struct AdOverlay {
    std::vector<AdBanner> banners;
    AdFullscreen fullscreen;
    ConsentForm consent;
    // A line the player must read (progress that cannot be saved); drawn along the bottom edge
    // above everything else, empty when there is none.
    std::string notice;
    std::function<void()> onClose;
    std::function<void(bool consentGiven)> onConsent;
    std::function<void(const std::string& bannerId)> onBannerClick;
};

}  // namespace render
