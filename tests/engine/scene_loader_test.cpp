/*
 * Feeds scene and prefab JSON to the loader and checks both the errors it reports and the objects
 * it creates. The suite setup registers two test components and writes shared prefabs into a
 * temporary directory, which the tests then read and add to. Tests about mistakes parse text
 * through Parse and expect a null plan with errors that start with the scene's file name. The
 * others load through an Engine and look at live components, bindings and the reuse of plans after
 * edits.
 */
#include "core/scene_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/components.h"
#include "core/engine.h"
#include "core/registry.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

// Target for bindings. The counter tells which instance was reached, and lastVolume shows whether
// the argument written in the JSON came through.
class Horn : public Component {
public:
    int honks = 0;
    int lastVolume = 0;
    void Honk() { ++honks; }
    void HonkAt(int volume) {
        ++honks;
        lastVolume = volume;
    }
};

// Carries one field for each kind of value the loader converts: integer, float, flag, text, object
// reference, component reference and binding. The names used in the JSON are the ones registered
// in SetUpTestSuite, so a new field has to be registered there before a scene can set it.
class Rig : public Component {
public:
    int count = 0;
    float speed = 0;
    bool on = false;
    std::string label;
    Ref<GameObject> target;
    Ref<Horn> horn;
    Binding onPress;
    int pings = 0;
    void Ping() { ++pings; }
};

class LoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The registry is global to the process while the suite setup can run again, for instance
        // with --gtest_repeat. The static initializer registers the types a single time, and the
        // files below are written anew on each run.
        static const bool once = [] {
            Registry& r = GlobalRegistry();
            register_types(r);
            r.type<Horn>("Horn").op("Honk", &Horn::Honk).op("HonkAt", &Horn::HonkAt);
            r.type<Rig>("Rig")
                .field("count", &Rig::count)
                .field("speed", &Rig::speed)
                .field("on", &Rig::on)
                .field("label", &Rig::label)
                .field("target", &Rig::target)
                .field("horn", &Rig::horn)
                .field("onPress", &Rig::onPress)
                .op("Ping", &Rig::Ping);
            return true;
        }();
        (void)once;

        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/citydrive-loader-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/prefabs");
        // "./" inside a prefab means "from this instance's root", whatever the instance is called.
        Write("prefabs/car.json", R"({"name": "Car",
            "components": [{"type": "Rig", "fields": {
                "count": 3, "target": "./Body/Wheel", "horn": "./Body:Horn",
                "onPress": {"target": "./Body:Horn", "op": "HonkAt", "arg": 2}}}],
            "children": [
                {"name": "Body", "components": [{"type": "Horn"}],
                 "children": [{"name": "Wheel"}]},
                {"name": "Dash", "components": [{"type": "Button", "fields": {
                    "onClick": [{"target": ".:Rig", "op": "Ping"}]}}]}]})");
        // Prefabs that never end: one that includes itself four times, two that include each
        // other, and a chain where each level holds ten of the one below (over 100,000 objects).
        Write("prefabs/self.json", R"({"name": "Self", "children": [
            {"prefab": "prefabs/self.json", "name": "a"}, {"prefab": "prefabs/self.json", "name": "b"},
            {"prefab": "prefabs/self.json", "name": "c"}, {"prefab": "prefabs/self.json", "name": "d"}]})");
        Write("prefabs/ping.json", R"({"name": "Ping", "children": [{"prefab": "prefabs/pong.json"}]})");
        Write("prefabs/pong.json", R"({"name": "Pong", "children": [{"prefab": "prefabs/ping.json"}]})");
        Write("prefabs/w0.json", R"({"name": "W0"})");
        // Level n holds ten copies of level n - 1 plus itself: w1 is 11 objects and w5 is 111,111,
        // just past the limit of 100,000 that the test of mistakes expects.
        for (int level = 1; level <= 5; ++level) {
            std::string children;
            // The instance names c0 to c9 keep siblings apart. Without them the ten copies would
            // share the prefab's own name and be refused as duplicates before the size limit came
            // into play.
            for (int i = 0; i < 10; ++i)
                children += std::string(i ? ", " : "") + "{\"prefab\": \"prefabs/w" + std::to_string(level - 1) +
                            ".json\", \"name\": \"c" + std::to_string(i) + "\"}";
            Write("prefabs/w" + std::to_string(level) + ".json",
                  "{\"name\": \"W" + std::to_string(level) + "\", \"children\": [" + children + "]}");
        }
        Write("prefabs/numbername.json", R"({"name": 5})");
        // The mistake sits in the prefab, but the expected message names the instance that uses
        // it, as /Inst.
        Write("prefabs/broken.json", R"({"name": "Broken",
            "components": [{"type": "Rig", "fields": {"target": "./Missing"}}]})");
        // The garage has a child called Body with no Horn, the same name as the part inside each
        // car. A path resolved from the wrong place would land there and be noticed. Its horn
        // field gives just an object path, which leaves the loader to pick the component by the
        // field's type.
        Write("level.json", R"({"name": "level", "objects": [
            {"prefab": "prefabs/car.json", "name": "RedCar",
             "transform": {"position": [4, 0, 0], "rotation": [0, 90, 0]},
             "fields": {"Rig": {"count": 7, "label": "red"}}},
            {"prefab": "prefabs/car.json", "name": "BlueCar"},
            {"name": "Garage", "components": [{"type": "Rig", "fields": {
                "target": "/BlueCar/Body/Wheel", "horn": "/RedCar/Body",
                "onPress": {"target": "/RedCar/Body:Horn", "op": "Honk"}}}],
             "children": [{"name": "Body"}]}
        ]})");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    // Replaces a file that already exists, which the prefab bomb test relies on. The stream is a
    // temporary, so the text is flushed and the file closed by the end of the statement, before a
    // parse can read it.
    static void Write(const std::string& file, const std::string& text) {
        std::ofstream(dir_ + "/" + file) << text;
    }
    // The scene text itself is not on disk. The name "scenes/t.json" serves as the label that
    // errors begin with, while prefab paths are looked up under dir_.
    static SceneParseResult Parse(const std::string& text) {
        return ParseSceneText(dir_, text, "scenes/t.json", GlobalRegistry());
    }
    static std::string Joined(const std::vector<std::string>& errors) {
        std::string all;
        for (auto& e : errors) all += e + "\n";
        return all;
    }

    // Static because the suite setup is static and gtest makes a new fixture object for each test.
    // The tests therefore share one directory, and files written by one stay there for the next
    // until the suite ends.
    static inline std::string dir_;
};

// One object "A" holding a Rig with these fields, beside "B" (a Rig, no Horn) and a parent "P".
std::string WithRigFields(const std::string& fields) {
    // The argument is pasted in as it stands, so it has to be a complete JSON value with its own
    // braces, such as {"count": 1}.
    return R"({"name": "t", "objects": [
        {"name": "A", "components": [{"type": "Rig", "fields": )" +
           fields + R"(}]},
        {"name": "B", "components": [{"type": "Rig"}]},
        {"name": "P", "children": [{"name": "C"}]}]})";
}

