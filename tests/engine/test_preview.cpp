// The preview's raw material: the level trace a decoded file leaves, the decoding run that makes
// it, and the queue that runs those in the background.

#include "analysis/known_levels.h"
#include "analysis/level_trace.h"
#include "batch/conversion_run.h"
#include "batch/file_progress.h"
#include "batch/getfileinfo.h"
#include "encoder/clientpath.h"
#include "encoder/encoder_banner.h"
#include "preview/preview_decode.h"
#include "preview/preview_queue.h"
#include "rules/field_texts.h"
#include "rules/job_settings.h"
#include "tests/support/audio_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>

namespace velmora
{
namespace
{

// A mono signal: noise at `floor` with sine bursts of amplitude 0.5 over `bursts` (frames).
std::vector<float> bursts(std::int64_t frames, int rate, float floor, const std::vector<Span>& loud)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-floor, floor);
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (std::int64_t f = 0; f < frames; ++f)
        samples[static_cast<std::size_t>(f)] = noise(random);
    for (const Span& span : loud)
        for (std::int64_t f = span.begin; f < span.end; ++f)
            samples[static_cast<std::size_t>(f)] =
                0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * f / rate));
    return samples;
}

// The loud runs measured frame by frame, as the trace stands for them: the window's mean of
// |sample| over (f - window, f] forward, [f, f + window) backward, zeros outside.
std::vector<Span> exactSpans(const std::vector<float>& samples, std::int64_t window,
                             double threshold, Direction direction)
{
    const auto n = static_cast<std::int64_t>(samples.size());
    std::vector<double> prefix(samples.size() + 1, 0.0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        prefix[i + 1] = prefix[i] + std::fabs(samples[i]);
    auto sum = [&](std::int64_t from, std::int64_t to) { // [from, to) clipped to the file
        from = std::clamp<std::int64_t>(from, 0, n);
        to = std::clamp<std::int64_t>(to, 0, n);
        return prefix[static_cast<std::size_t>(to)] - prefix[static_cast<std::size_t>(from)];
    };
    std::vector<Span> spans;
    for (std::int64_t f = 0; f < n; ++f) {
        const double level =
            (direction == Direction::forward ? sum(f - window + 1, f + 1) : sum(f, f + window)) /
            static_cast<double>(window);
        if (level <= threshold)
            continue;
        if (!spans.empty() && spans.back().end == f)
            spans.back().end = f + 1;
        else
            spans.push_back({f, f + 1});
    }
    return spans;
}

LevelTrace traceOf(const std::vector<float>& samples, int rate)
{
    LevelTraceBuilder builder(rate, 1, 0);
    // In uneven pieces, as a pipe hands them over.
    std::size_t at = 0, piece = 1;
    while (at < samples.size()) {
        const std::size_t take = std::min(piece, samples.size() - at);
        builder.feed(samples.data() + at, take);
        at += take;
        piece = piece * 3 % 4093 + 1;
    }
    return builder.finish();
}

TEST(LevelTrace, loudRunsMatchTheFrameByFrameLevelWithinAQuarterOfAStep)
{
    constexpr int rate = 44100;
    const std::vector<Span> loud = {{22050, 44100}, {52000, 52400}, {80000, 130000}};
    const auto samples = bursts(150000, rate, 0.004f, loud);
    const LevelTrace trace = traceOf(samples, rate);
    EXPECT_EQ(trace.frames, 150000);
    EXPECT_EQ(trace.window, 882);
    EXPECT_EQ(trace.step, 44);

    for (const double threshold : {0.01, 0.02, 0.1, 0.3})
        for (const Direction direction : {Direction::forward, Direction::backward}) {
            SCOPED_TRACE(testing::Message() << "threshold " << threshold << " direction "
                                            << static_cast<int>(direction));
            const auto exact = exactSpans(samples, trace.window, threshold, direction);
            const auto traced = loudSpans(trace, threshold, direction);
            ASSERT_EQ(traced.size(), exact.size());
            for (std::size_t i = 0; i < exact.size(); ++i) {
                // A millisecond's step, interpolated: a quarter of it (0.25 ms) at most.
                EXPECT_NEAR(traced[i].begin, exact[i].begin, trace.step / 4);
                EXPECT_NEAR(traced[i].end, exact[i].end, trace.step / 4);
            }
        }
    // Below the noise, all of it is loud once the window holds enough; far above the bursts, none.
    const auto all = loudSpans(trace, 1e-5, Direction::forward);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_LT(all[0].begin, 10);
    EXPECT_EQ(all[0].end, 150000);
    EXPECT_TRUE(loudSpans(trace, 0.9, Direction::backward).empty());
}

TEST(LevelTrace, aStepOfOneFrameIsExactAndALongFileDoublesItsStep)
{
    // At 1 kHz a level a frame: the runs are the frame-by-frame ones.
    const std::vector<Span> loud = {{300, 700}, {1500, 1510}};
    const auto samples = bursts(3000, 1000, 0.001f, loud);
    const LevelTrace trace = traceOf(samples, 1000);
    ASSERT_EQ(trace.step, 1);
    for (const double threshold : {0.01, 0.2})
        for (const Direction direction : {Direction::forward, Direction::backward})
            EXPECT_EQ(loudSpans(trace, threshold, direction),
                      exactSpans(samples, trace.window, threshold, direction));

    // Past the bound the step doubles and the entries stay within it.
    const std::int64_t frames = static_cast<std::int64_t>(LevelTrace::maxEntries) + 100000;
    LevelTraceBuilder builder(1000, 1, 0);
    const std::vector<float> quiet(100000, 0.001f);
    for (std::int64_t at = 0; at < frames; at += 100000)
        builder.feed(quiet.data(), quiet.size());
    const LevelTrace longTrace = builder.finish();
    EXPECT_EQ(longTrace.step, 2);
    EXPECT_LE(longTrace.levels.size(), LevelTrace::maxEntries);
    EXPECT_NEAR(longTrace.levelAt(static_cast<double>(frames) / 2), 0.001, 1e-5);
}

TEST(LevelTrace, peaksHoldTheLargestSampleOfTheirBucket)
{
    std::vector<float> samples(204800, 0.0f);
    samples[1000] = -0.25f;  // bucket 10 of 2048 (100 frames each)
    samples[204799] = 0.75f; // the last
    const LevelTrace trace = traceOf(samples, 8000);
    ASSERT_EQ(trace.peaks.size(), static_cast<std::size_t>(LevelTrace::peakBuckets));
    EXPECT_NEAR(levelOf(trace.peaks[10]), 0.25, 0.001);
    EXPECT_NEAR(levelOf(trace.peaks.back()), 0.75, 0.001);
    EXPECT_EQ(trace.peaks[11], 0);
    // A level survives its coding to within 0.01 dB.
    for (const double level : {1e-9, 0.0001, 0.01, 0.5, 1.0, 3.0})
        EXPECT_NEAR(levelOf(levelCode(level)) / level, 1.0, 0.0006);
    EXPECT_EQ(levelCode(0), 0);
}

TEST(PreviewDecode, readsTheWholeFile)
{
    QTemporaryDir dir;
    const std::string wav = dir.filePath("mono.wav").toStdString();
    ASSERT_TRUE(
        test::ffmpeg({"-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "3",
                      "-ac", "1", "-c:a", "pcm_s16le", QString::fromStdString(wav)}));
    const std::string mp3 = dir.filePath("stereo.mp3").toStdString();
    ASSERT_TRUE(test::makeAudio(mp3, "sine=frequency=440:sample_rate=48000", 2));

    const PreviewResult mono = decodePreview(wav, {});
    ASSERT_TRUE(mono.trace) << mono.reason << ": " << mono.detail;
    EXPECT_EQ(mono.trace->frames, 3 * 44100);
    EXPECT_EQ(mono.trace->rate, 44100);
    EXPECT_EQ(mono.trace->channels, 1);

    const PreviewResult stereo = decodePreview(mp3, {});
    ASSERT_TRUE(stereo.trace) << stereo.reason << ": " << stereo.detail;
    EXPECT_EQ(stereo.trace->rate, 48000);
    EXPECT_NEAR(static_cast<double>(stereo.trace->frames) / 48000, 2.0, 0.03);
}

// The preview's decoding keeps the encoder's banner, as a probe by the encoder does, so that the
// probe's helper can describe the first files of a batch; the banner is the one the probe prints.
TEST(PreviewDecode, keepsTheEncodersBannerForTheProbe)
{
    QTemporaryDir dir;
    const std::string wav = dir.filePath("mono.wav").toStdString();
    ASSERT_TRUE(test::makeAudio(wav, "sine=frequency=440:sample_rate=8000", 1));
    // An encoder location of its own, whose banner nothing has kept yet.
    QDir().mkpath(dir.filePath("windows/servicemirk927"));
    ASSERT_TRUE(QFile::link(QStringLiteral(VELMORA_FFMPEG),
                            dir.filePath("windows/servicemirk927/client.exe")));
    const QByteArray windir = qgetenv("WINDIR");
    qputenv("WINDIR", dir.filePath("windows").toLocal8Bit());
    const std::string encoder = clientpath();
    EXPECT_EQ(encoderBanner(encoder), "");
    const PreviewResult preview = decodePreview(wav, {});
    qputenv("WINDIR", windir);
    ASSERT_TRUE(preview.trace) << preview.reason << ": " << preview.detail;

    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QString::fromStdString(encoder), {"-i", QString::fromStdString(wav)});
    ASSERT_TRUE(ffmpeg.waitForFinished());
    const std::string banner = bannerOf(ffmpeg.readAll().toStdString());
    ASSERT_NE(banner, "");
    EXPECT_EQ(encoderBanner(encoder), banner);
}

