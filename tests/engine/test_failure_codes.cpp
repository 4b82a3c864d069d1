// The codes by which the callers of the captured run name its failure points: no channel to the
// encoder (1) and an encoder that cannot be started (2). (Points 3 and 4, a failed look into or
// read from the channel, have no way to happen on demand with a pipe of our own.) The batch shows
// the probe's code in its message, the same whether files go one at a time or several at once,
// where the failure meets a worker thread.
#include "batch/batch_report.h"
#include "batch/getfileinfo.h"
#include "encoder/checkclient.h"
#include "rules/field_texts.h"
#include "tests/support/case_name.h"
#include "tests/support/convert_one.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/recording_report.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

using namespace velmora;

namespace
{

// What a caller works with: a conversion is one encoder run, as a fake encoder's script plays it.
struct Context {
    FieldTexts settings = test::oneRunSettings();
    test::RecordedDescription description;
    test::RecordedProgress progress;
    QTemporaryDir dir;

    std::string path(const std::string& name) const
    {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
};

// Two files through the batch; the code is the failure's text after the first file's path.
bool batch(std::string& code, Context& context, int jobs)
{
    BatchOrder order;
    order.items = {{context.path("a.wav"), {}, {}}, {context.path("b.wav"), {}, {}}};
    FieldTexts settings = context.settings;
    settings.outputFolder = context.dir.path().toStdString();
    order.settings = settingsOf(settings);
    order.jobs = jobs;
    test::RecordingReport report;
    report.run(std::move(order));
    if (report.completed()) {
        code = "completed";
        return true;
    }
    if (report.failures.size() != 1) {
        code = std::to_string(report.failures.size()) + " failures";
        return false;
    }
    const std::string text = report.failureText();
    const std::string path = context.path("a.wav") + "\n";
    code = text.starts_with(path) ? text.substr(path.size()) : text;
    return false;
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
         return getfileinfo(code, "in.wav", info, context.description);
     },
     "getfileinfo_1", "getfileinfo_2"},
    {"convertOne",
     [](std::string& code, Context& context) {
         context.settings.outputFolder = "/tmp";
         return test::convertOne(code, Tffinfo{"in.wav", "00:00:05.00", "", ""}, context.settings,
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
