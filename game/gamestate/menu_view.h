#pragma once

namespace engine {
class Material;
}

namespace gamestate {

// The main menu as the garage's screens see it, without depending on it: the live menu offers
// this as an engine service (`engine.service<gamestate::MenuView>()`) while it exists.
class MenuView {
public:
    virtual ~MenuView() = default;
    // The wallet changed: show the new balance.
    virtual void WalletChanged() = 0;
    // The showroom now shows this car body (the body colour previews act on it).
    virtual void BodyShown(engine::Material* body) = 0;
};

}  // namespace gamestate
