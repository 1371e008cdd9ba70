#pragma once

#include <string>
#include <vector>

#include "core/components.h"
#include "core/strings.h"

// The language the game opens in: the one saved from the settings screen when it still ships,
// else the first of the system's languages that does, else English.
std::string StartLanguage(engine::Engine& e, const engine::Strings& strings,
                          const std::vector<std::string>& systemLocales);

// The settings screen's Language row: `next` and `previous` step through the shipped languages,
// show the new one at once and save it; the label names the language in its own words.
class languagesetting : public engine::Component {
public:
    engine::Ref<engine::Text> label;
    void Start() override;
    void next();
    void previous();

private:
    void Step(int by);
    void ShowName();
};
