// Profile writers: the exact file each one leaves behind, the codes of its
// failures (with the file unchanged), and the atomic replacement keeping
// permissions, links and no temporary files behind.
#include "kvlib/kv_profile.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder
// and without a p.ini until Put or a writer creates it.
class ProfileWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no writer is called with a
        // path that lacks its folder.
        ASSERT_FALSE(folder_.Path().empty());
        dir_ = folder_.Path();
        path_ = folder_.File("p.ini");
    }
    void Put(const std::string& text) { vcal_test::WriteFile(path_, text); }
    std::string Get() const { return vcal_test::ReadFile(path_); }
    std::vector<std::string> Entries() const { return folder_.Entries(); }

    vcal_test::TempDir folder_{"profile_write_"};
    std::string dir_, path_;
};

enum class Op { Update, AddOrUpdate };

struct WriteCase {
    const char* id;
    Op op;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    int32_t rc;
    const char* after;  // null: unchanged
};

// A shorter value is padded to the width of the old text, comment included: "a # note" has 8
// characters, so "b" gets 7 blanks. A longer one takes its own length plus five blanks. The old
// text starts after the blanks behind the equals sign; a tab there already belongs to it, so
// "\tvw" makes "x" gain two blanks. For a missing section, updating reports the missing key, while
// add-or-update reports the section.
const WriteCase kWriteCases[] = {
    {"shorter-padded", Op::Update, "[s]\nk = abcdef\nz = 1\n", "s", "k", "xy", 0,
     "[s]\nk = xy    \nz = 1\n"},
    {"equal-length", Op::Update, "[s]\nk = abc\n", "s", "k", "xyz", 0, "[s]\nk = xyz\n"},
    {"comment-overwritten", Op::Update, "[s]\nk = a # note\n", "s", "k", "b", 0,
     "[s]\nk = b       \n"},
    {"longer-five-blanks", Op::Update, "[s]\nk = abc\nz = 1\n[t]\nk = 2\n", "s", "k", "0123456789",
     0, "[s]\nk = 0123456789     \nz = 1\n[t]\nk = 2\n"},
    {"empty-old-value", Op::Update, "[s]\nk =\n", "s", "k", "v", 0, "[s]\nk =v     \n"},
    {"tab-kept-as-value", Op::Update, "[s]\nk =\tvw\n", "s", "k", "x", 0, "[s]\nk =x  \n"},
    {"written-as-passed", Op::Update, "[s]\nk = old value\n", "s", "k", "\"q\" #", 0,
     "[s]\nk = \"q\" #    \n"},
    {"no-final-line-feed", Op::Update, "[s]\nk = ab", "s", "k", "cd", 0, "[s]\nk = cd\n"},
    {"second-section", Op::Update, "[s]\nk = 1\n[t]\nk = 2\n", "t", "k", "3", 0,
     "[s]\nk = 1\n[t]\nk = 3\n"},
    {"padded-header", Op::Update, "[ s ]\n  k\t= 1\n", "s", "k", "2", 0, "[ s ]\n  k\t= 2\n"},
    {"key-missing", Op::Update, "[s]\nj = 1\n", "s", "k", "v", KV_PROFILE_ERR_NO_KEY, nullptr},
    {"key-in-other-section", Op::Update, "[s]\n[t]\nk = 1\n", "s", "k", "v", KV_PROFILE_ERR_NO_KEY,
     nullptr},
    {"section-missing", Op::Update, "[s]\nk = 1\n", "x", "k", "v", KV_PROFILE_ERR_NO_KEY, nullptr},
    {"add-below-header", Op::AddOrUpdate, "[a]\nx = 1\n[s]\ny = 2\n", "s", "k", "v", 0,
     "[a]\nx = 1\n[s]\nk = v\ny = 2\n"},
    {"add-empty-section", Op::AddOrUpdate, "[s]\n", "s", "k", "v", 0, "[s]\nk = v\n"},
    {"add-header-without-line-feed", Op::AddOrUpdate, "[s]", "s", "k", "v", 0, "[s]\nk = v\n"},
    {"add-updates-existing", Op::AddOrUpdate, "[s]\nk = abcdef\n", "s", "k", "xy", 0,
     "[s]\nk = xy    \n"},
    {"add-section-missing", Op::AddOrUpdate, "[s]\n", "x", "k", "v", KV_PROFILE_ERR_NO_SECTION,
     nullptr},
};

TEST_F(ProfileWrite, UpdateAndAddResultingFiles) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.id);
        // Rewriting the file makes the rows independent of each other, so they can be reordered or
        // extended freely.
        Put(c.before);
        int32_t rc = c.op == Op::Update
                         ? KV_UpdateProfileStr(path_.c_str(), c.section, c.key, c.value)
                         : KV_AddOrUpdateProfileStr(path_.c_str(), c.section, c.key, c.value);
        EXPECT_EQ(rc, c.rc);
        // A null after means the call must fail and leave the text byte for byte as it was.
        EXPECT_EQ(Get(), c.after != nullptr ? c.after : c.before);
        EXPECT_EQ(Entries(), std::vector<std::string>{"p.ini"});  // no temporary file left
    }
}