TEST_F(LoaderTest, EachKindOfMistakeIsReportedWithTheObjectPath) {
    struct Case {
        const char* what;
        // An owned string, because many rows are built by WithRigFields, whose temporary result
        // would be gone by the time the loop reads it.
        std::string scene;
        std::string expected;
    };
    // The expected text is searched for inside the joined errors, so a row may leave out the file
    // name or the tail of a message. Two of the numbers are picked for their range: 1e39 fits a
    // double but not a float, whose largest value is about 3.4e38, and 18446744073709551615 is
    // 2^64 - 1, which would turn into -1 if it were simply cut to 32 bits.
    const Case cases[] = {
        {"unknown component type", R"({"objects": [{"name": "A", "components": [{"type": "Rigg"}]}]})",
         "scenes/t.json: /A: unknown component type \"Rigg\""},
        {"unknown field", WithRigFields(R"({"cuont": 1})"), "scenes/t.json: /A: Rig: unknown field \"cuont\""},
        {"string for an integer", WithRigFields(R"({"count": "three"})"),
         "scenes/t.json: /A: Rig.count: expected an integer, got \"three\""},
        {"fraction for an integer", WithRigFields(R"({"count": 1.5})"), "/A: Rig.count: expected an integer"},
        {"number for a flag", WithRigFields(R"({"on": 1})"), "/A: Rig.on: expected true or false"},
        {"flag for a number", WithRigFields(R"({"speed": true})"), "/A: Rig.speed: expected a number"},
        {"missing path in an object reference", WithRigFields(R"({"target": "/P/Nowhere"})"),
         "scenes/t.json: /A: Rig.target: path \"/P/Nowhere\" not found"},
        {"object reference that is not a path", WithRigFields(R"({"target": 4})"),
         "/A: Rig.target: expected an object path"},
        {"component the object lacks, named", WithRigFields(R"({"horn": "/B:Horn"})"),
         "scenes/t.json: /A: Rig.horn: no component \"Horn\" on /B"},
        {"component the object lacks, by field type", WithRigFields(R"({"horn": "/B"})"),
         "/A: Rig.horn: no fitting component on /B"},
        {"named component that does not fit the field", WithRigFields(R"({"horn": "/B:Rig"})"),
         "/A: Rig.horn: component \"Rig\" does not fit this field"},
        {"binding to an unknown operation", WithRigFields(R"({"onPress": {"target": "/B:Rig", "op": "Explode"}})"),
         "scenes/t.json: /A: Rig.onPress: Rig has no operation \"Explode\""},
        {"binding to an operation nobody there has",
         WithRigFields(R"({"onPress": {"target": "/P", "op": "Ping"}})"),
         "/A: Rig.onPress: no component with operation \"Ping\" on /P"},
        {"binding missing its argument",
         R"({"objects": [{"name": "H", "components": [{"type": "Horn"}]},
            {"name": "A", "components": [{"type": "Rig", "fields": {"onPress": {"target": "/H:Horn", "op": "HonkAt"}}}]}]})",
         "/A: Rig.onPress: wrong or missing argument for Horn.HonkAt"},
        {"duplicate root names", R"({"objects": [{"name": "A"}, {"name": "A"}]})",
         "scenes/t.json: /A: duplicate object name \"A\""},
        {"duplicate child names", R"({"objects": [{"name": "P", "children": [{"name": "C"}, {"name": "C"}]}]})",
         "scenes/t.json: /P/C: duplicate object name \"C\""},
        {"prefab instance clashing with a sibling",
         R"({"objects": [{"name": "Car"}, {"prefab": "prefabs/car.json"}]})", "/Car: duplicate object name \"Car\""},
        {"not JSON", R"({"objects": [{"name": "A"})", "scenes/t.json: not valid JSON"},
        {"missing prefab file", R"({"objects": [{"prefab": "prefabs/none.json", "name": "N"}]})",
         "/N: prefab \"prefabs/none.json\" cannot be read"},
        {"relative path missing inside a prefab", R"({"objects": [{"prefab": "prefabs/broken.json", "name": "Inst"}]})",
         "scenes/t.json: /Inst: Rig.target: path \"./Missing\" not found"},
        {"prefab override naming an unknown field",
         R"({"objects": [{"prefab": "prefabs/car.json", "fields": {"Body:Horn": {"loud": true}}}]})",
         "/Car/Body: Horn: unknown field \"loud\""},
        {"numeric prefab instance name",
         R"({"objects": [{"name": "P", "children": [{"prefab": "prefabs/car.json", "name": 5}]}]})",
         "scenes/t.json: /P: the instance of prefab \"prefabs/car.json\": \"name\" must be a string, got 5"},
        {"numeric name on an instance of a missing prefab", R"({"objects": [{"prefab": "prefabs/none.json", "name": 7}]})",
         "the instance of prefab \"prefabs/none.json\": \"name\" must be a string, got 7"},
        {"numeric name inside a prefab", R"({"objects": [{"prefab": "prefabs/numbername.json", "name": "N"}]})",
         "scenes/t.json: /N: prefab \"prefabs/numbername.json\": \"name\" must be a string, got 5"},
        {"numeric object name", R"({"objects": [{"name": "P", "children": [{"name": 3}]}]})",
         "scenes/t.json: /P: \"name\" must be a string, got 3"},
        {"prefab that includes itself", R"({"objects": [{"prefab": "prefabs/self.json"}]})",
         "scenes/t.json: /Self/a: prefab \"prefabs/self.json\" includes itself (prefabs/self.json -> "
         "prefabs/self.json)"},
        {"prefabs that include each other", R"({"objects": [{"prefab": "prefabs/ping.json"}]})",
         "/Ping/Pong/Ping: prefab \"prefabs/ping.json\" includes itself (prefabs/ping.json -> prefabs/pong.json -> "
         "prefabs/ping.json)"},
        {"a scene that expands past the object limit", R"({"objects": [{"prefab": "prefabs/w5.json"}]})",
         "the scene expands to more than 100000 objects"},
        {"number beyond the float range", WithRigFields(R"({"speed": 1e39})"), "/A: Rig.speed: expected a number"},
        {"integer beyond 64 bits", WithRigFields(R"({"count": 18446744073709551615})"),
         "/A: Rig.count: expected a 32-bit integer"},
        {"position beyond the float range", R"({"objects": [{"name": "A", "transform": {"position": [0, 1e39, 0]}}]})",
         "/A: transform \"position\" must be [x, y, z]"},
        {"prefab instance with a wrongly typed flag",
         R"({"objects": [{"prefab": "prefabs/car.json", "active": "no"}]})", "/Car: \"active\" must be true or false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneParseResult r = Parse(c.scene);
        // A scene with a mistake yields no plan at all, so a caller cannot go on with a half-built
        // one.
        EXPECT_EQ(r.plan, nullptr);
        EXPECT_NE(Joined(r.errors).find(c.expected), std::string::npos) << Joined(r.errors);
        // rfind with position 0 can match just at the start, which makes it a "starts with" test.
        // It covers the whole list, including errors the row did not ask about.
        for (auto& e : r.errors) EXPECT_EQ(e.rfind("scenes/t.json: ", 0), 0u) << e;
    }
}

