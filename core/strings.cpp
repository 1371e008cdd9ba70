/*
 * Turns English interface texts into the chosen language. Add parses a language's JSON, checks
 * each entry against its English key and stores it ready for drawing; LoadFolder feeds it a folder
 * of such files, after the glyph runs that its stored texts depend on. Choose switches language
 * and empties the cache that Translate fills. Translate looks a text up as it stands, then with
 * its bracketed detail or its numbers replaced by placeholders, and puts those back into the
 * translation. The free functions do the parts that need no language table: UTF-8, number
 * patterns, locale matching and plural categories.
 */
#include "strings.h"

#include "glyph_runs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace engine {

namespace {

// Doubles as a switch: Translate returns its input untouched for this code, Choose accepts it even
// with no such language loaded, and Covers uses its table as the list of known texts.
constexpr const char* kSourceLanguage = "en";
// CountNumbers and Translate step over this placeholder by a literal 3, its length, so a change
// here must be made there too.
constexpr const char* kNumber = "{n}";
// What a text says in brackets about the system ("(disk I/O error)") is the system's own words:
// the entry's key has `({detail})` there, and the words are shown as they are.
constexpr const char* kDetail = "{detail}";
// Patterned texts change every frame (a speed, a countdown): the cache starts again past this.
constexpr size_t kCacheLimit = 2048;

// Takes ASCII digits only, whatever the C locale. The bytes of a multi-byte UTF-8 character are
// all 0x80 or above and so never count as digits.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Add compares this count between a key and its translation, so that Translate has one number for
// each placeholder.
int CountNumbers(const std::string& s) {
    int n = 0;
    for (size_t at = s.find(kNumber); at != std::string::npos; at = s.find(kNumber, at + 3)) ++n;
    return n;
}

int CountDetails(const std::string& s) {
    int n = 0;
    for (size_t at = s.find(kDetail); at != std::string::npos; at = s.find(kDetail, at + 1)) ++n;
    return n;
}

// "Cannot save (disk full)." as the key "Cannot save ({detail})." and the detail "disk full".
bool DetailPattern(const std::string& text, std::string& key, std::string& detail) {
    // The first opening and the last closing bracket bound the detail, so a message with brackets
    // of its own stays whole: "Failed (open (2))" gives the detail "open (2)".
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) return false;
    key = text.substr(0, open + 1) + kDetail + text.substr(close);
    detail = text.substr(open + 1, close - open - 1);
    return true;
}

// Stands in when the current code has no loaded table, so current() can return a reference in
// every case. It has no texts, and its number format is the default one.
const Language& SourceLanguage() {
    static const Language english = [] {
        Language l;
        l.code = kSourceLanguage;
        l.name = "English";
        return l;
    }();
    return english;
}

// The second range holds the consonants encoded with their nukta built in, so those need no
// separate nukta character after them.
bool IsConsonant(char32_t c) {
    return (c >= 0x0915 && c <= 0x0939) || (c >= 0x0958 && c <= 0x095F);
}

}  // namespace

// Never fails: a byte that cannot start or complete a character becomes U+FFFD and decoding goes
// on. Empty text gives an empty vector.
std::vector<char32_t> DecodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80           ? 0
                    : (c >> 5) == 0x6  ? 1
                    : (c >> 4) == 0xE  ? 2
                    : (c >> 3) == 0x1E ? 3
                                       : -1;
        // Catches a stray continuation byte as well as a sequence cut off by the end of the text,
        // before the loop below could read past it.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two
        // or three following bytes. For E2 82 AC the lead gives 2, then 0x82, then 0x20AC, the
        // euro sign.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // After a bad continuation byte only the lead is skipped, so a valid character that begins
        // inside the broken sequence is still read.
        i += ok ? static_cast<size_t>(extra) + 1 : 1;
    }
    return out;
}

// The inverse of DecodeUtf8 for well-formed text. Bytes that were replaced on decoding come back
// as the three bytes of U+FFFD, not as they were.
std::string EncodeUtf8(const std::vector<char32_t>& codepoints) {
    std::string out;
    for (char32_t c : codepoints) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Replaces each number with {n} to get the key that Add stores, and collects the numbers as
// written, left to right. "1,000 of 2.5 km" gives "{n} of {n} km" with "1,000" and "2.5". A minus
// sign stays in the pattern. `numbers` may be null, and is appended to, not cleared.
std::string PatternOf(const std::string& text, std::vector<std::string>* numbers) {
    std::string pattern;
    size_t i = 0;
    while (i < text.size()) {
        if (!IsDigit(text[i])) {
            pattern += text[i++];
            continue;
        }
        size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        // English groups thousands with commas ("1,000"): a comma before exactly three digits.
        while (i + 3 < text.size() && text[i] == ',' && IsDigit(text[i + 1]) &&
               IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
               (i + 4 >= text.size() || !IsDigit(text[i + 4])))
            i += 4;
        // A point belongs to the number only when a digit follows, so the full stop in "Level 3."
        // stays in the pattern. One point is taken per number: "1.2.3" becomes "{n}.{n}".
        if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
            ++i;
            while (i < text.size() && IsDigit(text[i])) ++i;
        }
        if (numbers) numbers->push_back(text.substr(start, i - start));
        pattern += kNumber;
    }
    return pattern;
}

