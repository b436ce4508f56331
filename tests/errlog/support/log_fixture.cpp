/*
 * Gives each test a temporary folder as the process's current directory, so the helpers can take
 * bare file names and list ".". SetUp remembers the old directory before it creates and enters the
 * new one. TearDown resets the logging state, empties the folder, goes back and removes it.
 * ExpectRecordHeader needs no folder and works on lines already read.
 */
#include "errlog/support/log_fixture.h"

#include "errlog/errlog.h"
#include "errlog/errlog_internal.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

void LogDirTest::SetUp() {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    char tmpl[] = "/tmp/errlog_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void LogDirTest::TearDown() {
    if (gErrLogLoggingOn != 0) DisableLogging();
    int32_t off = 0;
    FilterWriteErrLog(ERRLOG_FILTER_SET, &off);
    gErrLogAlloc = std::malloc;
    // Files() lists the current directory, so this must come before the chdir back; rmdir then
    // needs the folder empty.
    for (const std::string& name : Files()) std::remove(name.c_str());
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    rmdir(dir_.c_str());
}

std::string LogDirTest::Read(const std::string& name) const {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> LogDirTest::Lines(const std::string& name) const {
    std::vector<std::string> out;
    std::istringstream in(Read(name));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool LogDirTest::Exists(const std::string& name) const { return access(name.c_str(), F_OK) == 0; }

std::vector<std::string> LogDirTest::Files() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void ExpectRecordHeader(const std::vector<std::string>& lines, size_t at) {
    // Ends the check when the three header lines are not all there, since the code below indexes
    // up to at + 2.
    ASSERT_GT(lines.size(), at + 2);
    EXPECT_EQ(lines[at], std::string(79, '-'));
    // A one-digit day is padded with a space.
    static const std::regex kDate("DATE = (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 123][0-9] "
                                  "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
    EXPECT_TRUE(std::regex_match(lines[at + 1], kDate)) << lines[at + 1];
    EXPECT_EQ(lines[at + 2], "PID = " + std::to_string(getpid()));
}
