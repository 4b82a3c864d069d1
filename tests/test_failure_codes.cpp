// The codes by which the three callers of the captured run name its failure points: no channel to
// the encoder (1) and an encoder that cannot be started (2). (Points 3 and 4, a failed look into or
// read from the channel, have no way to happen on demand with a pipe of our own.)
#include "app/checkclient.h"
#include "batch/getfileinfo.h"
#include "batch/p_progress.h"
#include "batch/singleconvert.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace velmora;

namespace
{

struct Caller {
    const char* name;
    std::function<bool(std::string& code)> call;
    std::string noChannel;
    std::string noStart;
};

// Widgets wait for the application that the test's main creates.
test::TestHost& host()
{
    static test::TestHost instance;
    return instance;
}

Tprogress& progress()
{
    static Tprogress instance;
    return instance;
}

const std::vector<Caller> callers{
    {"checkclient", [](std::string& code) { return checkclient(code); }, "001", "002"},
    {"getfileinfo",
     [](std::string& code) {
         Tffinfo info;
         return getfileinfo(code, "in.wav", info, host().edit);
     },
     "getfileinfo_1", "getfileinfo_2"},
    {"singleconvert",
     [](std::string& code) {
         host().settings.folder = "/tmp";
         return singleconvert(code, Tffinfo{"in.wav", "00:00:05.00", "", ""}, host(), progress());
     },
     "singleconvert_1", "singleconvert_2"},
};

class FailureCodes : public testing::TestWithParam<Caller>
{
};

} // namespace

TEST_P(FailureCodes, NoChannelToTheEncoder)
{
    test::FakeEncoder fake("out ffmpeg version\n");
    // With no descriptor left, creating the channel is the first thing that fails.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    std::string code = "untouched";
    const bool result = GetParam().call(code);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_FALSE(result);
    EXPECT_EQ(code, GetParam().noChannel);
    EXPECT_EQ(fake.starts(), 0);
}

TEST_P(FailureCodes, NoEncoderToStart)
{
    QTemporaryDir empty;
    test::WindirOverride windir(empty.path().toStdString());
    std::string code = "untouched";
    EXPECT_FALSE(GetParam().call(code));
    EXPECT_EQ(code, GetParam().noStart);
}

INSTANTIATE_TEST_SUITE_P(Callers, FailureCodes, testing::ValuesIn(callers), test::caseName<Caller>);
