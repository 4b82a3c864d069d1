// The player through a sound server of the test's own: what reaches its null sink, recorded from
// the sink's monitor, is the conversion's output, for a trim mode and a padding mode.
#include "analysis/plan_timeline.h"
#include "analysis/silence_plan.h"
#include "batch/getfileinfo.h"
#include "playback/joins_player.h"
#include "playback/playback_source.h"
#include "playback/player.h"
#include "preview/preview_decode.h"
#include "rules/field_texts.h"
#include "tests/support/audio_files.h"
#include "tests/support/convert_one.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/recorded_sound.h"
#include "tests/support/recording_report.h"
#include "tests/support/sound_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace velmora
{
namespace
{

using test::Match;
using test::matchRecording;
using test::Stereo;

// The server and input file are shared by the whole suite. If the tools are missing,
// SetUpTestSuite leaves both statics null and SetUp skips each test. If the server fails to start,
// inputs_ stays null and SetUp's assertion reports the server's error.
class PlayerThroughServer : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!test::SoundServer::installed())
            return;
        server_ = new test::SoundServer;
        // Returning here before inputs_ is made is what makes SetUp fail with server_->error()
        // instead of running without a server.
        if (!server_->start())
            return;
        inputs_ = new QTemporaryDir;
        // 440 Hz at 0.4 amplitude during 0.5–1.5 s, 2.3–3.1 s and 4–5.2 s, with digital silence
        // elsewhere. The file is six seconds of 48 kHz 16-bit stereo.
        const QString tones = QStringLiteral("(between(t,0.5,1.5)+between(t,2.3,3.1)+"
                                             "between(t,4,5.2))*0.4*sin(2*PI*440*t)");
        test::ffmpeg({"-y", "-f", "lavfi", "-i",
                      QStringLiteral("aevalsrc=exprs='%1':s=48000:c=stereo:d=6").arg(tones), "-c:a",
                      "pcm_s16le", QString::fromStdString(input())});
    }
    static void TearDownTestSuite()
    {
        delete inputs_;
        inputs_ = nullptr;
        delete server_;
        server_ = nullptr;
    }
    static std::string input() { return inputs_->filePath("notes.wav").toStdString(); }

    void SetUp() override
    {
        if (!test::SoundServer::installed())
            GTEST_SKIP() << "pulseaudio, parec and pactl are needed (scripts/deps.sh)";
        ASSERT_TRUE(inputs_ != nullptr) << server_->error();
    }
    // Each test, stopped or played to the end, must leave no encoder process behind.
    void TearDown() override { EXPECT_EQ(test::encoderProcessCount(), 0); }

    Stereo converted(const FieldTexts& texts)
    {
        return test::convertedStereo(input(), texts, out_.path().toStdString());
    }

    // Plays the whole result through the server and returns what its sink received.
    Stereo playedThroughServer(const FieldTexts& texts)
    {
        // The plan is built from the preview's decoding, as the waveform does, so playback follows
        // the same cuts the user sees.
        const PreviewResult preview = decodePreview(input(), {});
        if (!preview.trace) {
            ADD_FAILURE() << preview.reason;
            return {};
        }
        const JobSettings settings = settingsOf(texts);
        const auto plan = planFor(*preview.trace, settings);
        if (!plan) {
            ADD_FAILURE() << "no plan";
            return {};
        }
        Player player;
        bool ended = false, played = false;
        // The end callback reports whether any sound was played. played is checked below so that
        // an end without sound fails.
        player.setEnded([&](bool sound) {
            ended = true;
            played = sound;
        });
        // Recording starts first, with 200 ms to settle, so that the first played samples can be
        // recorded. The match later allows under 50 ms missing at the start.
        EXPECT_TRUE(server_->startRecording());
        QTest::qWait(200);
        EXPECT_TRUE(player.play(input(), playbackSourceFor(settings, *plan, 2), {}));
        EXPECT_TRUE(player.playing());
        // The playhead moves on while it plays, and never past the result's end.
        const std::int64_t total = playbackFrameOf(plan->framesAfter, plan->rate);
        std::int64_t last = 0;
        QElapsedTimer clock;
        clock.start();
        // The loop polls every 100 ms for up to 30 s. The playhead must never go back and never
        // pass the end.
        while (!ended && clock.elapsed() < 30000) {
            QTest::qWait(100);
            const std::int64_t now = player.position();
            EXPECT_GE(now, last);
            EXPECT_LE(now, total);
            last = now;
        }
        EXPECT_TRUE(ended);
        EXPECT_TRUE(played);
        EXPECT_FALSE(player.playing());
        // Everything was heard in about the result's own time.
        const double seconds = static_cast<double>(total) / 48000;
        // Timing window for padBoth: 6 + 0.75 + 0.5 = 7.25 s, so the elapsed time must fall
        // between 6850 ms and 10250 ms.
        EXPECT_GT(clock.elapsed(), seconds * 1000 - 400);
        EXPECT_LT(clock.elapsed(), seconds * 1000 + 3000);
        QTest::qWait(300); // the monitor's last fragment
        // The recording includes whatever the sink got before and after playback; matchRecording
        // aligns it.
        return server_->stopRecording();
    }

    QTemporaryDir out_;
    static test::SoundServer* server_;
    static QTemporaryDir* inputs_;
};

