#include "nimbrel_core/base/fd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "base/source_tree.hpp"

namespace {

using nimbrel_core::base::Fd;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Fd, closes_once_whoever_holds_it_last) {
    int raw = -1;
    {
        Fd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        raw = fd.get();
        Fd moved = std::move(fd);
        EXPECT_FALSE(fd);
        EXPECT_TRUE(is_open(raw)); // the moved-from owner closed nothing
        Fd assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.get(), raw);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));

    // Released, it is the caller's to close.
    Fd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int released = kept.release();
    EXPECT_FALSE(kept);
    EXPECT_TRUE(is_open(released));
    ::close(released);
}

TEST(Fd, an_explicit_close_says_whether_it_worked) {
    Fd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int raw = fd.get();
    EXPECT_TRUE(fd.close());
    EXPECT_FALSE(fd);
    EXPECT_FALSE(is_open(raw));
    EXPECT_TRUE(fd.close()); // holding nothing, nothing fails

    // A descriptor that was never open fails its close.
    Fd stale(1'000'000);
    EXPECT_FALSE(stale.close());
    EXPECT_EQ(errno, EBADF);
}

// One owner for every descriptor: no source closes one by hand (the
// system's `::close`, not a member such as `Sender::close`).
TEST(Fd, is_the_only_code_that_closes_a_descriptor) {
    for (const auto& file : product_sources()) {
        if (file.path == "core/nimbrel_core/base/fd.hpp")
            continue;
        for (auto at = file.text.find("::close("); at != std::string::npos; at = file.text.find("::close(", at + 1)) {
            const char before = at == 0 ? ' ' : file.text[at - 1];
            EXPECT_FALSE(before != '_' && !std::isalnum(static_cast<unsigned char>(before)))
                << file.path << " closes a descriptor by hand";
        }
    }
}

} // namespace
