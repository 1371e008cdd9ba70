/*
 * Feeds JSON language tables to engine::Strings, by literal or from a folder, and compares the
 * text it shows with what a player should read. Control runs the same way through these tests: add
 * or load tables, choose a language by its code, then hand over the English text, whose numbers
 * are matched to {n} in a key and written back in the chosen language's format. Failures come back
 * as text in an error string or a list of problems, which the tests search for a reason. Each test
 * builds its own Strings, so no table or choice carries over. The locale, plural, Devanagari and
 * UTF-8 helpers are called directly, without a table.
 */
#include "core/strings.h"

#include "core/glyph_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// A small table in two languages, as translators write them.
const char* kEnglish = R"({"language": "en", "name": "English", "texts": {
    "PLAY": "PLAY", "LEVEL {n}": "LEVEL {n}", "+{n} coins": "+{n} coins", "{n}": "{n}",
    "{n}:{n}": "{n}:{n}", "NEW BEST {n}:{n}": "NEW BEST {n}:{n}",
    "Cannot save ({detail}); trying again.": "Cannot save ({detail}); trying again."}})";
// Has the same keys as kEnglish. Its "numbers" block swaps point and comma, so 1,000 must come out
// as 1.000 and 41.3 as 41,3.
const char* kGerman = R"({"language": "de", "name": "Deutsch",
    "numbers": {"decimal": ",", "group": "."}, "texts": {
    "PLAY": "SPIELEN", "LEVEL {n}": "LEVEL {n}", "+{n} coins": "+{n} Münzen", "{n}": "{n}",
    "{n}:{n}": "{n}:{n}", "NEW BEST {n}:{n}": "NEUE BESTZEIT {n}:{n}",
    "Cannot save ({detail}); trying again.": "Speichern geht nicht ({detail}); neuer Versuch."}})";

// Uses EXPECT, not ASSERT: a failing ASSERT returns without a value, which GoogleTest allows only
// in functions returning void.
engine::Strings TwoLanguages() {
    engine::Strings s;
    std::string error;
    EXPECT_TRUE(s.Add(kEnglish, error)) << error;
    EXPECT_TRUE(s.Add(kGerman, error)) << error;
    return s;
}

TEST(Strings, EnglishShowsEveryTextExactlyAsWritten) {
    engine::Strings s = TwoLanguages();
    // Nothing was chosen, so this also checks that adding German last does not switch the
    // language.
    ASSERT_EQ(s.language(), "en");
    // The English table has no "numbers" block: the comma in 1,000 stays and 12345 gains none.
    // "PLAYER 7 NAME" matches no key and must come back whole.
    for (const char* text : {"PLAY", "LEVEL 3", "+1,000 coins", "12345", "0:41.3", "PLAYER 7 NAME"})
        EXPECT_EQ(s.Translate(text), text);
}

TEST(Strings, TextsAndTheirNumbersComeOutInTheLanguageChosen) {
    engine::Strings s = TwoLanguages();
    ASSERT_TRUE(s.Choose("de"));
    struct Case {
        const char* english;
        const char* shown;
    } cases[] = {
        {"PLAY", "SPIELEN"},
        {"LEVEL 11", "LEVEL 11"},
        {"+250 coins", "+250 Münzen"},
        {"+1,000 coins", "+1.000 Münzen"},  // English grouping read as one number
        {"1234567", "1.234.567"},
        {"999", "999"},
        {"00:30", "00:30"},                           // zero-padded parts stay as they are
        {"NEW BEST 0:41.3", "NEUE BESTZEIT 0:41,3"},  // the decimal point in the German way
        {"A PLATE 123", "A PLATE 123"},               // no entry: shown as written
        // The system's words in brackets shown as they are, their digits too.
        {"Cannot save (disk 1 is full); trying again.",
         "Speichern geht nicht (disk 1 is full); neuer Versuch."},
        {"FLIP (R)", "FLIP (R)"},
    };
    // For "NEW BEST 0:41.3" the numbers 0 and 41.3 fill the two {n} in order, and only the second
    // changes, to 41,3. The disk message matches through {detail}, so its 1 is not taken for an
    // {n}.
    for (const Case& c : cases) EXPECT_EQ(s.Translate(c.english), c.shown) << c.english;
    // Asked again (a counter each frame), the same answer.
    EXPECT_EQ(s.Translate("+250 coins"), "+250 Münzen");
}

