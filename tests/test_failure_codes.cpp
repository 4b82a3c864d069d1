// The codes by which the callers of the captured run name its failure points: no channel to the
// encoder (1) and an encoder that cannot be started (2). (Points 3 and 4, a failed look into or
// read from the channel, have no way to happen on demand with a pipe of our own.) The batch shows
// the probe's code in its message, the same whether files go one at a time or several at once,
// where the failure meets a worker thread.
#include "batch/getfileinfo.h"
#include "encoder/checkclient.h"
#include "tests/support/batch_windows.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/test_host.h"
#include "ui/p_progress.h"
#include "ui/probe_edit1.h"
#include "tests/support/singleconvert.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <unistd.h>

using namespace velmora;

namespace
{

// What a caller works with. The batch's windows are made at its first call, which is never one
// without descriptors.
struct Context {
    test::TestHost host;
    Tprogress progress;
    std::optional<test::Windows<>> windows;
};

// Two files through the batch; the code is the message after the first file's path.
bool batch(std::string& code, Context& context, int jobs)
{
    if (!context.windows)
        context.windows.emplace();
    test::Windows<>& w = *context.windows;
    w.main.btn_clearClick();
    w.dialogs.messages.clear();
    w.add(w.path("a.wav"));
    w.add(w.path("b.wav"));
    w.progress.setJobs(jobs);
    w.process(w.dir.path().toStdString());
    if (w.dialogs.messages.size() != 1) {
        code = std::to_string(w.dialogs.messages.size()) + " messages";
        return false;
    }
    const std::string text = w.dialogs.messages.front().text.toStdString();
    const std::string path = w.path("a.wav") + "\n";
    code = text.starts_with(path) ? text.substr(path.size()) : text;
    return text == test::completed.toStdString();
}

struct Caller {
    const char* name;
    std::function<bool(std::string& code, Context& context)> call;
    std::string noChannel;
    std::string noStart;
    int threads = 0; // worker threads the call starts
};

const std::vector<Caller> callers{
    {"checkclient", [](std::string& code, Context&) { return checkclient(code); }, "001", "002"},
    {"getfileinfo",
     [](std::string& code, Context& context) {
         Tffinfo info;
         return getfileinfo(code, "in.wav", info, context.host.edit);
     },
     "getfileinfo_1", "getfileinfo_2"},
    {"singleconvert",
     [](std::string& code, Context& context) {
         context.host.settings.outputFolder = "/tmp";
         return singleconvert(code, Tffinfo{"in.wav", "00:00:05.00", "", ""}, context.host,
                              context.progress);
     },
     "singleconvert_1", "singleconvert_2"},
    {"batchJobs1", [](std::string& code, Context& context) { return batch(code, context, 1); },
     "File load error! getfileinfo_1", "File load error! getfileinfo_2"},
    {"batchJobs2", [](std::string& code, Context& context) { return batch(code, context, 2); },
     "File load error! getfileinfo_1", "File load error! getfileinfo_2", 2},
};

class FailureCodes : public testing::TestWithParam<Caller>
{
protected:
    bool call(std::string& code) { return GetParam().call(code, context); }

    Context context;
};

} // namespace

TEST_P(FailureCodes, NoChannelToTheEncoder)
{
    test::FakeEncoder fake("out ffmpeg version\n");
    // One run with descriptors to spare first (for the batch, also one at a time, which it falls
    // back to): the sanitizer build's first look at each type needs a descriptor of its own.
    std::string warmUp;
    call(warmUp);
    if (GetParam().threads > 0)
        batch(warmUp, context, 1);
    const int started = fake.starts();
    EXPECT_GE(started, 1) << "the first run started the encoder";
    // With no descriptor left, creating the channel is the first thing that fails. The limit
    // stays high; a batch asked for two at once still goes one at a time, since the free
    // descriptors carry no more, and shows the probe's code as one at a time does.
    std::string code = "untouched";
    bool result = true;
    test::withEveryDescriptorTaken([&] { result = call(code); }, GetParam().threads);
    EXPECT_FALSE(result);
    EXPECT_EQ(code, GetParam().noChannel);
    EXPECT_EQ(fake.starts(), started) << "a run without a channel started the encoder";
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

TEST(FailureCodesAtOnce, NoDescriptorEvenForAWorkerThread)
{
    // A worker thread's event loop cannot be made without a descriptor (GLib ends the program:
    // "Creating pipes for GWakeup: Too many open files"), so the batch starts none then.
    test::FakeEncoder fake("out ffmpeg version\n");
    Context context;
    std::string warmUp;
    batch(warmUp, context, 2);
    batch(warmUp, context, 1); // the sanitizer build's first look at the types of that way
    // As one at a time does, the batch shows the probe's failure.
    std::string code = "untouched";
    test::withEveryDescriptorTaken([&] { batch(code, context, 2); });
    EXPECT_EQ(code, "File load error! getfileinfo_1");
}