std::string ReorderDevanagari(const std::string& utf8) {
    constexpr char32_t kSignI = 0x093F, kVirama = 0x094D, kNukta = 0x093C;
    std::vector<char32_t> cp = DecodeUtf8(utf8);
    // Text without the sign returns byte for byte, with no decoding and encoding again.
    if (std::find(cp.begin(), cp.end(), kSignI) == cp.end()) return utf8;
    for (size_t i = 1; i < cp.size(); ++i) {
        if (cp[i] != kSignI) continue;
        size_t j = i - 1;
        if (cp[j] == kNukta && j > 0) --j;
        // A sign with no consonant before it has no cluster to go in front of and stays where it
        // is.
        if (!IsConsonant(cp[j])) continue;
        size_t start = j;
        // Back over the half consonants joined to it: consonant, (nukta,) virama.
        while (start >= 2 && cp[start - 1] == kVirama) {
            size_t k = start - 2;
            if (cp[k] == kNukta && k > 0) --k;
            if (!IsConsonant(cp[k])) break;
            start = k;
        }
        // Erasing first keeps `start` valid, since it lies before `i`. The characters between
        // shift up by one, so position `i` then holds the one that preceded the sign, and the loop
        // can go on without meeting the moved sign again.
        cp.erase(cp.begin() + static_cast<long>(i));
        cp.insert(cp.begin() + static_cast<long>(start), kSignI);
    }
    return EncodeUtf8(cp);
}

// Picks the entry of `codes` for a system locale, or "" when none fits. "pt_BR.UTF-8" becomes
// "pt-br" and is first compared whole; failing that, "pt" is compared with the part of each code
// before its hyphen, and the first match wins. The code is returned in its own spelling, not in
// lower case.
std::string MatchLocale(const std::string& locale, const std::vector<std::string>& codes) {
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    std::replace(name.begin(), name.end(), '_', '-');
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.empty() || name == "c" || name == "posix") return "";
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    for (const std::string& code : codes)
        if (lower(code) == name) return code;
    std::string base = name.substr(0, name.find('-'));
    // Indonesian's older code.
    if (base == "in") base = "id";
    for (const std::string& code : codes)
        if (lower(code.substr(0, code.find('-'))) == base) return code;
    return "";
}

// Names the form to use for a number as PatternOf cut it out, group commas included. The caller
// has to cope with a category that the translation lacks; Translate then keeps the "other" text.
std::string PluralCategory(PluralRule rule, const std::string& number) {
    std::string whole;
    size_t dot = number.find('.');
    for (char c : number.substr(0, dot))
        if (IsDigit(c)) whole += c;
    bool fraction = dot != std::string::npos;
    // std::stoi below would throw on an empty string.
    if (whole.empty()) return "other";
    // The last two digits decide, whatever the number's size.
    int last2 = std::stoi(whole.size() > 2 ? whole.substr(whole.size() - 2) : whole);
    bool zero = whole.find_first_not_of('0') == std::string::npos;
    // Leading zeros are left out of the count, so "01" is one, while "101" has three digits that
    // matter and is not, although its last two also read 1.
    bool one = !zero && whole.size() - whole.find_first_not_of('0') == 1 && last2 == 1;
    switch (rule) {
        case PluralRule::One:
            return one && !fraction ? "one" : "other";
        case PluralRule::ZeroOne:
            // A fraction makes no difference here: 0.5 and 1.5 both take "one", 2.5 takes "other".
            return zero || one ? "one" : "other";
        case PluralRule::Slavic: {
            if (fraction) return "other";
            int last = last2 % 10;
            // The teens are the exception in both tests: 21 is "one" but 11 is "many", and 22 is
            // "few" but 12 is "many".
            if (last == 1 && last2 != 11) return "one";
            if (last >= 2 && last <= 4 && (last2 < 12 || last2 > 14)) return "few";
            return "many";
        }
        case PluralRule::None:
            break;
    }
    return "other";
}