// Input is always in English form, with a point for decimals. With "minimumDigits" 5, the four
// digits of 1000 stay ungrouped while 10000 becomes 10.000. "indian" groups the last three digits,
// then pairs: 1234567 gives 12,34,567. Without "group" no separator is put in.
TEST(Strings, NumberFormatsOfEachKind) {
    struct Case {
        const char* numbers;
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"decimal": ",", "group": ".", "minimumDigits": 5})", "1000", "1000"},
        {R"({"decimal": ",", "group": ".", "minimumDigits": 5})", "10000", "10.000"},
        {R"({"decimal": ".", "group": ",", "indian": true})", "1234567", "12,34,567"},
        {R"({"decimal": ".", "group": ",", "indian": true})", "1000", "1,000"},
        {R"({"decimal": ",", "group": " "})", "2500.75", "2 500,75"},
        {R"({"decimal": ","})", "2500.75", "2500,75"},
    };
    // A fresh Strings for each row, since every row's table uses the code "xx".
    for (const Case& c : cases) {
        engine::Strings s;
        std::string error;
        // The row's format goes in as the last member, so the final brace closes the whole table.
        std::string file =
            std::string(R"({"language": "xx", "name": "X", "texts": {}, "numbers": )") + c.numbers +
            "}";
        ASSERT_TRUE(s.Add(file, error)) << error;
        // FormatNumber follows the chosen language, so the table must be chosen as well as added.
        ASSERT_TRUE(s.Choose("xx"));
        EXPECT_EQ(s.FormatNumber(c.in), c.out) << c.numbers << " " << c.in;
    }
}

// A counted word takes the form its number asks for, by the language's rule.
TEST(Strings, ACountedWordTakesTheFormOfItsNumber) {
    // No English table is added here: the keys of the other tables are the English texts
    // themselves.
    engine::Strings s;
    std::string error;
    // The slavic rule looks at the last digits: 1 and 21 take "one", 3 and 104 "few", 5 and 1,000
    // "many". 11 and 12 also take "many", although they end in 1 and 2, and a fraction such as 1.5
    // takes "other".
    ASSERT_TRUE(s.Add(R"({"language": "ru", "name": "Русский", "plural": "slavic",
        "numbers": {"decimal": ",", "group": " "}, "texts": {"+{n} coins":
        {"one": "+{n} монета", "few": "+{n} монеты", "many": "+{n} монет", "other": "+{n} монеты"}}})",
                      error))
        << error;
    // Under "zero-one" both 0 and 1 take the singular, so +0 gives "pièce" and +2 "pièces".
    ASSERT_TRUE(s.Add(R"({"language": "fr", "name": "Français", "plural": "zero-one", "texts":
        {"+{n} coins": {"one": "+{n} pièce", "other": "+{n} pièces"}}})",
                      error))
        << error;
    struct Case {
        const char* code;
        const char* english;
        const char* shown;
    } cases[] = {
        {"ru", "+1 coins", "+1 монета"},     {"ru", "+21 coins", "+21 монета"},
        {"ru", "+3 coins", "+3 монеты"},     {"ru", "+104 coins", "+104 монеты"},
        {"ru", "+5 coins", "+5 монет"},      {"ru", "+11 coins", "+11 монет"},
        {"ru", "+12 coins", "+12 монет"},    {"ru", "+1,000 coins", "+1 000 монет"},
        {"ru", "+1.5 coins", "+1,5 монеты"}, {"fr", "+0 coins", "+0 pièce"},
        {"fr", "+1 coins", "+1 pièce"},      {"fr", "+2 coins", "+2 pièces"},
    };
    for (const Case& c : cases) {
        // Both tables live in one Strings, so the choice is made anew for each row.
        ASSERT_TRUE(s.Choose(c.code));
        EXPECT_EQ(s.Translate(c.english), c.shown) << c.code << " " << c.english;
    }
    // The number is passed as text because its spelling counts: "1" is "one" but "1.0" is "other",
    // a difference a numeric type would lose.
    EXPECT_EQ(engine::PluralCategory(engine::PluralRule::One, "1"), "one");
    EXPECT_EQ(engine::PluralCategory(engine::PluralRule::One, "1.0"), "other");
    EXPECT_EQ(engine::PluralCategory(engine::PluralRule::One, "0"), "other");
    // Without a plural rule even 1 is "other", the form a table of counted words may not leave
    // out.
    EXPECT_EQ(engine::PluralCategory(engine::PluralRule::None, "1"), "other");
}

