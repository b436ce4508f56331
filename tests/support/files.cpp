/*
 * Reads and writes whole files as raw bytes, and ties a temporary folder's life to an object that
 * empties and removes it.
 */
#include "support/files.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vcal_test {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    // mkdtemp overwrites the six X's in pattern itself, so pattern holds the real folder name only
    // after success.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    // With an empty path_, File("a") would name "/a" in the root folder.
    if (path_.empty()) return;
    // rmdir takes only an empty folder, so the entries go first.
    for (const std::string& name : Entries()) std::remove(File(name).c_str());
    rmdir(path_.c_str());
}

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") out.push_back(name);
        }
        closedir(d);
    }
    return out;
}

}  // namespace vcal_test
