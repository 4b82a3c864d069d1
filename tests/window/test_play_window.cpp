// Playback through the window, with a sound server of the test's own: what its null sink
// receives is the conversion's output, for a trim mode and a padding mode; "Play cuts" plays and
// marks each join once, in order; a click on the waveform chooses the start, Space plays, Escape
// stops; a field changed while playing goes on from the same sound; Remove, Clear, another
// selection, Process and closing the window stop playback and leave no encoder behind.
#include "analysis/plan_timeline.h"
#include "playback/player.h"
#include "preview/preview_queue.h"
#include "tests/support/audio_files.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/recorded_sound.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/sound_server.h"
#include "ui/list_preview.h"
#include "ui/p_main.h"
#include "ui/p_progress.h"
#include "ui/play_controls.h"
#include "ui/waveform_scale.h"
#include "ui/waveform_strip.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmora
{
namespace
{

using test::Stereo;

bool waitUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

class PlayWindow : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!test::SoundServer::installed())
            return;
        server_ = new test::SoundServer;
        if (!server_->start())
            return;
        inputs_ = new QTemporaryDir;
        // Three notes of one tone, silence around them: four cuts for trim all.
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
        main = std::make_unique<Tmain>(dialogs);
        progress = new Tprogress(main.get());
        main->setForms(progress, nullptr);
        main->show();
        ASSERT_TRUE(controls().available());
        main->add_file_b(input());
        main->ListView1->setCurrentItem(main->ListView1->topLevelItem(0));
        ASSERT_TRUE(waitUntil([&] { return shownPlan().has_value(); }));
    }
    void TearDown() override
    {
        main.reset();
        // No encoder outlives the window.
        EXPECT_EQ(test::encoderProcessCount(), 0);
    }

    PlayControls& controls() { return *main->playControls; }
    const Player& player() { return controls().player(); }
    std::optional<Plan> shownPlan()
    {
        const auto selected = main->preview->selectedForPlayback();
        return selected ? std::optional<Plan>(selected->plan) : std::nullopt;
    }
    // The row of `path`, added when the list lacks it.
    QTreeWidgetItem* rowOf(const std::string& path)
    {
        for (int i = 0; i < main->rowCount(); ++i)
            if (main->rowText(i) == path)
                return main->ListView1->topLevelItem(i);
        main->add_file_b(path);
        return main->ListView1->topLevelItem(main->rowCount() - 1);
    }
    void setMode(QRadioButton* radio) { radio->click(); }

    // Plays until the window's playback ends by itself, recording the sink and the playhead.
    Stereo playToTheEnd(const std::function<void()>& start)
    {
        EXPECT_TRUE(server_->startRecording());
        QTest::qWait(200);
        start();
        EXPECT_TRUE(controls().playing());
        EXPECT_TRUE(controls().playButton()->isChecked());
        EXPECT_EQ(controls().playButton()->accessibleDescription(), "Playing");
        // The playhead moves on over the waveform, and the window's timers keep their time.
        std::int64_t last = -1;
        bool backwards = false;
        int moves = 0;
        qint64 longestGap = 0;
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, gap.restart());
            if (const auto at = main->waveform->playhead(); at && controls().playing()) {
                backwards = backwards || *at < last;
                moves += *at > last ? 1 : 0;
                last = *at;
            }
        });
        tick.start();
        EXPECT_TRUE(waitUntil([&] { return !controls().playing(); }));
        tick.stop();
        RecordProperty("longest_timer_gap_ms", static_cast<int>(longestGap));
        EXPECT_FALSE(backwards);
        EXPECT_GT(moves, 20);
        EXPECT_FALSE(controls().playButton()->isChecked());
        QTest::qWait(300); // the monitor's last fragment
        return server_->stopRecording();
    }

    void expectHeardAsConverted(const FieldTexts& texts, const Stereo& recorded)
    {
        QTemporaryDir out;
        const Stereo expected = test::convertedStereo(input(), texts, out.path().toStdString());
        const test::Match m = test::matchRecording(recorded, expected);
        EXPECT_GT(m.correlation, 0.99)
            << "sound from frame " << m.soundExpected << " expected, from " << m.soundRecorded
            << " of " << m.recordedFrames << " recorded";
        EXPECT_EQ(m.missingAtEnd, 0u);
        EXPECT_LT(m.missingAtStart, std::size_t{48000} / 20); // 50 ms
    }

    // Plays from the start and waits until the sound flows.
    void playAndHear()
    {
        controls().playButton()->click();
        ASSERT_TRUE(controls().playing());
        ASSERT_TRUE(waitUntil([&] { return player().position() > 4800; }));
    }

    static test::SoundServer* server_;
    static QTemporaryDir* inputs_;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<Tmain> main;
    Tprogress* progress = nullptr;
};