// Wraps the inner text in that many JSON arrays: Nest(3) gives [[[1]]]. The depth must not be
// negative, since the cast would turn it into a huge length.
std::string Nest(int depth, const std::string& inner = "1") {
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// Values nested 100,000 deep wherever a value may stand, and values far longer than a message
// should quote: each is one short error naming the file and where in it.
TEST_F(LoaderTest, DeepOrHugeValuesGiveOneShortErrorNamingTheFileAndPlace) {
    // Code that recursed once per level could run out of stack on this, which is why the expected
    // refusal comes at 64 levels, before fields or names are interpreted.
    const std::string deep = Nest(100000);
    const std::string longText = "\"" + std::string(100000, 'x') + "\"";
    Write("prefabs/deep.json", R"({"name": "Deep", "components": [{"type": "Rig", "fields": {"count": )" + deep + "}}]}");
    struct Case {
        const char* what;
        std::string scene;
        std::string expected;
    };
    // The first four rows break the depth limit and expect a JSON path to the place, shortened
    // before it grows with the nesting. The list for a text is meant to stay under the limit:
    // about 7 levels of scene around 50 more make 57, so it gets as far as the type check and
    // tests how a long value is quoted.
    const Case cases[] = {
        {"an integer field", WithRigFields("{\"count\": " + deep + "}"),
         "scenes/t.json: nested deeper than 64 levels at /objects/0/components/0/fields/count/0/0/"},
        {"an object's name", "{\"objects\": [{\"name\": " + deep + "}]}",
         "scenes/t.json: nested deeper than 64 levels at /objects/0/name/0/0/0/"},
        {"an unknown field", WithRigFields("{\"cuont\": " + deep + "}"),
         "scenes/t.json: nested deeper than 64 levels at /objects/0/components/0/fields/cuont/0/"},
        {"a prefab", R"({"objects": [{"prefab": "prefabs/deep.json", "name": "D"}]})",
         "scenes/t.json: /D: prefab \"prefabs/deep.json\": nested deeper than 64 levels at /components/0/fields/count/0/"},
        {"a long text for an integer", WithRigFields("{\"count\": " + longText + "}"),
         "scenes/t.json: /A: Rig.count: expected an integer, got \"xxxxxxxx"},
        {"a long list for a text", WithRigFields("{\"label\": [" + Nest(50, longText) + "]}"),
         "scenes/t.json: /A: Rig.label: expected a string, got [[[[[[[[[[…]"},
        {"a long unknown field's name", WithRigFields("{" + longText + ": 1}"),
         "scenes/t.json: /A: Rig: unknown field \"xxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneParseResult r = Parse(c.scene);
        EXPECT_EQ(r.plan, nullptr);
        // ASSERT and not EXPECT, because the lines below index errors[0]. Cutting the printed text
        // keeps a failure readable when a message holds a huge value.
        ASSERT_EQ(r.errors.size(), 1u) << Joined(r.errors).substr(0, 2000);
        EXPECT_EQ(r.errors[0].rfind(c.expected, 0), 0u) << r.errors[0].substr(0, 400);
        // size() counts bytes, so the ellipsis in a shortened quote takes three of the 200 in
        // UTF-8.
        EXPECT_LT(r.errors[0].size(), 200u) << r.errors[0].substr(0, 400);
    }
}

// A few small prefab files used many times over: ten thousand leaves, each with two thousand
// components or a hundred thousand characters of text. The load stops at the scene's limit and
// says so once.
TEST_F(LoaderTest, PrefabBombsStopAtTheSceneLimitsInOneLine) {
    // Ten thousand leaves with 100,000 characters each would come to about a gigabyte. The 32 MB
    // limit is crossed after fewer than 400 of them.
    const std::string text(100000, 't');
    // With 2,000 components in a leaf, the limit of 200,000 is passed on the 101st leaf.
    const std::string manyComponents = [] {
        std::string list;
        for (int i = 0; i < 2000; ++i) list += std::string(i ? ", " : "") + "{\"type\": \"Horn\"}";
        return list;
    }();
    struct Case {
        const char* what;
        std::string leaf;
        std::string expected;
    };
    // The number field row holds text where an integer belongs, yet a single error about size is
    // expected: the text has to count towards the limit whatever the field's type, and no type
    // error may be listed beside it. Names count as text too.
    const Case cases[] = {
        {"components", "{\"name\": \"L\", \"components\": [" + manyComponents + "]}",
         "the scene expands to more than 200000 components (prefabs included); the load stops here"},
        {"text in a text field",
         R"({"name": "L", "components": [{"type": "Rig", "fields": {"label": ")" + text + "\"}}]}",
         "the scene expands to more than 32 MB of text (prefabs included); the load stops here"},
        {"text in a number field",
         R"({"name": "L", "components": [{"type": "Rig", "fields": {"count": ")" + text + "\"}}]}",
         "the scene expands to more than 32 MB of text (prefabs included); the load stops here"},
        {"text in names", "{\"name\": \"L" + text + "\"}",
         "the scene expands to more than 32 MB of text (prefabs included); the load stops here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case puts a new leaf under the same path, so a prefab remembered from the case
        // before would give the wrong message.
        Write("prefabs/bomb0.json", c.leaf);
        // Four levels of ten make 10,000 leaves and 11,111 objects in total. That stays below the
        // object limit, so the limit on components or text is the one that stops the load.
        for (int level = 1; level <= 4; ++level) {
            std::string children;
            for (int i = 0; i < 10; ++i)
                children += std::string(i ? ", " : "") + "{\"prefab\": \"prefabs/bomb" + std::to_string(level - 1) +
                            ".json\", \"name\": \"b" + std::to_string(i) + "\"}";
            Write("prefabs/bomb" + std::to_string(level) + ".json",
                  "{\"name\": \"B" + std::to_string(level) + "\", \"children\": [" + children + "]}");
        }
        SceneParseResult r = Parse(R"({"objects": [{"prefab": "prefabs/bomb4.json"}]})");
        EXPECT_EQ(r.plan, nullptr);
        ASSERT_EQ(r.errors.size(), 1u) << Joined(r.errors).substr(0, 2000);
        EXPECT_NE(r.errors[0].find(c.expected), std::string::npos) << r.errors[0].substr(0, 400);
    }
    // Forty prefabs, each holding two of the next: every branch goes past the depth limit, and the
    // refusal is said once, not once per branch.
    for (int level = 0; level < 40; ++level) {
        // With two children per level the tree would have 2^40 leaves, about a million million.
        // The test can finish just because the load stops at its first refusal and does not visit
        // the remaining branches.
        const std::string next = "prefabs/deep" + std::to_string(level + 1) + ".json";
        Write("prefabs/deep" + std::to_string(level) + ".json",
              "{\"name\": \"D\", \"children\": [{\"prefab\": \"" + next + "\", \"name\": \"x\"}, {\"prefab\": \"" +
                  next + "\", \"name\": \"y\"}]}");
    }
    // Ends the chain with a real file, so that depth is the one thing wrong, not a missing prefab
    // or one that includes itself.
    Write("prefabs/deep40.json", R"({"name": "End"})");
    SceneParseResult r = Parse(R"({"objects": [{"prefab": "prefabs/deep0.json"}]})");
    ASSERT_EQ(r.errors.size(), 1u) << Joined(r.errors).substr(0, 2000);
    EXPECT_NE(r.errors[0].find("objects or prefabs nested too deeply; the load stops here"), std::string::npos)
        << r.errors[0];
}

TEST_F(LoaderTest, ReportsEveryMistakeOfAFileInOnePass) {
    // The mistakes belong to different kinds of check: types, fields, values, references, bindings
    // and names. Each has to be reported although the others failed. E's binding points at B,
    // which has an error of its own, and still gets as far as the check of the operation. The
    // second E adds a duplicate name on top.
    SceneParseResult r = Parse(R"({"name": "t", "objects": [
        {"name": "A", "components": [{"type": "Nope"}]},
        {"name": "B", "components": [{"type": "Rig", "fields": {"colour": 1}}]},
        {"name": "C", "components": [{"type": "Rig", "fields": {"count": "x"}}]},
        {"name": "D", "components": [{"type": "Rig", "fields": {"target": "/Gone"}}]},
        {"name": "E", "components": [{"type": "Rig", "fields": {"onPress": {"target": "/B:Rig", "op": "Zap"}}}]},
        {"name": "E"}
    ]})");
    EXPECT_EQ(r.plan, nullptr);
    const std::string all = Joined(r.errors);
    for (const char* expected : {"/A: unknown component type \"Nope\"", "/B: Rig: unknown field \"colour\"",
                                 "/C: Rig.count: expected an integer", "/D: Rig.target: path \"/Gone\" not found",
                                 "/E: Rig.onPress: Rig has no operation \"Zap\"", "/E: duplicate object name \"E\""})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\nin:\n" << all;
}