// Builds the language in a local and stores it only after every check has passed, so a rejected
// file sets `error` and leaves the loaded languages as they were. One bad entry rejects the whole
// file.
bool Strings::Add(const std::string& jsonText, std::string& error) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // test catches.
    nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    Language lang;
    auto code = doc.find("language");
    auto name = doc.find("name");
    auto texts = doc.find("texts");
    if (code == doc.end() || !code->is_string() || code->get<std::string>().empty()) {
        error = "no \"language\" code";
        return false;
    }
    lang.code = code->get<std::string>();
    if (name == doc.end() || !name->is_string() || name->get<std::string>().empty()) {
        error = "no \"name\" for the language";
        return false;
    }
    // Shown on the settings screen as it is: in the order drawn, as the texts are.
    lang.name = DrawnText(glyphRuns(), name->get<std::string>());
    if (texts == doc.end() || !texts->is_object()) {
        error = "no \"texts\" object";
        return false;
    }
    if (auto numbers = doc.find("numbers"); numbers != doc.end()) {
        if (!numbers->is_object()) {
            error = "\"numbers\" is not an object";
            return false;
        }
        const nlohmann::json& n = *numbers;
        // `n` is const, and reading an absent key from a const object is not allowed, hence
        // contains() first. A field of the wrong type is passed over and the default stays, unlike
        // the errors elsewhere in this method.
        if (n.contains("decimal") && n["decimal"].is_string()) lang.numbers.decimal = n["decimal"];
        if (n.contains("group") && n["group"].is_string()) lang.numbers.group = n["group"];
        if (n.contains("minimumDigits") && n["minimumDigits"].is_number_integer())
            lang.numbers.minimumDigits = std::clamp(n["minimumDigits"].get<int>(), 2, 64);
        if (n.contains("indian") && n["indian"].is_boolean()) lang.numbers.indian = n["indian"];
    }
    if (auto plural = doc.find("plural"); plural != doc.end()) {
        static const std::map<std::string, PluralRule> rules = {{"one", PluralRule::One},
                                                                {"zero-one", PluralRule::ZeroOne},
                                                                {"slavic", PluralRule::Slavic},
                                                                {"none", PluralRule::None}};
        // A value that is not a string takes the same path as an unknown name.
        auto rule = plural->is_string() ? rules.find(plural->get<std::string>()) : rules.end();
        if (rule == rules.end()) {
            error = "\"plural\" is not one of one, zero-one, slavic, none";
            return false;
        }
        lang.plural = rule->second;
    }
    for (auto it = texts->begin(); it != texts->end(); ++it) {
        const std::string& key = it.key();
        // One text, or its forms by the count ({"one": ..., "few": ..., "other": ...}).
        std::map<std::string, std::string> forms;
        if (it.value().is_string()) {
            forms["other"] = it.value().get<std::string>();
        } else if (it.value().is_object()) {
            for (auto f = it.value().begin(); f != it.value().end(); ++f) {
                if (f.key() != "one" && f.key() != "few" && f.key() != "many" &&
                    f.key() != "other") {
                    error = "\"" + key + "\": \"" + f.key() +
                            "\" is not a form (one, few, many, other)";
                    return false;
                }
                if (!f.value().is_string()) {
                    error = "\"" + key + "\": the form \"" + f.key() + "\" is not a text";
                    return false;
                }
                forms[f.key()] = f.value().get<std::string>();
            }
            // "other" is what Translate falls back on when a category has no form, and without a
            // number in the key there would be nothing to choose by.
            if (!forms.count("other") || CountNumbers(key) == 0) {
                error = "\"" + key + "\": forms by the count need a number and an \"other\" form";
                return false;
            }
        } else {
            error = "\"" + key + "\": the translation is not a text";
            return false;
        }
        for (auto& [category, value] : forms) {
            // Translate replaces {detail} without checking that the translation has one; this test
            // is what it relies on.
            if (CountDetails(value) != CountDetails(key)) {
                error =
                    "\"" + key + "\": the translation must keep {detail} as the English text does";
                return false;
            }
            if (CountNumbers(value) != CountNumbers(key)) {
                error = "\"" + key + "\": the translation has " +
                        std::to_string(CountNumbers(value)) + " numbers ({n}), the English text " +
                        std::to_string(CountNumbers(key));
                return false;
            }
            // Texts are stored as drawn with the glyph runs in force now, and the placeholders are
            // counted before that. Runs set later do not reach texts already stored.
            value = DrawnText(glyphRuns(), value);
        }
        // Each key has its "other" text here, even when it has several forms, so lookups need to
        // search only `texts`. The `forms` table holds just the keys with a real choice.
        lang.texts[key] = forms["other"];
        if (forms.size() > 1) lang.forms[key] = std::move(forms);
    }
    // Loading a code again replaces its table but keeps its place in the order, with no duplicate.
    if (languages_.count(lang.code) == 0) order_.push_back(lang.code);
    // The code is copied because the move below may empty `lang.code`, and it is still needed
    // after that.
    std::string added = lang.code;
    languages_[added] = std::move(lang);
    // Cached results were built from the table just replaced.
    if (added == current_) cache_.clear();
    return true;
}