test::SoundServer* PlayWindow::server_ = nullptr;
QTemporaryDir* PlayWindow::inputs_ = nullptr;

TEST_F(PlayWindow, ATrimModeStartedWithSpaceIsHeardAsConverted)
{
    setMode(main->radio_all);
    main->ListView1->setFocus();
    const Stereo recorded = playToTheEnd([&] { QTest::keyClick(main->ListView1, Qt::Key_Space); });
    expectHeardAsConverted(main->fieldTexts(), recorded);
}

TEST_F(PlayWindow, APaddingModeIsHeardAsConverted)
{
    setMode(main->radio_all2);
    main->ed_beginsec2Field->setText("0.750");
    main->ed_endsec2Field->setText("0.500");
    const Stereo recorded = playToTheEnd([&] { controls().playButton()->click(); });
    expectHeardAsConverted(main->fieldTexts(), recorded);
}

TEST_F(PlayWindow, PlayCutsPlaysAndMarksEachJoinOnceInOrder)
{
    setMode(main->radio_all);
    ASSERT_EQ(joinsOf(*shownPlan()).size(), 4u); // before, between and after the three notes
    ASSERT_TRUE(server_->startRecording());
    std::vector<int> marked;
    std::vector<QString> told;
    const auto look = [&] {
        const int cut = main->waveform->markedCut();
        if (marked.empty() || marked.back() != cut)
            marked.push_back(cut);
        const QString description = controls().playCutsButton()->accessibleDescription();
        if (told.empty() || told.back() != description)
            told.push_back(description);
    };
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, look);
    controls().playCutsButton()->click();
    look();
    watch.start();
    EXPECT_TRUE(controls().playCutsButton()->isChecked());
    EXPECT_FALSE(controls().playButton()->isChecked());
    EXPECT_TRUE(waitUntil([&] { return !controls().playing(); }));
    watch.stop();
    look();
    server_->stopRecording();
    EXPECT_EQ(marked, (std::vector<int>{0, 1, 2, 3, -1}));
    EXPECT_EQ(told, (std::vector<QString>{"Playing cut 1", "Playing cut 2", "Playing cut 3",
                                          "Playing cut 4", ""}));
    EXPECT_FALSE(controls().playCutsButton()->isChecked());
}

TEST_F(PlayWindow, AClickChoosesTheStartSpacePlaysAndEscapeStops)
{
    setMode(main->radio_end2);
    const Plan plan = *shownPlan();
    WaveformStrip& strip = *main->waveform;
    const int x = strip.width() / 2;
    const auto clicked = strip.frameAt(x);
    ASSERT_TRUE(clicked);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(x, strip.height() / 3));
    EXPECT_EQ(strip.playhead(), clicked);
    ASSERT_TRUE(server_->startRecording());
    strip.setFocus();
    QTest::keyClick(&strip, Qt::Key_Space);
    ASSERT_TRUE(controls().playing());
    const std::int64_t begin = playbackFrameOf(resultFrameOfStrip(plan, *clicked), plan.rate);
    EXPECT_EQ(player().range().begin, begin);
    ASSERT_TRUE(waitUntil([&] { return player().position() > begin + 4800; }));
    // From a button too: Escape stops wherever the focus is.
    QTest::keyClick(controls().playCutsButton(), Qt::Key_Escape);
    EXPECT_FALSE(controls().playing());
    EXPECT_EQ(test::encoderProcessCount(), 0);
    // Stopped, the line goes back to where the next Play starts.
    EXPECT_EQ(strip.playhead(), clicked);
    server_->stopRecording();
}