TEST_F(ProfileWrite, LongLinesAreRewrittenWhole) {
    const std::string old(300, 'a');
    Put("[s]\nk = " + old + "\nz = 1\n");
    ASSERT_EQ(KV_UpdateProfileStr(path_.c_str(), "s", "k", "b"), 0);
    // The old value is 300 characters wide, so one letter and 299 blanks replace it. Reading z
    // afterwards shows that the next line was neither swallowed nor shifted.
    EXPECT_EQ(Get(), "[s]\nk = b" + std::string(299, ' ') + "\nz = 1\n");
    char value[400];
    EXPECT_EQ(KV_GetProfileStr(path_.c_str(), "s", "z", value, sizeof value, ""), 0);
    EXPECT_STREQ(value, "1");
}

TEST_F(ProfileWrite, ReadBackAfterUpdate) {
    Put("[s]\nk = 1 # note\n");
    // The literal passes six characters: two quotes, a, backslash, t and b. The writer stores them
    // as they are, so quoting and escaping are the caller's job; the reader then resolves \t to a
    // tab and drops the two padding blanks left from "1 # note".
    ASSERT_EQ(KV_UpdateProfileStr(path_.c_str(), "s", "k", "\"a\\tb\""), 0);
    char value[16];
    EXPECT_EQ(KV_GetProfileStr(path_.c_str(), "s", "k", value, sizeof value, ""), 0);
    EXPECT_STREQ(value, "a\tb");
}

TEST_F(ProfileWrite, KeepsPermissionsAndFollowsLinks) {
    Put("[s]\nk = 1\n");
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    const std::string link = dir_ + "/link.ini";
    // The link target is relative and is resolved from the link's own folder, so it names the
    // p.ini beside it.
    ASSERT_EQ(symlink("p.ini", link.c_str()), 0);
    // Writing goes through the link on purpose: renaming a new file onto the link's name would
    // turn the link into a regular file and leave p.ini unchanged.
    ASSERT_EQ(KV_AddOrUpdateProfileStr(link.c_str(), "s", "j", "2"), 0);
    struct stat st;
    // lstat looks at the link itself, whereas stat below follows a path to its file. The mask
    // 07777 strips the file-type bits from the mode before it is compared.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Get(), "[s]\nj = 2\nk = 1\n");
}

// A writer killed at any instant leaves the old or the new file and, after
// the next update, no temporary file of its own.
TEST_F(ProfileWrite, KilledWritersLeaveNoTemporaryFile) {
    // Both texts have a value 4000 characters wide. Padding therefore keeps the width constant,
    // and the child's two updates switch between exactly these two contents.
    const std::string oldText = "[s]\nk = " + std::string(4000, 'a') + "\n";
    const std::string newText = "[s]\nk = b" + std::string(3999, ' ') + "\n";
    Put(oldText);
    constexpr int kKills = 200;
    constexpr useconds_t kLongestRun = 3000;
    for (int i = 0; i < kKills; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop by itself, so it can't go on to run the parent's
            // checks or further tests; the parent's SIGKILL ends it.
            for (;;) {
                KV_UpdateProfileStr(path_.c_str(), "s", "k", "b");
                KV_UpdateProfileStr(path_.c_str(), "s", "k", std::string(4000, 'a').c_str());
            }
        }
        // Multiplying by 7919 scatters the delays below 3000 microseconds: 0, 1919, 838, 2757 and
        // so on. As 7919 and 3000 share no factor, the 200 rounds get 200 different delays.
        usleep(static_cast<useconds_t>(i * 7919) % kLongestRun);
        kill(child, SIGKILL);
        // Waiting makes sure that the child is gone before the file is read, and releases its
        // process id so that it doesn't linger as a zombie.
        waitpid(child, nullptr, 0);
        const std::string now = Get();
        ASSERT_TRUE(now == oldText || now == newText) << "after kill " << i;
    }
    // The last kill may have left either text. Both lead to the same result here, and this update
    // also has to clear what killed writers left in the folder.
    ASSERT_EQ(KV_UpdateProfileStr(path_.c_str(), "s", "k", "b"), 0);
    EXPECT_EQ(Get(), newText);
    EXPECT_EQ(Entries(), std::vector<std::string>{"p.ini"});
}