test::SoundServer* PlayerThroughServer::server_ = nullptr;
QTemporaryDir* PlayerThroughServer::inputs_ = nullptr;

TEST_F(PlayerThroughServer, ASoundOutputIsThere)
{
    EXPECT_TRUE(Player::deviceAvailable());
    EXPECT_TRUE(Player::unavailableReason().isEmpty());
}

TEST_F(PlayerThroughServer, TrimAllIsHeardAsConverted)
{
    FieldTexts texts;
    texts.mode = Mode::trimAll;
    const Stereo expected = converted(texts);
    const Stereo recorded = playedThroughServer(texts);
    // The sound must match closely, nothing may be missing at the end, and fewer than 2400 frames
    // may be missing at the start.
    const Match m = matchRecording(recorded, expected);
    EXPECT_GT(m.correlation, 0.99) << "sound from frame " << m.soundExpected << " expected, from "
                                   << m.soundRecorded << " of " << m.recordedFrames << " recorded";
    EXPECT_EQ(m.missingAtEnd, 0u);
    EXPECT_LT(m.missingAtStart, std::size_t{48000} / 20); // 50 ms
}

TEST_F(PlayerThroughServer, PaddingIsHeardAsConverted)
{
    FieldTexts texts;
    texts.mode = Mode::padBoth;
    texts.padBothBegin = "0.750";
    texts.padBothEnd = "0.500";
    const Stereo expected = converted(texts);
    const Stereo recorded = playedThroughServer(texts);
    const Match m = matchRecording(recorded, expected);
    EXPECT_GT(m.correlation, 0.99) << "sound from frame " << m.soundExpected << " expected, from "
                                   << m.soundRecorded << " of " << m.recordedFrames << " recorded";
    EXPECT_EQ(m.missingAtEnd, 0u);
    EXPECT_LT(m.missingAtStart, std::size_t{48000} / 20); // 50 ms
}