TEST(PreviewDecode, aFileThatCannotBeReadSaysWhyAndAStopEndsTheRun)
{
    QTemporaryDir dir;
    const std::string text = dir.filePath("notes.mp3").toStdString();
    QFile file(QString::fromStdString(text));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all\n");
    file.close();
    for (const std::string& path : {text, dir.filePath("missing.wav").toStdString()}) {
        const PreviewResult result = decodePreview(path, {});
        EXPECT_FALSE(result.trace);
        EXPECT_EQ(result.reason, "Cannot be read");
        EXPECT_FALSE(result.detail.empty());
        EXPECT_FALSE(result.stopped);
    }

    const std::string longFile = dir.filePath("long.flac").toStdString();
    ASSERT_TRUE(test::makeAudio(longFile, "sine=frequency=440:sample_rate=48000", 600));
    QElapsedTimer clock;
    clock.start();
    const PreviewResult stopped =
        decodePreview(longFile, [&clock] { return clock.elapsed() > 50; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.trace);
}

void waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // processEvents waits for events; this one comes every 50 ms
    wake.start(50);
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(PreviewQueue, worksOutEveryFileKeepsWithinItsBudgetAndStopsWhatIsRemoved)
{
    QTemporaryDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(dir.filePath(QStringLiteral("f%1.wav").arg(i)).toStdString());
        ASSERT_TRUE(test::makeAudio(paths.back(), "sine=frequency=440:sample_rate=8000", 1 + i));
    }
    paths.push_back(dir.filePath("missing.wav").toStdString());

    std::vector<std::string> ready;
    PreviewQueue queue([&ready](const std::string& path) { ready.push_back(path); });
    queue.setJobs(2);
    queue.add(paths);
    queue.add({paths[0]}); // already queued: not twice
    waitUntil([&] { return queue.idle(); });
    EXPECT_EQ(ready.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        const PreviewResult* result = queue.result(paths[i]);
        ASSERT_NE(result, nullptr);
        ASSERT_TRUE(result->trace);
        EXPECT_EQ(result->trace->frames, 8000 * (1 + i));
    }
    ASSERT_NE(queue.result(paths[3]), nullptr);
    EXPECT_FALSE(queue.result(paths[3])->trace);

    // Removed: its result goes, and a file removed while it runs leaves none.
    queue.remove(paths[1]);
    EXPECT_EQ(queue.result(paths[1]), nullptr);
    const std::string longFile = dir.filePath("long.flac").toStdString();
    ASSERT_TRUE(test::makeAudio(longFile, "sine=frequency=440:sample_rate=48000", 600));
    queue.add({longFile});
    EXPECT_EQ(queue.running(), 1);
    queue.remove(longFile);
    waitUntil([&] { return queue.idle(); });
    EXPECT_EQ(queue.result(longFile), nullptr);

    // A budget of one byte keeps only the newest trace.
    queue.setBudget(1);
    queue.add({paths[1]});
    waitUntil([&] { return queue.idle(); });
    EXPECT_NE(queue.result(paths[1]), nullptr);
    EXPECT_EQ(queue.result(paths[0]), nullptr);
    EXPECT_EQ(queue.heldBytes(), queue.result(paths[1])->trace->bytes());
}

