// Playback through the real encoder: the samples that the playback command writes into its pipe
// are those of the conversion's own output, for a trim and a padding mode, from the start and from
// a position of the result on.
#include "analysis/plan_timeline.h"
#include "analysis/silence_plan.h"
#include "batch/getfileinfo.h"
#include "playback/playback_run.h"
#include "playback/playback_source.h"
#include "preview/preview_decode.h"
#include "rules/field_texts.h"
#include "tests/support/audio_files.h"
#include "tests/support/convert_one.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/recording_report.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace velmora
{
namespace
{

// Interleaved stereo float samples.
using Stereo = std::vector<float>;

// A file's audio as float stereo at its own rate, read by the encoder.
Stereo decodedStereo(const std::string& path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(VELMORA_FFMPEG),
                  {"-v", "error", "-nostdin", "-i", QString::fromStdString(path), "-ac", "2",
                   "-c:a", "pcm_f32le", "-f", "f32le", "-"});
    Stereo samples;
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return samples;
    const QByteArray bytes = process.readAllStandardOutput();
    samples.resize(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Everything a playback run writes, read as the player does, from a non-blocking pipe; the run
// is given a minute at most.
Stereo played(PlaybackRun& run)
{
    std::vector<char> bytes;
    std::vector<char> buffer(1 << 16);
    for (int waited = 0; waited < 600;) {
        pollfd fd{run.descriptor(), POLLIN, 0};
        if (::poll(&fd, 1, 100) == 0) {
            ++waited;
            continue;
        }
        const ssize_t n = ::read(run.descriptor(), buffer.data(), buffer.size());
        if (n > 0)
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    Stereo samples(bytes.size() / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The largest difference between two runs of stereo frames, and their correlation.
struct Likeness {
    float largest = 0;
    double correlation = 0;
};
Likeness likeness(const Stereo& a, const Stereo& b)
{
    Likeness l;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        l.largest = std::max(l.largest, std::fabs(a[i] - b[i]));
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    l.correlation = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    return l;
}

class PlaybackE2e : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        inputs_ = new QTemporaryDir;
        // 48 kHz stereo (the playback rate, so that neither side resamples): three notes with
        // digital silence around them.
        const QString tones = QStringLiteral("(between(t,0.5,1.5)+between(t,2.3,3.1)+"
                                             "between(t,4,5.2))*0.4*sin(2*PI*440*t)");
        ASSERT_TRUE(
            test::ffmpeg({"-y", "-f", "lavfi", "-i",
                          QStringLiteral("aevalsrc=exprs='%1':s=48000:c=stereo:d=6").arg(tones),
                          "-c:a", "pcm_s16le", QString::fromStdString(input())}));
    }
    static void TearDownTestSuite()
    {
        delete inputs_;
        inputs_ = nullptr;
    }
    static std::string input() { return inputs_->filePath("notes.wav").toStdString(); }

    void TearDown() override { EXPECT_EQ(test::encoderProcessCount(), 0); }

    // The conversion's output for the mode, as float stereo.
    Stereo converted(const FieldTexts& texts)
    {
        test::OneFile host;
        host.settings = texts;
        host.settings.outputFolder = out_.path().toStdString();
        Tffinfo info;
        std::string reason;
        if (!getfileinfo(reason, input(), info, host.description)) {
            ADD_FAILURE() << reason;
            return {};
        }
        info.filename = input();
        test::RecordedProgress progress;
        if (!test::convertOne(reason, info, host.settings, progress)) {
            ADD_FAILURE() << reason;
            return {};
        }
        const std::string output = out_.filePath("notes.wav").toStdString();
        Stereo samples = decodedStereo(output);
        ::unlink(output.c_str());
        return samples;
    }

    // The plan the waveform shows for the mode, from the preview's own decoding.
    std::optional<Plan> planned(const JobSettings& settings)
    {
        if (!preview_.trace)
            preview_ = decodePreview(input(), {});
        if (!preview_.trace) {
            ADD_FAILURE() << preview_.reason << ": " << preview_.detail;
            return std::nullopt;
        }
        return planFor(*preview_.trace, settings);
    }

    Stereo play(const FieldTexts& texts, const PlaybackRange& range)
    {
        const JobSettings settings = settingsOf(texts);
        const auto plan = planned(settings);
        if (!plan)
            return {};
        PlaybackRun run;
        if (!run.start(input(), playbackSourceFor(settings, *plan, 2), range)) {
            ADD_FAILURE() << "no playback run";
            return {};
        }
        Stereo samples = played(run);
        run.stop();
        return samples;
    }

    QTemporaryDir out_;
    PreviewResult preview_;
    static QTemporaryDir* inputs_;
};

QTemporaryDir* PlaybackE2e::inputs_ = nullptr;

// What the conversion writes is what is played, within the 16 bits that the output holds.
constexpr float tolerance = 1.0f / 4096;

void expectSameSound(const Stereo& playedSamples, const Stereo& output, std::size_t fromFrame)
{
    ASSERT_GT(output.size(), fromFrame * 2);
    const Stereo tail(output.begin() + static_cast<std::ptrdiff_t>(fromFrame * 2), output.end());
    EXPECT_EQ(playedSamples.size(), tail.size());
    const Likeness l = likeness(playedSamples, tail);
    EXPECT_LT(l.largest, tolerance);
    EXPECT_GT(l.correlation, 0.9999);
}

TEST_F(PlaybackE2e, TrimAllPlaysTheConvertedCuts)
{
    FieldTexts texts;
    texts.mode = Mode::trimAll;
    const Stereo output = converted(texts);
    // 3 s of notes, and at each of their six edges the few milliseconds that the level's window
    // counts as sound.
    const double seconds = static_cast<double>(output.size()) / 2 / 48000;
    EXPECT_GE(seconds, 3.0);
    EXPECT_LT(seconds, 3.1);
    SCOPED_TRACE("from the start");
    expectSameSound(play(texts, {}), output, 0);
    SCOPED_TRACE("from the second note's join");
    const auto plan = planned(settingsOf(texts));
    ASSERT_TRUE(plan);
    const std::vector<std::int64_t> joins = joinsOf(*plan);
    ASSERT_EQ(joins.size(), 4u); // before, between and after the notes
    const auto from = static_cast<std::size_t>(playbackFrameOf(joins[1], plan->rate));
    expectSameSound(play(texts, {static_cast<std::int64_t>(from), -1}), output, from);
}

TEST_F(PlaybackE2e, PaddingPlaysTheConvertedSilenceAndFile)
{
    FieldTexts texts;
    texts.mode = Mode::padBoth;
    texts.padBothBegin = "0.750";
    texts.padBothEnd = "0.500";
    const Stereo output = converted(texts);
    EXPECT_EQ(output.size(), std::size_t{2} * 48000 * 725 / 100);
    expectSameSound(play(texts, {}), output, 0);
    // From the file's first note, as a click on the waveform would start it, to a second later.
    const auto plan = planned(settingsOf(texts));
    ASSERT_TRUE(plan);
    const std::int64_t note = resultFrameOf(*plan, 24000);
    EXPECT_EQ(note, 36000 + 24000);
    const Stereo second = play(texts, {note, note + 48000});
    ASSERT_EQ(second.size(), std::size_t{2} * 48000);
    const Stereo wanted(output.begin() + note * 2, output.begin() + (note + 48000) * 2);
    const Likeness l = likeness(second, wanted);
    EXPECT_LT(l.largest, tolerance);
    EXPECT_GT(l.correlation, 0.9999);
}

TEST_F(PlaybackE2e, TrimBeginPlaysFromAPositionOfTheResult)
{
    FieldTexts texts;
    texts.mode = Mode::trimBegin;
    const Stereo output = converted(texts);
    EXPECT_NEAR(static_cast<double>(output.size()) / 2 / 48000, 5.5, 0.05);
    expectSameSound(play(texts, {}), output, 0);
    expectSameSound(play(texts, {100000, -1}), output, 100000);
}

TEST_F(PlaybackE2e, AStoppedRunLeavesNoEncoderAndAnUnreadableFileGivesNoSound)
{
    FieldTexts texts;
    texts.mode = Mode::padEnd;
    const JobSettings settings = settingsOf(texts);
    const auto plan = planned(settings);
    ASSERT_TRUE(plan);
    PlaybackRun run;
    ASSERT_TRUE(run.start(input(), playbackSourceFor(settings, *plan, 2), {}));
    EXPECT_GE(run.descriptor(), 0);
    run.stop();
    EXPECT_EQ(run.descriptor(), -1);
    EXPECT_EQ(test::encoderProcessCount(), 0);

    const std::string notAudio = out_.filePath("notes.mp3").toStdString();
    ASSERT_EQ(::close(::open(notAudio.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_TRUE(run.start(notAudio, playbackSourceFor(settings, *plan, 2), {}));
    EXPECT_TRUE(played(run).empty());
}

} // namespace
} // namespace velmora
