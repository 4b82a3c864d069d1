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
#include <unistd.h>

using namespace velmora;

namespace
{

struct Caller {
    const char* name;
    std::function<bool(std::string& code, test::TestHost& host, Tprogress& progress)> call;
    std::string noChannel;
    std::string noStart;
};

const std::vector<Caller> callers{
    {"checkclient",
     [](std::string& code, test::TestHost&, Tprogress&) { return checkclient(code); }, "001",
     "002"},
    {"getfileinfo",
     [](std::string& code, test::TestHost& host, Tprogress&) {
         Tffinfo info;
         return getfileinfo(code, "in.wav", info, host.edit);
     },
     "getfileinfo_1", "getfileinfo_2"},
    {"singleconvert",
     [](std::string& code, test::TestHost& host, Tprogress& progress) {
         host.settings.folder = "/tmp";
         return singleconvert(code, Tffinfo{"in.wav", "00:00:05.00", "", ""}, host, progress);
     },
     "singleconvert_1", "singleconvert_2"},
};

class FailureCodes : public testing::TestWithParam<Caller>
{
protected:
    bool call(std::string& code) { return GetParam().call(code, host, progress); }

    test::TestHost host;
    Tprogress progress;
};

} // namespace

TEST_P(FailureCodes, NoChannelToTheEncoder)
{
    test::FakeEncoder fake("out ffmpeg version\n");
    // One run with descriptors to spare first: the sanitizer build's first look at each type
    // needs a descriptor of its own.
    std::string warmUp;
    call(warmUp);
    // With no descriptor left, creating the channel is the first thing that fails.
    std::string code = "untouched";
    bool result = true;
    test::withNoFreeDescriptor([&] { result = call(code); });
    EXPECT_FALSE(result);
    EXPECT_EQ(code, GetParam().noChannel);
    EXPECT_EQ(fake.starts(), 1) << "only the first run started the encoder";
}

TEST_P(FailureCodes, NoEncoderToStart)
{
    QTemporaryDir empty;
    test::WindirOverride windir(empty.path().toStdString());
    std::string code = "untouched";
    EXPECT_FALSE(call(code));
    EXPECT_EQ(code, GetParam().noStart);
}

INSTANTIATE_TEST_SUITE_P(Callers, FailureCodes, testing::ValuesIn(callers), test::caseName<Caller>);