TEST_F(PlayWindow, AFieldChangedWhilePlayingGoesOnFromTheSameSound)
{
    setMode(main->radio_all2);
    main->ed_beginsec2Field->setText("0.750");
    ASSERT_TRUE(server_->startRecording());
    controls().playButton()->click();
    ASSERT_TRUE(controls().playing());
    // Past the added silence, into the file.
    ASSERT_TRUE(waitUntil([&] { return player().position() > 48000; }));
    const std::int64_t before = player().position();
    QElapsedTimer clock;
    clock.start();
    main->ed_beginsec2Field->setText("2.000");
    ASSERT_TRUE(waitUntil([&] { return player().range().begin != 0; }, 5000));
    const qint64 restartedAfter = clock.elapsed();
    RecordProperty("restart_ms", static_cast<int>(restartedAfter));
    EXPECT_LT(restartedAfter, 1000);
    EXPECT_TRUE(controls().playing());
    // The same sound: 1.25 s more of silence before it in the new result.
    const std::int64_t moved = player().range().begin - std::int64_t{60000};
    EXPECT_GE(moved, before);
    EXPECT_LT(moved, before + 48000);
    server_->stopRecording();
}

TEST_F(PlayWindow, RemoveClearAnotherFileProcessAndClosingStopPlayback)
{
    setMode(main->radio_all2);
    QTemporaryDir out;
    const std::string other = out.filePath("other.wav").toStdString();
    ASSERT_TRUE(test::makeAudio(other, "sine=frequency=440:sample_rate=48000", 1));
    ASSERT_TRUE(server_->startRecording());
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Remove", [&] { main->btn_remove->click(); }},
        {"Clear", [&] { main->btn_clear->click(); }},
        {"another file selected", [&] { main->ListView1->setCurrentItem(rowOf(other)); }},
        {"Process",
         [&] {
             dialogs.folderAnswers.push_back(out.filePath("processed"));
             bool stoppedAtStart = false, seen = false;
             QTimer watch;
             watch.setInterval(5);
             QObject::connect(&watch, &QTimer::timeout, [&] {
                 if (!seen && progress->isVisible()) {
                     seen = true;
                     stoppedAtStart = !controls().playing();
                 }
             });
             watch.start();
             main->BitBtn1->click();
             EXPECT_TRUE(seen);
             EXPECT_TRUE(stoppedAtStart);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rowOf(other);
        main->ListView1->setCurrentItem(rowOf(input()));
        // Only playback's encoder runs from here on: both files are worked out (a row added is
        // handed to the decoding once the event loop turns).
        ASSERT_TRUE(waitUntil([&] {
            PreviewQueue& queue = main->preview->queue();
            return shownPlan() && queue.result(other) != nullptr && queue.idle();
        }));
        playAndHear();
        c.act();
        // A new selection is followed once the event loop turns.
        EXPECT_TRUE(waitUntil([&] { return !controls().playing(); }, 1000));
        EXPECT_FALSE(controls().playButton()->isChecked());
        EXPECT_EQ(test::encoderProcessCount(), 0) << test::childProcessList();
    }
    // Closing the window while it plays.
    main->ListView1->setCurrentItem(rowOf(input()));
    ASSERT_TRUE(waitUntil([&] { return shownPlan().has_value(); }));
    playAndHear();
    main.reset();
    EXPECT_EQ(test::encoderProcessCount(), 0);
    server_->stopRecording();
}

} // namespace
} // namespace velmora
