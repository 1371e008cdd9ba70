#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

struct GlyphRuns;
// Beside the language files: their Devanagari words shaped into the font's glyphs.
constexpr const char* kGlyphRunsFile = "devanagari.glyphs";

// How a language writes numbers: "1234.5" in English source texts reads "1.234,5" in German.
struct NumberFormat {
    std::string decimal = ".";
    std::string group;      // empty: digits are never grouped
    int minimumDigits = 4;  // the shortest whole part that is grouped
    bool indian = false;    // groups of two above the first three (1,00,000)
};

// Which form of a counted word a number takes ("1 coin", "2 coins"): "one" for 1 alone (English,
// German, Turkish), "zero-one" for 0 and 1 (French, Hindi, Brazilian Portuguese), "slavic" for
// one, few and many (Russian: 1 монета, 3 монеты, 5 монет), "none" for one form (Indonesian).
enum class PluralRule { One, ZeroOne, Slavic, None };
// The form ("one", "few", "many" or "other") that `number`, as written in a text, takes.
std::string PluralCategory(PluralRule rule, const std::string& number);

// One language's table: the English text of every entry, and what the player reads instead.
struct Language {
    std::string code;  // "en", "pt-BR"
    std::string name;  // in its own language: "Deutsch" (Devanagari in the order it is drawn)
    NumberFormat numbers;
    PluralRule plural = PluralRule::One;
    // Every entry, in its "other" form for those given by the count.
    std::unordered_map<std::string, std::string> texts;
    // Entries given by the count of their first number: the form of each category.
    std::unordered_map<std::string, std::map<std::string, std::string>> forms;
};

// Every text the player reads, in the language chosen. Scene files and the game's code write
// English; an entry's key is that English text, with `{n}` for each number in it ("LEVEL {n}",
// "+{n} coins"), so "LEVEL 3" and "+250 coins" find their entries and the numbers come out in
// the language's own format. What a text says in brackets is the system's own words (a save
// problem's reason): its key has `({detail})` there, and the words show as they are. A text with
// no entry (a player's own plate text) shows as written.
class Strings {
public:
    // Reads one language file (lang/CODE.json). False, with the reason, when it cannot be used.
    bool Add(const std::string& jsonText, std::string& error);
    // Reads every .json file of the folder, English first, and the glyph runs of its Devanagari
    // (kGlyphRunsFile) when they fit the font on this machine; each file that cannot be used is
    // named in `problems`, and the rest are kept.
    void LoadFolder(const std::string& dir, std::vector<std::string>& problems);

    const std::vector<std::string>& codes() const { return order_; }
    const Language* Find(const std::string& code) const;
    const Language& current() const;
    const std::string& language() const { return current().code; }
    // False (and the language unchanged) for a code that was not loaded.
    bool Choose(const std::string& code);
    // Changes each time another language is chosen (so a font atlas knows to follow).
    int revision() const { return revision_; }

    // What the player reads for `english` (main thread: patterned answers are cached). The
    // answer stays valid until the next call, or for as long as `english` does.
    const std::string& Translate(const std::string& english) const;
    // Whether `english` has an entry of its own or through its numbers' pattern.
    bool Covers(const std::string& english) const;
    // A number as the current language writes it ("1234.5" in, "1.234,5" out for German).
    std::string FormatNumber(const std::string& digits) const;

    // Every character the language's texts and every language's own name use.
    std::vector<char32_t> Characters(const std::string& code) const;

    // The Devanagari words of the languages added from now on are drawn as these glyphs.
    void SetGlyphRuns(GlyphRuns runs);
    // Those the texts are drawn with (private-use characters stand for their glyphs), or none.
    const GlyphRuns* glyphRuns() const { return glyphRuns_.get(); }
    // A text as Translate gives it, drawn (written Devanagari as its glyphs, as the texts are).
    std::string Drawn(const std::string& text) const;

private:
    std::map<std::string, Language> languages_;
    std::vector<std::string> order_;
    std::string current_ = "en";
    int revision_ = 0;
    // Translations of texts made of patterns and numbers, kept while the language stays.
    mutable std::unordered_map<std::string, std::string> cache_;
    std::shared_ptr<const GlyphRuns> glyphRuns_;
};

// The key of `text`'s pattern: each number in it replaced by `{n}`, and the numbers found, in
// order.
std::string PatternOf(const std::string& text, std::vector<std::string>* numbers = nullptr);

// Lays out Devanagari for fonts drawn without shaping: the vowel sign i, written after its
// consonant cluster, is drawn before it.
std::string ReorderDevanagari(const std::string& utf8);

// The shipped language that a locale name ("de_DE.UTF-8", "pt-BR", "hi") asks for, or empty:
// the exact code first, else the same language of another country.
std::string MatchLocale(const std::string& locale, const std::vector<std::string>& codes);

std::vector<char32_t> DecodeUtf8(const std::string& text);
std::string EncodeUtf8(const std::vector<char32_t>& codepoints);

}  // namespace engine
