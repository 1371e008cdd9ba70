#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "core/strings.h"
#include "servers/render/ui.h"

namespace {

// The atlas baked, as the window does when it uploads it.
void Bake() {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
}

// The UI font's atlas follows the language chosen: its letters are baked when it is chosen, and
// let go when another is.
TEST(UiFonts, TheAtlasHoldsTheLettersOfTheLanguageChosen) {
    engine::Strings strings;
    std::string error;
    ASSERT_TRUE(
        strings.Add(R"({"language": "en", "name": "English", "texts": {"PLAY": "PLAY"}})", error));
    ASSERT_TRUE(strings.Add(R"({"language": "ru", "name": "Русский", "texts": {"PLAY": "ИГРАТЬ"}})",
                            error));
    ASSERT_TRUE(
        strings.Add(R"({"language": "hi", "name": "हिन्दी", "texts": {"PLAY": "खेलें"}})", error));
    ImGui::CreateContext();
    {
        render::UiPainter painter;
        painter.LoadFonts("");
        EXPECT_FALSE(painter.FollowLanguage(&strings));  // English, as loaded
        Bake();
        EXPECT_TRUE(painter.HasGlyph(U'é'));
        EXPECT_FALSE(painter.HasGlyph(U'Г'));

        ASSERT_TRUE(strings.Choose("ru"));
        EXPECT_TRUE(painter.FollowLanguage(&strings));
        Bake();
        EXPECT_TRUE(painter.HasGlyph(U'Г'));
        EXPECT_TRUE(painter.HasGlyph(U'é'));  // what a player types stays drawable
        EXPECT_TRUE(painter.HasGlyph(U'\u0928'));  // न of हिन्दी: every language's own name
        EXPECT_FALSE(painter.HasGlyph(U'\u0916'));  // ख: Hindi's texts only
        EXPECT_FALSE(painter.FollowLanguage(&strings));
        EXPECT_EQ(painter.Shown("PLAY"), "ИГРАТЬ");

        ASSERT_TRUE(strings.Choose("hi"));
        EXPECT_TRUE(painter.FollowLanguage(&strings));
        Bake();
        EXPECT_TRUE(painter.HasGlyph(U'\u0916'));
        EXPECT_FALSE(painter.HasGlyph(U'Г'));

        ASSERT_TRUE(strings.Choose("en"));
        EXPECT_TRUE(painter.FollowLanguage(&strings));
        Bake();
        EXPECT_FALSE(painter.HasGlyph(U'\u0916'));
        EXPECT_EQ(painter.Shown("PLAY"), "PLAY");
    }
    ImGui::DestroyContext();
}

}  // namespace