// References are checked before objects are made, so one bad path leaves the engine without roots
// instead of with part of a scene. The build list gives the scene's name without the extension,
// and the error shows it as scenes/bad.json.
TEST_F(LoaderTest, SceneWithErrorsCreatesNothing) {
    Write("bad.json", WithRigFields(R"({"target": "/Nowhere"})"));
    EngineConfig config;
    config.sceneDir = dir_;
    config.buildList = {"bad"};
    Engine e(config);
    EXPECT_FALSE(e.LoadSceneNow("bad"));
    EXPECT_TRUE(e.roots().empty());
    EXPECT_NE(e.sceneError().find("scenes/bad.json: /A: Rig.target: path \"/Nowhere\" not found"), std::string::npos)
        << e.sceneError();
}

// Loads two instances of one prefab next to an object that refers into both. The checks go in
// pairs, one for the instance meant and one for its twin, since a reference resolved in the wrong
// copy would still be non-null.
TEST_F(LoaderTest, PrefabInstancesResolveTheirOwnReferencesAndBindings) {
    EngineConfig config;
    config.sceneDir = dir_;
    config.buildList = {"level"};
    Engine e(config);
    ASSERT_TRUE(e.LoadSceneNow("level")) << e.sceneError();

    GameObject* red = e.Find("/RedCar");
    GameObject* blue = e.Find("/BlueCar");
    GameObject* garage = e.Find("/Garage");
    ASSERT_TRUE(red && blue && garage);
    Rig* redRig = red->GetComponent<Rig>();
    Rig* blueRig = blue->GetComponent<Rig>();
    Rig* garageRig = garage->GetComponent<Rig>();
    Horn* redHorn = e.Find("/RedCar/Body")->GetComponent<Horn>();
    Horn* blueHorn = e.Find("/BlueCar/Body")->GetComponent<Horn>();
    ASSERT_TRUE(redRig && blueRig && garageRig && redHorn && blueHorn);

    // Instance overrides on top of the prefab's values.
    EXPECT_EQ(redRig->count, 7);
    EXPECT_EQ(redRig->label, "red");
    // The twin keeps the prefab's 3, so the override was applied to the one instance and not to
    // the prefab they share.
    EXPECT_EQ(blueRig->count, 3);
    EXPECT_LT(Distance(red->transform.position(), Vec3{4, 0, 0}), 1e-5f);
    // A quarter turn about y brings forward onto +x, which shows that the rotation is read in
    // degrees.
    EXPECT_LT(Distance(red->transform.forward(), Vec3{1, 0, 0}), 1e-5f);

    // "./" inside each instance points into that same instance.
    EXPECT_EQ(redRig->target.get(), e.Find("/RedCar/Body/Wheel"));
    EXPECT_EQ(blueRig->target.get(), e.Find("/BlueCar/Body/Wheel"));
    EXPECT_EQ(redRig->horn.get(), redHorn);
    EXPECT_EQ(blueRig->horn.get(), blueHorn);
    // Absolute paths from outside reach into instances; a path alone picks the fitting component.
    EXPECT_EQ(garageRig->target.get(), e.Find("/BlueCar/Body/Wheel"));
    // The path names just the object /RedCar/Body. The Horn is found there by the type of the
    // field.
    EXPECT_EQ(garageRig->horn.get(), redHorn);

    // Runs the prefab's HonkAt binding with its argument of 2. The red horn has to stay at 0,
    // which also leaves a clean count for the garage's binding below.
    blueRig->onPress.Run();
    EXPECT_EQ(blueHorn->honks, 1);
    EXPECT_EQ(blueHorn->lastVolume, 2);
    EXPECT_EQ(redHorn->honks, 0);
    garageRig->onPress.Run();
    EXPECT_EQ(redHorn->honks, 1);

    auto* redDash = e.Find("/RedCar/Dash")->GetComponent<Button>();
    ASSERT_NE(redDash, nullptr);
    ASSERT_EQ(redDash->onClick.size(), 1u);
    // The button sits on the Dash child, but ".:Rig" in its binding starts from the root of the
    // instance, so the press reaches the Rig of the red car and not a component of Dash.
    EXPECT_TRUE(redDash->Press());
    EXPECT_EQ(redRig->pings, 1);
    EXPECT_EQ(blueRig->pings, 0);
}

