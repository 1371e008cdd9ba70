#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/registry.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = CITYDRIVE_SOURCE_DIR;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The C++ class's own name, without its namespaces.
std::string ClassName(const std::type_index& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> full(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                                std::free);
    std::string name = status == 0 && full ? full.get() : t.name();
    if (size_t colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

// True when `line` defines `cls` ("class cls", "struct cls", then a base list, a body, `final`
// or the end of the line), not when it only declares it ahead ("class cls;").
bool Defines(const std::string& line, const std::string& cls) {
    for (const char* kw : {"class ", "struct "}) {
        const std::string head = kw + cls;
        if (line.compare(0, head.size(), head) != 0) continue;
        std::string rest = line.substr(head.size());
        if (!rest.empty() && rest[0] != ' ' && rest[0] != ':' && rest[0] != '{') return false;
        size_t i = rest.find_first_not_of(' ');
        if (i == std::string::npos) return true;
        rest = rest.substr(i);
        return rest[0] == ':' || rest[0] == '{' || rest.compare(0, 5, "final") == 0;
    }
    return false;
}

// The header of ours that declares `cls` ("" when none does).
std::string DeclaredIn(const std::string& cls, const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [path, text] : headers) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (Defines(line, cls)) return path;
    }
    return "";
}

// A scene file names a type; the README's "Where each type lives" table says which header
// declares the class behind it, so a newcomer finds any controller from the name in the data.
// Fails with the table as it should stand whenever a type is added, moved or renamed.
TEST(TypeIndex, TheReadmeSaysWhereEveryRegisteredTypeIsDeclared) {
    app::RegisterAllTypes();
    std::vector<std::pair<std::string, std::string>> headers;
    for (const char* folder : {"core", "servers", "world", "game"})
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder))
            if (entry.path().extension() == ".h")
                headers.emplace_back(fs::relative(entry.path(), kRoot).generic_string(), Read(entry.path()));
    std::sort(headers.begin(), headers.end());

    // Case-blind order, as a reader scans the table.
    std::map<std::string, std::string> rows;
    for (const auto& [name, type] : engine::GlobalRegistry().types()) {
        const std::string cls = ClassName(type.cppType);
        const std::string where = DeclaredIn(cls, headers);
        ASSERT_FALSE(where.empty()) << "no header declares " << cls << ", registered as " << name;
        std::string key = name;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        rows[key + "\x01" + name] = "| `" + name + "` | `" + where + "` |";
    }
    std::string table = "| type | declared in |\n| --- | --- |\n";
    for (const auto& [key, row] : rows) table += row + "\n";

    const std::string readme = Read(kRoot / "README.md");
    EXPECT_NE(readme.find(table), std::string::npos)
        << "README.md's \"Where each type lives\" table is out of date; it should read:\n\n" << table;
}

}  // namespace