// Loads what it can and adds a line to `problems` for each file that fails; one bad file does not
// stop the others. A folder that cannot be listed loads no language at all.
void Strings::LoadFolder(const std::string& dir, std::vector<std::string>& problems) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Devanagari's words as their font's glyphs, before the texts that use them are read.
    fs::path shaped = fs::path(dir) / kGlyphRunsFile;
    if (fs::is_regular_file(shaped, ec)) {
        std::ifstream in(shaped, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        GlyphRuns runs;
        // When the file cannot be opened the parser is not run and `error` stays empty, which is
        // how the message tells the two cases apart.
        if (!in || !ParseGlyphRuns(text.str(), runs, error)) {
            problems.push_back(shaped.string() + ": " + (error.empty() ? "cannot be read" : error) +
                               "; Devanagari is drawn unshaped");
        } else if (std::string sum = FileSum(runs.font); sum != runs.fontSum) {
            // Another version of the font numbers its glyphs otherwise. Without it, no text is
            // drawn in it anyway.
            if (!sum.empty())
                problems.push_back(shaped.string() + ": made for another copy of " + runs.font +
                                   "; Devanagari is drawn unshaped");
        } else {
            SetGlyphRuns(std::move(runs));
        }
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    // The loop also ends when a step to the next entry fails, so a partial list is dropped here
    // rather than loaded.
    if (ec) {
        problems.push_back(dir + ": " + ec.message());
        return;
    }
    // English first: it lists every entry; the others follow by their codes.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        // Comparing this flag before the names puts "en.json" ahead of "de.json". It also fixes
        // the order in which Add records the languages.
        bool ea = a.stem() == kSourceLanguage, eb = b.stem() == kSourceLanguage;
        if (ea != eb) return ea;
        return a.filename() < b.filename();
    });
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in || !Add(text.str(), error))
            problems.push_back(file.string() + ": " + (error.empty() ? "cannot be read" : error));
    }
}

// Puts a new object in place instead of changing the old one, so another holder of the old pointer
// keeps unchanged runs. To affect language texts it must come before Add.
void Strings::SetGlyphRuns(GlyphRuns runs) {
    glyphRuns_ = std::make_shared<GlyphRuns>(std::move(runs));
}

std::string Strings::Drawn(const std::string& text) const {
    return DrawnText(glyphRuns(), text);
}

// The pointer is into the language table, so adding the same code again changes what it points to.
// Null means not loaded.
const Language* Strings::Find(const std::string& code) const {
    auto it = languages_.find(code);
    return it == languages_.end() ? nullptr : &it->second;
}

const Language& Strings::current() const {
    const Language* l = Find(current_);
    return l ? *l : SourceLanguage();
}

// Returns false and changes nothing for an unknown code. Choosing the language already in use
// succeeds but leaves the cache and `revision_` alone, so the revision moves only on a real
// change.
bool Strings::Choose(const std::string& code) {
    if (!Find(code) && code != kSourceLanguage) return false;
    if (code != current_) {
        current_ = code;
        cache_.clear();
        ++revision_;
    }
    return true;
}

// Rewrites an English-style number in the current language's format. With group ".", decimal ","
// and minimumDigits 4, "1,234.5" loses its comma, is grouped as "1.234" and ends as "1.234,5";
// with minimumDigits 5 it stays "1234,5". Fraction digits are copied, never rounded or grouped.
std::string Strings::FormatNumber(const std::string& digits) const {
    const NumberFormat& f = current().numbers;
    std::string whole, fraction;
    size_t dot = digits.find('.');
    for (char c : digits.substr(0, dot))
        if (c != ',') whole += c;
    if (dot != std::string::npos) fraction = digits.substr(dot + 1);
    std::string out = whole;
    // "007" is a code, not a quantity: leading zeros keep it ungrouped.
    bool grouped =
        !f.group.empty() && static_cast<int>(whole.size()) >= f.minimumDigits && whole[0] != '0';
    if (grouped) {
        out.clear();
        int n = static_cast<int>(whole.size());
        for (int i = 0; i < n; ++i) {
            out += whole[static_cast<size_t>(i)];
            int left = n - 1 - i;
            // `left` is the number of digits still to come. Indian grouping cuts at 3 and then at
            // every second digit above it: 1234567 is cut with 5 and 3 left, giving 12,34,567,
            // where the other style cuts at 6 and 3 for 1,234,567.
            bool cut = f.indian ? (left == 3 || (left > 3 && (left - 3) % 2 == 0))
                                : (left > 0 && left % 3 == 0);
            if (cut && left > 0) out += f.group;
        }
    }
    if (dot != std::string::npos) out += f.decimal + fraction;
    return out;
}