TEST(PreviewQueue, pausedItStartsNothingAndGoesOnAfterwards)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.wav").toStdString();
    ASSERT_TRUE(test::makeAudio(path, "sine=frequency=440:sample_rate=8000", 1));
    int ready = 0;
    PreviewQueue queue([&ready](const std::string&) { ++ready; });
    queue.setPaused(true);
    queue.add({path});
    EXPECT_EQ(queue.running(), 0);
    EXPECT_TRUE(queue.pending(path));
    queue.setPaused(false);
    waitUntil([&] { return queue.idle(); });
    EXPECT_EQ(ready, 1);
    EXPECT_NE(queue.result(path), nullptr);
}

} // namespace
} // namespace velmora

namespace velmora
{
namespace
{

struct QuietProgress final : FileProgress, DescriptionSink {
    bool stopRequested() const override { return false; }
    void progress(long double, double, const std::string&) override {}
    void begin() override {}
    void show(const std::string&) override {}
};

// Trims every silence from `path` into `output`, with or without levels read before.
double trimAllSeconds(const std::string& path, const std::string& output,
                      std::shared_ptr<const LevelTrace> levels)
{
    Tffinfo info;
    std::string reason;
    QuietProgress progress;
    if (!getfileinfo(reason, path, info, progress))
        return -1;
    info.filename = path;
    FieldTexts settings; // trim all, every silence removed
    const ConversionRun run = convertInto(reason, info, settingsOf(settings), progress, output,
                                          nullptr, std::move(levels));
    return run.result ? test::decodedSeconds(output) : -1;
}

} // namespace

TEST(KnownLevels, aConversionPlansFromLevelsReadBeforeWhileTheFileIsUnchanged)
{
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    // Two files of 4 s: one with a second's gap between its tones, one a tone throughout.
    ASSERT_TRUE(test::makeAudio(
        path("gaps.wav"),
        "aevalsrc=exprs='(between(t,0.5,1.5)+between(t,2.5,3.5))*0.5*sin(2*PI*440*t)':s=44100", 4));
    ASSERT_TRUE(test::makeAudio(
        path("tone.wav"), "aevalsrc=exprs='between(t,0.5,3.5)*0.5*sin(2*PI*440*t)':s=44100", 4));

    const PreviewResult read = decodePreview(path("gaps.wav"), {});
    ASSERT_TRUE(read.trace);
    ASSERT_TRUE(read.stamp);
    EXPECT_EQ(read.stamp, fileStamp(path("gaps.wav")));
    const KnownLevels known{read.trace, *read.stamp};
    EXPECT_EQ(levelsIfUnchanged(known, path("gaps.wav")), read.trace);
    EXPECT_EQ(levelsIfUnchanged(std::nullopt, path("gaps.wav")), nullptr);

    // The levels given are what the cut follows: the tone's file cut as the gaps' file reads,
    // without a run of its own to read it.
    const double fromGaps = trimAllSeconds(path("gaps.wav"), path("a.wav"), nullptr);
    const double toneAsRead = trimAllSeconds(path("tone.wav"), path("b.wav"), read.trace);
    const double tone = trimAllSeconds(path("tone.wav"), path("c.wav"), nullptr);
    EXPECT_NEAR(fromGaps, 2.0, 0.1);
    EXPECT_NEAR(toneAsRead, fromGaps, 0.01);
    EXPECT_NEAR(tone, 3.0, 0.1);

    // Any change to the file since, even of its times alone, and the levels are read anew.
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
    } changes[] = {
        {"rewritten",
         [&](const std::string& p) {
             std::filesystem::copy_file(path("tone.wav"), p,
                                        std::filesystem::copy_options::overwrite_existing);
         }},
        {"touched", [](const std::string& p) { ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }},
        {"replaced",
         [&](const std::string& p) {
             std::filesystem::copy_file(path("gaps.wav"), p + ".new");
             std::filesystem::rename(p + ".new", p);
         }},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string p = path("changing.wav");
        std::filesystem::copy_file(path("gaps.wav"), p,
                                   std::filesystem::copy_options::overwrite_existing);
        const PreviewResult before = decodePreview(p, {});
        ASSERT_TRUE(before.stamp);
        c.change(p);
        EXPECT_EQ(levelsIfUnchanged(KnownLevels{before.trace, *before.stamp}, p), nullptr);
    }
}

} // namespace velmora
