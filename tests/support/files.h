// Files for tests: a whole file read or written in one call, and a fresh
// folder under /tmp that is removed, with what is left in it, when the
// test is done.
#ifndef VCAL_TESTS_SUPPORT_FILES_H
#define VCAL_TESTS_SUPPORT_FILES_H

#include <string>
#include <vector>

namespace vcal_test {

// The bytes of the file at path ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// Replaces the file at path by text.
void WriteFile(const std::string& path, const std::string& text);

class TempDir {
public:
    // A new folder /tmp/<prefix>XXXXXX; Path() is empty when none could be
    // made.
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of name inside the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names in the folder (files only, no "." or ".."), in no set order.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

}  // namespace vcal_test

#endif
