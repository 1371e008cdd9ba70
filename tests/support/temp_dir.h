/*
 * Gives a test a scratch folder of its own: the process id and a counter make its name unique
 * among live runs, leftovers under that name are cleared before it is created, and the destructor
 * deletes it with its contents.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace test_support {

// A fresh folder of its own, removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "citydrive-test") {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // With an error_code a failed removal is dropped instead of thrown, since an exception
        // leaving a destructor ends the process.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path() const { return path_.string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::string file = (path_ / name).string();
        std::ofstream(file) << text;
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace test_support
