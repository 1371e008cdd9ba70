/*
 * Builds a 4 by 3 picture in which no two pixels share a colour, saves it, reads it back with
 * stb_image and compares the bytes, then tries saves that must fail.
 */
#include "servers/render/image.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>

namespace {

// A screenshot reads back pixel for pixel, top row first; a blank one is one colour.
TEST(Screenshot, SavesAPngThatReadsBackAndTellsBlankFromDrawn) {
    render::Image img;
    img.width = 4;
    img.height = 3;
    img.rgba.assign(4 * 3 * 4, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned char* p = &img.rgba[(y * 4 + x) * 4];
            // Red steps with x and green with y, up to 180 and 200, so no byte wraps and the 4 * 3
            // = 12 colours differ; a flipped row order would show.
            p[0] = static_cast<unsigned char>(x * 60);
            p[1] = static_cast<unsigned char>(y * 100);
            p[2] = 7;
            p[3] = 255;
        }
    EXPECT_EQ(render::CountDistinctColors(img), 12u);
    auto path = std::filesystem::temp_directory_path() / "citydrive_render_test.png";
    std::string error;
    ASSERT_TRUE(render::SavePng(img, path.string(), error)) << error;
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels gives RGBA whatever the file stores, the same layout as img.
    unsigned char* back = stbi_load(path.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_TRUE(std::equal(img.rgba.begin(), img.rgba.end(), back));
    stbi_image_free(back);
    std::filesystem::remove(path);

    render::Image blank = img;
    std::fill(blank.rgba.begin(), blank.rgba.end(), 40);
    EXPECT_EQ(render::CountDistinctColors(blank), 1u);
    EXPECT_FALSE(render::SavePng(render::Image{}, path.string(), error));
    EXPECT_FALSE(render::SavePng(img, "/nonexistent-folder/x.png", error));
    EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos);
}

}  // namespace