// A scene's plan is kept and used again while its file and its prefabs are unchanged; an edit to
// either is picked up by the next load, and a scene broken by an edit reports its errors.
TEST_F(LoaderTest, AnEditedSceneOrPrefabIsPickedUpByTheNextLoad) {
    namespace fs = std::filesystem;
    // A directory of its own, because this test edits its files between loads and would otherwise
    // disturb the ones the suite shares.
    test_support::TempDir dir("citydrive-plan-cache");
    fs::create_directories(dir.path() + "/prefabs");
    dir.Write("prefabs/lamp.json", R"({"name": "Lamp", "components": [{"type": "Rig", "fields": {"count": 1}}]})");
    dir.Write("s.json", R"({"name": "s", "objects": [{"prefab": "prefabs/lamp.json"}]})");
    EngineConfig config;
    config.sceneDir = dir.path();
    config.buildList = {"s"};
    Engine e(config);
    // Gives -1 when the object or its Rig is missing. No count written here is negative, so a
    // failed lookup cannot pass for a value.
    auto count = [&](const std::string& path) {
        GameObject* o = e.Find(path);
        Rig* rig = o ? o->GetComponent<Rig>() : nullptr;
        return rig ? rig->count : -1;
    };

    ASSERT_TRUE(e.LoadSceneNow("s")) << e.sceneError();
    EXPECT_EQ(count("/Lamp"), 1);
    // Holding the first result keeps its plan alive during the second parse. Equal pointers then
    // mean that the same plan was handed out again, not that a new one landed at the same address.
    SceneParseResult kept = ParseSceneFile(dir.path(), "s.json", "scenes/s.json", GlobalRegistry());
    EXPECT_EQ(kept.plan, ParseSceneFile(dir.path(), "s.json", "scenes/s.json", GlobalRegistry()).plan);

    dir.Write("s.json", R"({"name": "s", "objects": [{"prefab": "prefabs/lamp.json", "name": "Porch"}]})");
    ASSERT_TRUE(e.LoadSceneNow("s")) << e.sceneError();
    EXPECT_EQ(count("/Porch"), 1);
    // The renamed instance replaces the old one: loading again clears the previous scene and does
    // not add to it.
    EXPECT_EQ(e.Find("/Lamp"), nullptr);

    // The same size, written in place: told apart by its modification time.
    std::string prefab = dir.path() + "/prefabs/lamp.json";
    // Read before the write, so that the time set below is one second later than the old one even
    // if the file system's clock is too coarse to tell the two writes apart.
    auto before = fs::last_write_time(prefab);
    dir.Write("prefabs/lamp.json", R"({"name": "Lamp", "components": [{"type": "Rig", "fields": {"count": 2}}]})");
    fs::last_write_time(prefab, before + std::chrono::seconds(1));
    ASSERT_TRUE(e.LoadSceneNow("s")) << e.sceneError();
    // The scene file did not change in this step. Seeing 2 means that a kept plan is also checked
    // against the prefabs it was built from.
    EXPECT_EQ(count("/Porch"), 2);

    dir.Write("s.json", R"({"name": "s", "objects": [{"prefab": "prefabs/lamp.json", "name": 9}]})");
    // The plan from the last good load must not stand in for the broken file: the load fails and
    // reports the new mistake.
    EXPECT_FALSE(e.LoadSceneNow("s"));
    EXPECT_NE(e.sceneError().find("scenes/s.json: the instance of prefab \"prefabs/lamp.json\": \"name\" must be a "
                                  "string, got 9"),
              std::string::npos)
        << e.sceneError();
}

}  // namespace
