#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "servers/render/gpu_resources.h"

namespace {

using render::ToSnorm16;
using render::ToUnorm16;

// Nearest step, clamped at the ends; a NaN goes to the low end rather than anywhere at random.
TEST(VertexPacking, SixteenBitSharesRoundToTheNearestStepAndClamp) {
    const struct {
        float value;
        int snorm, unorm;
    } cases[] = {
        {0.0f, 0, 0},
        {1.0f, 32767, 65535},
        {-1.0f, -32767, 0},
        {0.5f, 16384, 32768},  // 16383.5 and 32767.5: away from zero
        {0.35f, 11468, 22937},
        {-0.6f, -19660, 0},
        {1.2f, 32767, 65535},
        {-7.0f, -32767, 0},
        {std::numeric_limits<float>::quiet_NaN(), -32767, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToSnorm16(c.value), c.snorm) << c.value;
        EXPECT_EQ(ToUnorm16(c.value), c.unorm) << c.value;
    }
}

// A mesh goes up at 28 bytes a vertex with every field within a step of what it was, colours a
// little past white included, and with 16-bit indices while its vertices allow.
TEST(VertexPacking, KeepsEveryFieldAndNarrowsIndicesWhileTheyFit) {
    render::MeshData data;
    data.vertices.push_back({1.5f, -2.25f, 1e4f, 0.6f, -0.8f, 0, 0.25f, 1.04f, 0.75f, 1, 0.35f});
    data.vertices.push_back({});
    data.indices = {1, 0, 1};
    render::UploadScratch scratch;
    scratch.Pack(data);
    ASSERT_EQ(scratch.vertices.size(), 2u);
    const render::GpuVertex& v = scratch.vertices[0];
    EXPECT_EQ(v.px, 1.5f);
    EXPECT_EQ(v.py, -2.25f);
    EXPECT_EQ(v.pz, 1e4f);
    auto s = [](std::int16_t x) { return x / 32767.0f; };
    auto u = [](std::uint16_t x) { return x / 65535.0f; };
    const float back[8] = {s(v.nx), s(v.ny), s(v.nz), s(v.paint), u(v.r) * render::kColourRange,
                           u(v.g) * render::kColourRange, u(v.b) * render::kColourRange, u(v.glow)};
    const float want[8] = {0.6f, -0.8f, 0, 1, 0.25f, 1.04f, 0.75f, 0.35f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(back[i], want[i], 1.0f / 32767) << i;
    EXPECT_EQ(scratch.narrow, (std::vector<std::uint16_t>{1, 0, 1}));

    // The 65,537th vertex needs the full 32 bits: the indices go up as they are.
    data.vertices.resize(65537);
    data.indices = {65536, 0, 1};
    scratch.Pack(data);
    EXPECT_TRUE(scratch.narrow.empty());
    data.vertices.resize(65536);
    data.indices = {65535, 0, 1};
    scratch.Pack(data);
    EXPECT_EQ(scratch.narrow, (std::vector<std::uint16_t>{65535, 0, 1}));
}

}  // namespace
