// The tool maps a large input for the parse. Another program may cut the
// file short meanwhile; the pages it lost must then read as zeros, and the
// mapping must say the file was cut, instead of the process ending on
// SIGBUS. Once the mapping is gone, SIGBUS is as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "tools/vcal/cli.h"

namespace {

TEST(MappedFile, PagesOfACutFileReadAsZerosAndTheCutIsTold) {
    char path[] = "/tmp/vcal-mappedXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text(1 << 16, 'x');
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    struct sigaction before {};
    sigaction(SIGBUS, nullptr, &before);
    {
        const vcalcli::MappedFile mapped(fd, text.size());
        ASSERT_NE(mapped.Data(), nullptr);
        EXPECT_EQ(mapped.Data()[text.size() - 1], 'x');
        EXPECT_FALSE(mapped.Cut());
        // A second mapping while one is held is refused, not mixed up.
        EXPECT_EQ(vcalcli::MappedFile(fd, text.size()).Data(), nullptr);

        ASSERT_EQ(ftruncate(fd, 4096), 0);
        EXPECT_EQ(mapped.Data()[0], 'x');  // still in the file
        const volatile char* late = mapped.Data() + text.size() - 1;
        EXPECT_EQ(*late, '\0');
        EXPECT_TRUE(mapped.Cut());
    }
    struct sigaction after {};
    sigaction(SIGBUS, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    {
        const vcalcli::MappedFile again(fd, 4096);
        ASSERT_NE(again.Data(), nullptr);
        EXPECT_FALSE(again.Cut());
    }
    EXPECT_EQ(vcalcli::MappedFile(fd, 0).Data(), nullptr);
    close(fd);
    unlink(path);
}

}  // namespace
