/*
 * Checks the JSON text of two garage records: customizationsave, through garage::ToJson and
 * FromJson, and CustomizationLoadout, through LoadoutToJson and LoadoutFromJson. Each test works
 * on records in memory, with no engine or store behind them, and compares either the exact text
 * written or the fields read back. Both readers are held to the same rules: members come in any
 * order, missing ones keep the values the target had, and a text of the wrong shape returns false
 * without touching the target.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/garage/customizationsave.h"
#include "world/vehicle/customization.h"

namespace {

// A null pointer leaves the text and its flag untouched, so the text counts as absent; an empty
// string still raises the flag, which makes it present but blank.
customizationsave Record(int wheel, const char* mirror, const char* plate) {
    customizationsave r;
    r.wheel = wheel;
    if (mirror) {
        r.mirrorText = mirror;
        r.hasMirrorText = true;
    }
    if (plate) {
        r.plateText = plate;
        r.hasPlateText = true;
    }
    return r;
}

TEST(CustomizationSaveJson, WritesTheCompactFormWithAbsentTextsEmpty) {
    struct Case {
        customizationsave record;
        std::string text;
    } cases[] = {
        {Record(0, nullptr, nullptr),
         R"({"currentwheelindex":0,"mirrortextsave":"","noplatetextsave":""})"},
        {Record(2, "HELLO", "ABC 123"),
         R"({"currentwheelindex":2,"mirrortextsave":"HELLO","noplatetextsave":"ABC 123"})"},
        {Record(1, nullptr, ""),
         R"({"currentwheelindex":1,"mirrortextsave":"","noplatetextsave":""})"},
        {Record(3, "say \"hi\" \\", "\xC3\xA9t\xC3\xA9"),
         R"({"currentwheelindex":3,"mirrortextsave":"say \"hi\" \\","noplatetextsave":"été"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(garage::ToJson(c.record), c.text);
}

TEST(CustomizationSaveJson, BrokenUtf8IsReplacedInsteadOfLosingTheSave) {
    // The byte 0xFF never occurs in valid UTF-8. It comes out as EF BF BD, the encoding of U+FFFD,
    // and the "ok" before it is kept.
    std::string text = garage::ToJson(Record(0, "ok\xFF", nullptr));
    EXPECT_EQ(
        text,
        "{\"currentwheelindex\":0,\"mirrortextsave\":\"ok\xEF\xBF\xBD\",\"noplatetextsave\":\"\"}");
}

TEST(CustomizationSaveJson, ReadsAnyOrderAndKeepsMissingMembersFresh) {
    customizationsave r;
    ASSERT_TRUE(garage::FromJson(R"({"noplatetextsave":"P","currentwheelindex":4})", r));
    EXPECT_EQ(r.wheel, 4);
    EXPECT_TRUE(r.hasPlateText);
    EXPECT_EQ(r.plateText, "P");
    EXPECT_FALSE(r.hasMirrorText);

    // An object without members is still a valid record, so reading it succeeds and changes
    // nothing.
    customizationsave empty;
    ASSERT_TRUE(garage::FromJson("{}", empty));
    EXPECT_EQ(empty.wheel, 0);
    EXPECT_FALSE(empty.hasPlateText);

    // An empty text read back is a text, not an absent one.
    customizationsave blank;
    ASSERT_TRUE(garage::FromJson(R"({"noplatetextsave":""})", blank));
    EXPECT_TRUE(blank.hasPlateText);
}

TEST(CustomizationSaveJson, RoundTripsWhatItWrites) {
    // The quote, the backslash and the newline each need an escape in JSON, so one text covers all
    // three both ways.
    customizationsave written = Record(2, "a\"b\\c\n", "PLATE");
    customizationsave read;
    ASSERT_TRUE(garage::FromJson(garage::ToJson(written), read));
    EXPECT_EQ(read.wheel, 2);
    EXPECT_EQ(read.mirrorText, "a\"b\\c\n");
    EXPECT_EQ(read.plateText, "PLATE");
}

TEST(CustomizationSaveJson, RefusesTextsThatAreNotTheRecordAndLeavesTheTargetAlone) {
    // The first two are not JSON, the next three are JSON but not objects, and the rest are
    // objects with one unfit member. 4294967296 is 2^32: cut down to 32 bits it would pass as
    // wheel 0. A null is refused too, not taken as an absent text.
    const std::vector<std::string> bad = {
        "",
        "not json {",
        "[1,2,3]",
        "\"text\"",
        "42",
        R"({"currentwheelindex":"2"})",
        R"({"currentwheelindex":1.5})",
        R"({"currentwheelindex":4294967296})",
        R"({"mirrortextsave":7})",
        R"({"noplatetextsave":null})",
    };
    for (const std::string& text : bad) {
        // None of these values is a default or appears in the bad texts, so a reset or a partly
        // applied record would show.
        customizationsave r = Record(5, "keep", "keep");
        EXPECT_FALSE(garage::FromJson(text, r)) << text;
        EXPECT_EQ(r.wheel, 5) << text;
        EXPECT_EQ(r.mirrorText, "keep") << text;
    }
}

TEST(PackageLoadoutJson, WritesEveryMemberInOrderWithShortestColourFigures) {
    vehicle::CustomizationLoadout fresh;
    EXPECT_EQ(vehicle::LoadoutToJson(fresh),
              R"({"paint":{"r":1.0,"g":1.0,"b":1.0,"a":0.0},"spoiler":-1,"siren":-1,"wheel":-1,)"
              R"("engineLevel":0,"handlingLevel":0,"brakeLevel":0})");
    vehicle::CustomizationLoadout painted;
    // 0.8f widened to a double is about 0.800000012; the expected 0.8 is the shortest figure that
    // still gives the same float. Whole numbers keep their ".0".
    painted.paint = {0.8f, 0.06f, 0.06f, 1};
    painted.spoiler = 2;
    painted.brakeLevel = 3;
    EXPECT_EQ(vehicle::LoadoutToJson(painted),
              R"({"paint":{"r":0.8,"g":0.06,"b":0.06,"a":1.0},"spoiler":2,"siren":-1,"wheel":-1,)"
              R"("engineLevel":0,"handlingLevel":0,"brakeLevel":3})");
}

// Whatever colour reaches a loadout (a scene's 1e39 is an infinite float), what is written reads
// back, as the colour it was brought to.
TEST(PackageLoadoutJson, EveryLoadoutWrittenReadsBack) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        engine::Color paint, reads;
    };
    // Each channel is brought into 0 to 1: infinity and 2 become 1, minus infinity and -0.5 become
    // 0, and NaN becomes 0. The smallest denormal is already in range, so it has to survive the
    // text exactly.
    const std::vector<Case> cases = {
        {{inf, 0.5f, 0.25f, 1}, {1, 0.5f, 0.25f, 1}},
        {{-inf, nan, 2, -0.5f}, {0, 0, 1, 0}},
        {{std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), 1, 1},
         {1, std::numeric_limits<float>::denorm_min(), 1, 1}},
    };
    for (const Case& c : cases) {
        vehicle::CustomizationLoadout l;
        l.paint = c.paint;
        l.wheel = 2;
        const std::string text = vehicle::LoadoutToJson(l);
        SCOPED_TRACE(text);
        vehicle::CustomizationLoadout back;
        ASSERT_TRUE(vehicle::LoadoutFromJson(text, back));
        EXPECT_TRUE(back.paint == c.reads);
        EXPECT_EQ(back.wheel, 2);
        // Writing the colour read back gives the same text, so repeated saves do not drift.
        EXPECT_EQ(vehicle::LoadoutToJson(back), text);
    }
    // A figure beyond a float in a saved record reads as the nearest colour, not as the record lost.
    vehicle::CustomizationLoadout l;
    // 1e39 lies above the largest float, about 3.4e38, so r ends at 1 and g, its negative, at 0.
    ASSERT_TRUE(vehicle::LoadoutFromJson(R"({"paint":{"r":1e39,"g":-1e39,"b":0.5,"a":1}})", l));
    EXPECT_TRUE((l.paint == engine::Color{1, 0, 0.5f, 1}));
}

TEST(PackageLoadoutJson, ReadsAnyOrderAndRefusesOtherShapes) {
    vehicle::CustomizationLoadout l;
    ASSERT_TRUE(
        vehicle::LoadoutFromJson(R"({"brakeLevel":2,"paint":{"a":1,"g":0.5},"siren":0})", l));
    EXPECT_EQ(l.brakeLevel, 2);
    EXPECT_EQ(l.siren, 0);
    EXPECT_EQ(l.spoiler, -1);
    // The paint object may be partial as well: r and b are not given and keep the fresh value 1.
    EXPECT_TRUE((l.paint == engine::Color{1, 0.5f, 1, 1}));

    // Near misses are refused, not converted: "1" is not a number here, 1.5 is not rounded and
    // true is not 1.
    const std::vector<std::string> bad = {
        "{oops",
        "[]",
        R"({"paint":"red"})",
        R"({"paint":{"r":"1"}})",
        R"({"spoiler":1.5})",
        R"({"engineLevel":true})",
    };
    for (const std::string& text : bad) {
        vehicle::CustomizationLoadout kept;
        // A fresh wheel is -1, so 4 would be lost if a refused text reset the target.
        kept.wheel = 4;
        EXPECT_FALSE(vehicle::LoadoutFromJson(text, kept)) << text;
        EXPECT_EQ(kept.wheel, 4) << text;
    }
}

}  // namespace