// The result may refer to the argument itself, to the language table or to the cache, so it must
// not outlive `english`, and a later call can empty the cache under it. Copy it to keep it. Text
// with no translation comes back in English.
const std::string& Strings::Translate(const std::string& english) const {
    // English is what the texts are written in: shown exactly as they stand.
    if (current_ == kSourceLanguage) return english;
    const Language& lang = current();
    // An exact entry wins over a pattern, so a text with a particular number in it can have its
    // own translation.
    if (auto it = lang.texts.find(english); it != lang.texts.end()) return it->second;
    if (auto it = cache_.find(english); it != cache_.end()) return it->second;
    if (cache_.size() >= kCacheLimit) cache_.clear();
    std::string detailKey, detail;
    // Tried before the numbers, so digits inside the brackets reach the player unchanged and are
    // not reformatted for the language.
    if (DetailPattern(english, detailKey, detail)) {
        if (auto it = lang.texts.find(detailKey); it != lang.texts.end()) {
            std::string out = it->second;
            out.replace(out.find(kDetail), std::string(kDetail).size(), detail);
            return cache_.emplace(english, std::move(out)).first->second;
        }
    }
    std::vector<std::string> numbers;
    std::string pattern = PatternOf(english, &numbers);
    // Without a number the pattern equals the text, which has already been looked up. Misses are
    // not cached, so they go through these steps on each call.
    if (numbers.empty()) return english;
    auto entry = lang.texts.find(pattern);
    if (entry == lang.texts.end()) return english;
    std::string out;
    const std::string* chosen = &entry->second;
    if (auto forms = lang.forms.find(pattern); forms != lang.forms.end()) {
        // The first number in the English text decides the form, even when there are several: "1
        // of 5 stars" is chosen by 1.
        auto f = forms->second.find(PluralCategory(lang.plural, numbers.front()));
        if (f != forms->second.end()) chosen = &f->second;
    }
    const std::string& form = *chosen;
    size_t next = 0, at = 0;
    for (size_t found = form.find(kNumber); found != std::string::npos;
         found = form.find(kNumber, at)) {
        out += form.substr(at, found - at);
        // Numbers go in by their order in the English text; a translation cannot swap them.
        if (next < numbers.size()) out += FormatNumber(numbers[next++]);
        at = found + 3;
    }
    out += form.substr(at);
    return cache_.emplace(english, std::move(out)).first->second;
}

// Tells whether the English table lists this text, by the same three lookups as Translate: whole,
// with a detail, with numbers. The current language plays no part, and with no English file loaded
// the answer is false.
bool Strings::Covers(const std::string& english) const {
    const Language* source = Find(kSourceLanguage);
    if (!source) return false;
    if (source->texts.count(english)) return true;
    std::string detailKey, detail;
    if (DetailPattern(english, detailKey, detail) && source->texts.count(detailKey)) return true;
    std::vector<std::string> numbers;
    std::string pattern = PatternOf(english, &numbers);
    return !numbers.empty() && source->texts.count(pattern);
}

// Gathers each code point once, in ascending order. The names of all loaded languages are included
// whatever `code` is, since the settings screen shows them; an unknown code gives just those.
std::vector<char32_t> Strings::Characters(const std::string& code) const {
    std::set<char32_t> chars;
    auto add = [&](const std::string& s) {
        for (char32_t c : DecodeUtf8(s)) chars.insert(c);
    };
    for (const auto& [c, lang] : languages_) add(lang.name);
    if (const Language* lang = Find(code)) {
        for (const auto& [key, value] : lang->texts) add(value);
        // `texts` holds only the "other" forms, so characters found only in "one", "few" or "many"
        // have to be collected from here.
        for (const auto& [key, forms] : lang->forms)
            for (const auto& [category, value] : forms) add(value);
        add(lang->numbers.decimal);
        add(lang->numbers.group);
    }
    return {chars.begin(), chars.end()};
}

}  // namespace engine
