// The table of recognised items of the real-world corpus
// (tests/data/corpus-items.txt): for every corpus file, the events and
// to-dos a person finds in it by reading it, with their summaries. Tests
// of every reader (tool, viewer, conversions) check their output against
// it. Header-only so that any test program can use it without a link
// dependency.
#ifndef VCAL_TESTS_CORPUS_ITEMS_H
#define VCAL_TESTS_CORPUS_ITEMS_H

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace vcal_test {

struct CorpusItem {
    char kind = 'E';      // 'E' event, 'T' to-do
    std::string summary;  // "" for an item without a SUMMARY line
};

struct CorpusFile {
    std::string name;  // file name inside the corpus folder
    std::vector<CorpusItem> items;
};

// Reads the table at path; an empty list when it cannot be read. A line
// whose count does not match its items is read with the items it lists
// (the count is for the human reader).
inline std::vector<CorpusFile> ReadCorpusItems(const std::string& path) {
    std::vector<CorpusFile> files;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
            fields.push_back(line.substr(start, bar - start));
            start = bar + 1;
        }
        fields.push_back(line.substr(start));
        if (fields.size() < 2) continue;
        CorpusFile file;
        file.name = fields[0];
        for (size_t i = 2; i < fields.size(); ++i) {
            const std::string& f = fields[i];
            CorpusItem item;
            if (f.size() >= 2 && f[1] == ':') {
                item.kind = f[0];
                item.summary = f.substr(2);
            } else {
                item.summary = f;
            }
            if (item.summary == "-") item.summary.clear();
            file.items.push_back(item);
        }
        files.push_back(file);
    }
    return files;
}

// The table in the source tree (VCAL_SOURCE_DIR is set by
// tests/CMakeLists.txt for every test program).
inline std::string CorpusItemsPath(const std::string& sourceDir) {
    return sourceDir + "/tests/data/corpus-items.txt";
}

// Total number of items in the table.
inline size_t CorpusItemCount(const std::vector<CorpusFile>& files) {
    size_t n = 0;
    for (const CorpusFile& f : files) n += f.items.size();
    return n;
}

}  // namespace vcal_test

#endif
