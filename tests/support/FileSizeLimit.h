#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace testsupport {

// Lowers this process's limit on the size of the files it writes, as `ulimit -f` does, until
// destroyed. Only the soft limit moves, so it can always be put back.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
        rlimit lower = Old;
        lower.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
    }
    ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Old); }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit Old{};
};

} // namespace testsupport