// The next writer removes only the temporary names of writers that have
// ended; other files beside the profile are not its to touch.
TEST_F(ProfileWrite, StaleTemporaryNamesAreRemovedByTheNextWriter) {
    pid_t ended = fork();
    ASSERT_GE(ended, 0);
    // _exit skips exit handlers and the flushing of buffered output inherited from the parent,
    // which would otherwise be printed twice. After waitpid the id belongs to a process that has
    // ended.
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string stale = "p.ini.tmp-" + std::to_string(ended);
    // The parent of the test process serves as a writer that is still running, so the name with
    // its id has to survive.
    const std::string running = "p.ini.tmp-" + std::to_string(getppid());
    // These names come close but don't fit: another suffix, no digits, a letter after the digits,
    // and the temporary name of a different profile.
    const char* const others[] = {"p.ini.backup", "p.ini.tmp-", "p.ini.tmp-12x", "q.ini.tmp-1"};
    Put("[s]\nk = 1\n");
    for (const std::string& name : {stale, running}) std::ofstream(dir_ + "/" + name) << "x";
    for (const char* name : others) std::ofstream(dir_ + "/" + name) << "x";
    ASSERT_EQ(KV_UpdateProfileStr(path_.c_str(), "s", "k", "2"), 0);
    std::vector<std::string> expected = {"p.ini", running};
    expected.insert(expected.end(), std::begin(others), std::end(others));
    std::vector<std::string> found = Entries();
    // Directory entries come in no fixed order, so both lists are sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

TEST_F(ProfileWrite, UpdateFailures) {
    EXPECT_EQ(KV_UpdateProfileStr((dir_ + "/missing.ini").c_str(), "s", "k", "v"),
              KV_PROFILE_ERR_OPEN);
    EXPECT_EQ(KV_UpdateProfileStr(dir_.c_str(), "s", "k", "v"), KV_PROFILE_ERR_OPEN);
    EXPECT_EQ(KV_UpdateProfileStr(nullptr, "s", "k", "v"), KV_PROFILE_ERR_NO_PATH);
    // p.ini doesn't exist at this point, yet the code is about the null section, so arguments are
    // checked before the file is opened.
    EXPECT_EQ(KV_AddOrUpdateProfileStr(path_.c_str(), nullptr, "k", "v"),
              KV_PROFILE_ERR_NO_SECTION_ARG);
    // None of the failed calls may create a file, not even for the missing profile.
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(ProfileWrite, AddSection) {
    struct Case {
        const char* id;
        const char* section;
        int32_t rc;
        const char* after;
    };
    // Both strings have to outlive the loop, as the rows hold plain pointers into them. They sit
    // on either side of the length limit: the longest name is added and found again after the
    // loop, and one character more is refused.
    const std::string longest(KV_PROFILE_ADD_SECTION_MAX, 'n');
    const std::string tooLong(KV_PROFILE_ADD_SECTION_MAX + 1, 'n');
    // These rows build on one another and must keep their order: the first creates the file, the
    // second appends to it, and the third finds "a" present. A new section is written as a blank
    // line and its header, even at the start of a file. Refused rows repeat the text of the last
    // success.
    const Case cases[] = {
        {"created", "a", 0, "\n[a]\n"},
        {"appended", "b", 0, "\n[a]\n\n[b]\n"},
        {"present", "a", KV_PROFILE_ERR_DUP_SECTION, "\n[a]\n\n[b]\n"},
        {"empty-name", "", KV_PROFILE_ERR_NO_SECTION_ARG, "\n[a]\n\n[b]\n"},
        {"bracket", "a]b", KV_PROFILE_ERR_LIST_SYNTAX, "\n[a]\n\n[b]\n"},
        {"line-feed", "a\nb", KV_PROFILE_ERR_LIST_SYNTAX, "\n[a]\n\n[b]\n"},
        {"too-long", tooLong.c_str(), KV_PROFILE_ERR_LIST_SYNTAX, "\n[a]\n\n[b]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(KV_AddSection(path_.c_str(), c.section), c.rc);
        EXPECT_EQ(Get(), c.after);
    }
    ASSERT_EQ(KV_AddSection(path_.c_str(), longest.c_str()), 0);
    int32_t found = 0;
    EXPECT_EQ(KV_IsAProfileSection(path_.c_str(), longest.c_str(), &found), 0);
    EXPECT_EQ(found, 1);

    const std::string fresh = dir_ + "/fresh.ini";
    EXPECT_EQ(KV_AddSection(nullptr, "a"), KV_PROFILE_ERR_NO_PATH);
    EXPECT_EQ(KV_AddSection("", "a"), KV_PROFILE_ERR_NO_PATH);
    // KV_AddSection creates a missing file, as the next call shows, but not the folders above it.
    EXPECT_EQ(KV_AddSection((dir_ + "/no/such/dir.ini").c_str(), "a"), KV_PROFILE_ERR_OPEN);
    EXPECT_EQ(KV_AddSection(fresh.c_str(), "a"), 0);
    std::remove(fresh.c_str());
}

}  // namespace