// Each row breaks one rule. The last shows that every form is checked by itself: "other" keeps its
// {n}, but "one" has lost it and the table is refused.
TEST(Strings, AFileThatCannotBeUsedIsRefusedWithItsReason) {
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"not json", "not a JSON object"},
        {R"({"name": "X", "texts": {}})", "no \"language\""},
        {R"({"language": "xx", "texts": {}})", "no \"name\""},
        {R"({"language": "xx", "name": "X"})", "no \"texts\""},
        {R"({"language": "xx", "name": "X", "texts": {"PLAY": 3}})", "not a text"},
        // A translation that loses a number would show a wrong count.
        {R"({"language": "xx", "name": "X", "texts": {"+{n} coins": "coins"}})", "has 0 numbers"},
        {R"({"language": "xx", "name": "X", "plural": "dual", "texts": {}})", "\"plural\" is not"},
        {R"({"language": "xx", "name": "X", "texts": {"Cannot save ({detail}).": "Cannot save."}})",
         "must keep {detail}"},
        {R"({"language": "xx", "name": "X", "texts": {"+{n} coins": {"one": "+{n} coin"}}})",
         "an \"other\" form"},
        {R"({"language": "xx", "name": "X", "texts": {"+{n} coins": {"two": "", "other": "{n}"}}})",
         "\"two\" is not a form"},
        {R"({"language": "xx", "name": "X", "texts": {"+{n} coins": {"one": "coin", "other": "{n}"}}})",
         "has 0 numbers"},
    };
    for (const Case& c : cases) {
        engine::Strings s;
        std::string error;
        EXPECT_FALSE(s.Add(c.file, error)) << c.file;
        // Only a part of the message is looked for, so the words around the reason may change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
        // A refused table must leave nothing behind: its code cannot be chosen, and the failed
        // choice leaves English in place.
        EXPECT_FALSE(s.Choose("xx"));
        EXPECT_EQ(s.language(), "en");
    }
}

