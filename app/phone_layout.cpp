/*
 * Reads a JSON file of phone placements once, when it is installed, and keeps the document in
 * memory for a handler that runs as scenes load. The handler looks up the active scene's name in
 * the document and passes that scene's entries to Apply, which sets them on the widgets they name.
 * Installing touches no widget, so a scene already loaded by then gets nothing until it loads
 * again.
 */
#include "app/phone_layout.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/components.h"

namespace app {

namespace {

// A third element is let through unread and z becomes 0, so [360, 110] gives {360, 110, 0}. On
// false, out keeps its value.
bool ReadPair(const nlohmann::json& j, engine::Vec3& out) {
    if (!j.is_array() || j.size() < 2 || j.size() > 3 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>(), 0};
    return true;
}

void Apply(engine::Engine& e, const std::string& file, const nlohmann::json& scene) {
    for (auto& [path, place] : scene.items()) {
        engine::GameObject* o = e.Find(path);
        engine::Widget* w = o ? o->GetComponent<engine::Widget>() : nullptr;
        std::string where = file + ": " + e.activeScene() + ": " + path;
        if (!w) {
            e.log().Warning(where + ": no widget there; the scene's placement stands");
            continue;
        }
        if (!place.is_object()) {
            e.log().Warning(where + ": not an object");
            continue;
        }
        // Gathered in full before the widget is touched, so one bad key drops the whole entry.
        engine::Widget::PhonePlace p;
        bool ok = true;
        for (auto& [key, value] : place.items()) {
            if (key == "anchor") ok = ok && (p.anchorSet = ReadPair(value, p.anchor));
            else if (key == "offset") ok = ok && (p.offsetSet = ReadPair(value, p.offset));
            else if (key == "size") ok = ok && (p.sizeSet = ReadPair(value, p.size));
            else if (key == "fontSize" && value.is_number() && value.get<float>() > 0) p.fontSize = value.get<float>();
            else if (key == "text" && value.is_string() && o->GetComponent<engine::Text>()) p.text = value.get<std::string>();
            else ok = false;
        }
        if (!ok) {
            e.log().Warning(where + ": expected \"anchor\", \"offset\" and \"size\" as [x, y], a positive \"fontSize\" "
                                    "and a \"text\" for a text");
            continue;
        }
        w->phone = p;
        if (auto* t = o->GetComponent<engine::Text>(); t && t != w) {
            t->phone.fontSize = p.fontSize;
            t->phone.text = p.text;
        }
    }
}

}  // namespace

void InstallPhoneLayout(engine::Engine& e, const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    // Shared, since the handler outlives this function.
    auto doc = std::make_shared<nlohmann::json>();
    std::ifstream in(path);
    *doc = nlohmann::json::parse(in, nullptr, false);
    // With exceptions turned off, malformed text comes back as a discarded value.
    if (doc->is_discarded() || !doc->is_object()) {
        e.log().Warning(path + ": not a JSON object; the scenes keep their own placements on phones");
        return;
    }
    engine::Engine* engine = &e;
    e.sceneLoadedHandlers().push_back([engine, doc, path] {
        auto it = doc->find(engine->activeScene());
        if (it != doc->end() && it->is_object()) Apply(*engine, path, *it);
    });
}

}  // namespace app
