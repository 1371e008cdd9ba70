/*
 * Chooses the opening language and runs the settings row that changes it. Stepping in either
 * direction goes through one routine, which switches the shared Strings service, saves the
 * resulting code and renames the label. That saved code is what StartLanguage tries first, before
 * the system's locales.
 */
#include "game/frontend/language_setting.h"

#include <algorithm>

#include "game/gamestate/prefs.h"

std::string StartLanguage(engine::Engine& e, const engine::Strings& strings,
                          const std::vector<std::string>& systemLocales) {
    std::string saved = prefs::Get(e, keys::language);
    if (!saved.empty()) {
        if (strings.Find(saved)) return saved;
        // A language of an older or edited save that is no longer shipped: the system's stands.
        e.log().Warning("the saved language \"" + saved + "\" is not shipped; using the system's");
    }
    for (const std::string& locale : systemLocales) {
        std::string code = engine::MatchLocale(locale, strings.codes());
        if (!code.empty()) return code;
    }
    return "en";
}

void languagesetting::Start() {
    ShowName();
}

void languagesetting::next() {
    Step(1);
}

void languagesetting::previous() {
    Step(-1);
}

void languagesetting::Step(int by) {
    auto* strings = engine().service<engine::Strings>();
    if (!strings || strings->codes().empty()) return;
    const auto& codes = strings->codes();
    auto at = std::find(codes.begin(), codes.end(), strings->language());
    int n = static_cast<int>(codes.size());
    int i = at == codes.end() ? 0 : static_cast<int>(at - codes.begin());
    // The second remainder wraps a step back from the first language: with 5 languages, index 0
    // and step -1, -1 % 5 is -1, and (-1 + 5) % 5 gives 4, the last one.
    i = ((i + by) % n + n) % n;
    strings->Choose(codes[static_cast<size_t>(i)]);
    prefs::Set(engine(), keys::language, strings->language());
    ShowName();
}

void languagesetting::ShowName() {
    auto* strings = engine().service<engine::Strings>();
    if (label && strings) label->text = strings->current().name;
}