// A folder with one file that cannot be used: it is named, and the others are kept.
TEST(Strings, AFolderKeepsItsUsableFilesAndNamesTheOthers) {
    test_support::TempDir dir;
    dir.Write("en.json", kEnglish);
    dir.Write("de.json", kGerman);
    // Cut off in the middle of "texts", as a half-written file would be.
    dir.Write("fr.json", R"({"language": "fr", "name": "Français", "texts": {"PLAY": )");
    dir.Write("notes.txt", "not a language");
    engine::Strings s;
    std::vector<std::string> problems;
    s.LoadFolder(dir.path(), problems);
    // English is expected first, though de.json comes before en.json by name. The text file is
    // passed over without counting as a problem.
    EXPECT_EQ(s.codes(), (std::vector<std::string>{"en", "de"}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("fr.json: not a JSON object"), std::string::npos) << problems[0];

    // A folder that does not exist gives one problem and no languages, and texts are still shown
    // in English.
    engine::Strings none;
    problems.clear();
    none.LoadFolder(dir.path() + "/missing", problems);
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_TRUE(none.codes().empty());
    EXPECT_EQ(none.Translate("PLAY"), "PLAY");
}

// A locale's encoding is ignored and "_" counts as "-". A region without its own table falls back
// to the same language, so pt_PT finds pt-BR. "in" is the old code for Indonesian and finds "id".
// An empty result means that no language fits.
TEST(Strings, TheSystemLocaleFindsItsLanguage) {
    const std::vector<std::string> codes = {"en", "de", "pt-BR", "hi", "id"};
    struct Case {
        const char* locale;
        const char* code;
    } cases[] = {
        {"de_DE.UTF-8", "de"},
        {"de_AT", "de"},
        {"pt_BR.utf8", "pt-BR"},
        {"pt_PT", "pt-BR"},
        {"pt-BR", "pt-BR"},
        {"hi-IN", "hi"},
        {"in_ID", "id"},
        {"en_US.UTF-8", "en"},
        {"C", ""},
        {"POSIX", ""},
        {"", ""},
        {"ja_JP.UTF-8", ""},
        {"sr_RS@latin", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::MatchLocale(c.locale, codes), c.code) << c.locale;
}

TEST(Strings, DevanagariVowelSignIIsDrawnBeforeItsCluster) {
    // कि (ka + i) is drawn i-sign first; so is the whole cluster of ग्स (ga, virama, sa) + ि.
    EXPECT_EQ(engine::ReorderDevanagari("\u0915\u093F"), "\u093F\u0915");
    // The sign passes only the letter it belongs to, U+091F. The letter before that has its own
    // vowel and no virama joining them, and U+0902 keeps its place behind.
    EXPECT_EQ(engine::ReorderDevanagari("\u0938\u0947\u091F\u093F\u0902\u0917\u094D\u0938"),
              "\u0938\u0947\u093F\u091F\u0902\u0917\u094D\u0938");
    // The virama U+094D ties two consonants into one cluster, so the sign moves back over three
    // code points.
    EXPECT_EQ(engine::ReorderDevanagari("\u0917\u094D\u0938\u093F"), "\u093F\u0917\u094D\u0938");
    // Other text is left alone, a stray sign at the start too.
    EXPECT_EQ(engine::ReorderDevanagari("\u093F\u0915"), "\u093F\u0915");
    EXPECT_EQ(engine::ReorderDevanagari("PLAY"), "PLAY");
}

// The glyph runs beside the language files draw Devanagari's words as the font's glyphs, numbers
// and Latin left as they are; a file made for another copy of the font, or one that cannot be
// read, is named and the words are drawn from their letters.
TEST(Strings, DevanagariWordsAreDrawnAsTheirGlyphRuns) {
    test_support::TempDir dir;
    // Plain text will do as a font: the loader accepts it as long as its sum matches the one in
    // the runs file.
    std::string font = dir.Write("font.ttf", "the font's bytes");
    const std::string hindi =
        R"({"language": "hi", "name": "\u0939\u093F", "texts": {"PLAY": "\u0916\u0947\u0932",
            "LEVEL {n}": "\u0932\u0947\u0935\u0932 {n}", "NEW BEST {n}:{n}": "\u0915\u093F {n}:{n}"}})";
    // Builds a runs file around the font's path. The sum and the words are parameters, so a case
    // below can spoil one and keep the other right.
    auto runs = [&](const std::string& sum, const std::string& words) {
        return R"({"font": ")" + font + R"(", "fontSum": ")" + sum +
               R"(", "unitsPerEm": 1000, "glyphs": [[10, 500, 0, 0], [11, 0, -40, 0],
                   [12, 300, 0, 0]], "words": )" + words + "}";
    };
    // The numbers are positions in the "glyphs" list, from 0, not the font's own indices 10, 11
    // and 12.
    const std::string words =
        R"({"\u0916\u0947\u0932": [0, 1, 2], "\u0932\u0947\u0935\u0932": [2, 1, 0, 2],
            "\u0915\u093F": [1, 0]})";
    dir.Write("en.json", kEnglish);
    dir.Write("hi.json", hindi);
    // Glyph number n is shown as the private-use character U+E000 + n, so the run [0, 1, 2]
    // becomes these three.
    const std::string shaped = "\uE000\uE001\uE002";
    {
        dir.Write(engine::kGlyphRunsFile, runs(engine::FileSum(font), words));
        engine::Strings s;
        std::vector<std::string> problems;
        s.LoadFolder(dir.path(), problems);
        // The message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
        ASSERT_TRUE(s.glyphRuns());
        ASSERT_TRUE(s.Choose("hi"));
        EXPECT_EQ(s.Translate("PLAY"), shaped);
        // The run [2, 1, 0, 2] replaces the word alone; the space and the number follow as
        // ordinary text.
        EXPECT_EQ(s.Translate("LEVEL 12"), "\uE002\uE001\uE000\uE002 12");
        EXPECT_EQ(s.Translate("NEW BEST 0:41"), "\uE001\uE000 0:41");
        // A word the runs lack is drawn from its letters, vowel sign i first.
        EXPECT_EQ(s.Find("hi")->name, "\u093F\u0939");
    }
    // The rows own their strings, because runs() returns temporaries that a plain pointer would
    // outlive.
    struct Case {
        std::string file, problem;
    } cases[] = {
        {runs("0123456789abcdef", words), "made for another copy of"},
        {runs(engine::FileSum(font), R"({"\u0916": [3]})"), "a glyph number out of the list"},
        {R"({"font": "x", "fontSum": "y", "unitsPerEm": 1000, "glyphs": [[1, 2]], "words": {}})",
         "a glyph is not [index, advance, dx, dy]"},
        {"[1, 2]", "not a JSON object"},
    };
    for (const Case& c : cases) {
        // Only the runs file is replaced; the language files written above stay and must still
        // load.
        dir.Write(engine::kGlyphRunsFile, c.file);
        engine::Strings s;
        std::vector<std::string> problems;
        s.LoadFolder(dir.path(), problems);
        ASSERT_EQ(problems.size(), 1u) << c.problem;
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("drawn unshaped"), std::string::npos) << problems[0];
        EXPECT_FALSE(s.glyphRuns());
        ASSERT_TRUE(s.Choose("hi"));
        // This word has no vowel sign i, so it comes out as the table has it; the next one does,
        // and its sign is moved to the front.
        EXPECT_EQ(s.Translate("PLAY"), "\u0916\u0947\u0932");
        EXPECT_EQ(s.Translate("NEW BEST 0:41"), "\u093F\u0915 0:41");
    }
}

TEST(Strings, BrokenUtf8DecodesToReplacementCharacters) {
    // 0xC3 opens a two-byte sequence that never gets its second byte, so it turns into one U+FFFD
    // after the "a".
    std::vector<char32_t> cp = engine::DecodeUtf8("a\xC3");
    ASSERT_EQ(cp.size(), 2u);
    EXPECT_EQ(cp[1], 0xFFFDu);
    // Valid text survives the round trip unchanged; decoding does not reorder vowel signs.
    EXPECT_EQ(engine::EncodeUtf8(engine::DecodeUtf8("Münzen हिन्दी")), "Münzen हिन्दी");
}

}  // namespace