TEST_F(PlayerThroughServer, StopEndsTheEncoderAndKeepsThePlace)
{
    FieldTexts texts;
    texts.mode = Mode::padEnd;
    const PreviewResult preview = decodePreview(input(), {});
    ASSERT_TRUE(preview.trace);
    const JobSettings settings = settingsOf(texts);
    const auto plan = planFor(*preview.trace, settings);
    ASSERT_TRUE(plan);
    Player player;
    bool ended = false;
    player.setEnded([&](bool) { ended = true; });
    ASSERT_TRUE(server_->startRecording());
    // Playback starts two seconds into the result (96000 frames at 48 kHz) with an open end.
    // range() reports the range exactly as given.
    ASSERT_TRUE(player.play(input(), playbackSourceFor(settings, *plan, 2), {96000, -1}));
    EXPECT_EQ(player.range(), (PlaybackRange{96000, -1}));
    // The first sound comes within a second, the encoder's start and the server's buffer
    // included.
    QElapsedTimer clock;
    clock.start();
    // The wait lasts until the playhead passes the start, checking every 10 ms for up to 5 s. The
    // time taken is recorded as a test property and must stay under a second.
    while (player.position() <= 96000 && clock.elapsed() < 5000)
        QTest::qWait(10);
    const qint64 heardAfter = clock.elapsed();
    RecordProperty("first_sound_ms", static_cast<int>(heardAfter));
    EXPECT_LT(heardAfter, 1000);
    QTest::qWait(500);
    // Stopping after about half a second of sound must end the encoder at once and set playing()
    // false.
    player.stop();
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(test::encoderProcessCount(), 0);
    // Stopped where it was heard: past its start, well before the end. How far past depends on
    // the test server's null sink, which now and then holds a new stream for a while.
    const std::int64_t at = player.position();
    // The stop position lies between the start and two seconds past it, at 192000.
    EXPECT_GT(at, 96000);
    EXPECT_LT(at, 96000 + 48000 * 2);
    QTest::qWait(200);
    // After a stop the position stays where it was, so a later play can go on from there.
    EXPECT_EQ(player.position(), at);
    EXPECT_FALSE(ended); // a stop is no end
    server_->stopRecording();
}

TEST_F(PlayerThroughServer, PlayCutsPlaysEachJoinOnceInOrder)
{
    FieldTexts texts;
    texts.mode = Mode::trimAll;
    const PreviewResult preview = decodePreview(input(), {});
    ASSERT_TRUE(preview.trace);
    const JobSettings settings = settingsOf(texts);
    const auto plan = planFor(*preview.trace, settings);
    ASSERT_TRUE(plan);
    std::vector<std::int64_t> joins;
    for (const std::int64_t join : joinsOf(*plan))
        joins.push_back(playbackFrameOf(join, plan->rate));
    const auto ranges =
        joinRanges(joins, playbackFrameOf(plan->framesAfter, plan->rate), playbackRate);
    ASSERT_EQ(ranges.size(), 4u); // before, between and after the three notes

    ASSERT_TRUE(server_->startRecording());
    Player player;
    JoinsPlayer joinsPlayer(player);
    std::vector<int> told;
    std::vector<PlaybackRange> played;
    // The callback receives each range's index as it starts and -1 after the last. player.range()
    // is read at each start to check what was actually played.
    ASSERT_TRUE(
        joinsPlayer.play(input(), playbackSourceFor(settings, *plan, 2), ranges, [&](int join) {
            told.push_back(join);
            if (join >= 0)
                played.push_back(player.range());
        }));
    // The first range is current right after play returns.
    EXPECT_EQ(joinsPlayer.current(), 0);
    QElapsedTimer clock;
    clock.start();
    while ((told.empty() || told.back() != -1) && clock.elapsed() < 30000)
        QTest::qWait(50);
    EXPECT_EQ(told, (std::vector<int>{0, 1, 2, 3, -1}));
    ASSERT_EQ(played.size(), ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i)
        EXPECT_EQ(played[i], (PlaybackRange{ranges[i].begin, ranges[i].end})) << "join " << i;
    EXPECT_EQ(joinsPlayer.current(), -1);
    EXPECT_FALSE(player.playing());
    // Each range was heard in its own time, one after the other.
    std::int64_t frames = 0;
    for (const JoinRange& range : ranges)
        frames += range.end - range.begin;
    // The ranges are played one after another in real time, so the elapsed time is at least their
    // summed length less 400 ms.
    EXPECT_GT(clock.elapsed(), frames * 1000 / playbackRate - 400);
    const Stereo recorded = server_->stopRecording();
    // The recording is longer than the ranges' total, since it also holds what the sink got
    // before, between and after them.
    EXPECT_GT(recorded.size() / 2, static_cast<std::size_t>(frames));
}

} // namespace
} // namespace velmora
