// The After column and the waveform strip in the real main window: files decoded by the real
// encoder in the background, the column and the strip following the settings without decoding
// again, and the decoding stopped by Remove, Clear, quitting and a batch.

#include "analysis/noise_floor.h"
#include "analysis/silence_plan.h"
#include "preview/preview_queue.h"
#include "tests/support/audio_files.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/list_preview.h"
#include "ui/p_main.h"
#include "ui/p_progress.h"
#include "ui/waveform_scale.h"
#include "ui/waveform_strip.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

using namespace velmora;
using velmora::test::ScriptedDialogs;

namespace
{

// Every wait is bounded; a wait that runs out fails the test that waited.
constexpr int waitLimitMs =
    90000; // a bound against hangs: the decoding runs niced, and a busy machine starves it

bool waitUntil(const std::function<bool()>& done, int limitMs = waitLimitMs)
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

// "m:ss.cc (-x.xx s)" read back: the length after and the signed change, in seconds.
struct AfterFigures {
    double after = 0;
    double change = 0;
};
std::optional<AfterFigures> readAfterText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d+):(\d\d)\.(\d\d) \(([+-]?)(\d+)\.(\d\d) s\)$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    AfterFigures figures;
    figures.after =
        m.captured(1).toInt() * 60 + m.captured(2).toInt() + m.captured(3).toInt() / 100.0;
    figures.change = m.captured(5).toInt() + m.captured(6).toInt() / 100.0;
    if (m.captured(4) == QLatin1String("-"))
        figures.change = -figures.change;
    else if (m.captured(4).isEmpty() && figures.change != 0)
        return std::nullopt; // a change is always signed
    return figures;
}

// Short files whose silences lie at known places, and a long one that takes a while to decode.
struct Inputs {
    QTemporaryDir dir;
    std::string gaps;  // 4 s: a tone at 0.5-1.5 s and 2.5-3.5 s, digital silence around
    std::string noisy; // 3 s: a tone for 1.5 s, then noise at about -32 dB
    std::string tail;  // MP3, 3 s: a tone for 2 s, then silence
    std::string notes; // a text file named .mp3
    std::string long_; // 10 minutes of a tone

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    bool make()
    {
        gaps = path("gaps.wav");
        noisy = path("noisy.wav");
        tail = path("tail.mp3");
        notes = path("notes.mp3");
        long_ = path("long.flac");
        const auto eval = [](const std::string& out, const char* expr, double seconds, int ch) {
            return test::ffmpeg({"-y", "-f", "lavfi", "-i",
                                 QStringLiteral("aevalsrc=exprs='%1':s=44100:c=%2:d=%3")
                                     .arg(QLatin1String(expr), ch == 1 ? "mono" : "stereo")
                                     .arg(seconds),
                                 QString::fromStdString(out)});
        };
        QFile text(QString::fromStdString(notes));
        if (!text.open(QIODevice::WriteOnly) || text.write("not audio at all\n") < 0)
            return false;
        text.close();
        return eval(gaps, "(between(t,0.5,1.5)+between(t,2.5,3.5))*0.5*sin(2*PI*440*t)", 4, 1) &&
               eval(noisy, "if(lt(t,1.5),0.5*sin(2*PI*440*t),0.05*(2*random(0)-1))", 3, 1) &&
               eval(tail, "lt(t,2)*0.5*sin(2*PI*440*t)", 3, 2) &&
               test::makeAudio(long_, "sine=frequency=440:sample_rate=48000", 600);
    }
};

class ListPreviewWindow : public ::testing::Test
{
protected:
    static std::unique_ptr<Inputs> inputs_;

    ScriptedDialogs dialogs;
    std::unique_ptr<Tmain> main = std::make_unique<Tmain>(dialogs);
    Tprogress* progress = new Tprogress(main.get());

    static void SetUpTestSuite()
    {
        inputs_ = std::make_unique<Inputs>();
        if (!inputs_->make())
            inputs_.reset();
    }
    static void TearDownTestSuite() { inputs_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(inputs_) << "the test audio could not be made";
        ASSERT_EQ(test::childProcessCount(), 0);
        main->setForms(progress, nullptr);
    }

    void TearDown() override
    {
        main.reset();
        // No encoder outlives the window.
        EXPECT_EQ(test::childProcessCount(), 0);
    }

    const Inputs& in() const { return *inputs_; }
    PreviewQueue& queue() { return main->preview->queue(); }
    QTreeWidgetItem* row(int i) const { return main->ListView1->topLevelItem(i); }
    QString cell(int i) const { return row(i)->text(ListPreview::column); }
    QString description() const { return main->waveform->accessibleDescription(); }

    void add(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
            main->add_file_b(path);
    }

    bool everyRowWorkedOut()
    {
        for (int i = 0; i < main->rowCount(); ++i)
            if (queue().result(main->rowText(i)) == nullptr)
                return false;
        return true;
    }
    // Until every row shows its figure for the settings of now; `mostRunning` takes the most
    // decodes seen running meanwhile.
    bool settle(int* mostRunning = nullptr)
    {
        return waitUntil([&] {
            if (mostRunning != nullptr)
                *mostRunning = std::max(*mostRunning, queue().running());
            return queue().idle() && main->preview->upToDate() && everyRowWorkedOut();
        });
    }

    std::optional<Plan> planOf(const std::string& path)
    {
        const PreviewResult* result = queue().result(path);
        if (result == nullptr || !result->trace)
            return std::nullopt;
        return planFor(*result->trace, settingsOf(main->fieldTexts()));
    }
    // What the column should show for a file under the window's current settings.
    QString expectedCell(const std::string& path)
    {
        const PreviewResult* result = queue().result(path);
        if (result == nullptr)
            return QStringLiteral("<not worked out>");
        if (!result->trace)
            return QString::fromStdString(result->reason);
        const std::optional<Plan> plan = planOf(path);
        return plan ? QString::fromStdString(afterText(*plan)) : QStringLiteral("-");
    }
    QString expectedDescription(const std::string& path)
    {
        const std::optional<Plan> plan = planOf(path);
        return plan ? QString::fromStdString(planDescription(*plan)) : QStringLiteral("<no plan>");
    }
    // The strip's: the plan's words and, for a trim, the file's floor and the threshold.
    QString expectedStripDescription(const std::string& path)
    {
        return waveformDescription(traceOf(path), planOf(path));
    }
    const LevelTrace* traceOf(const std::string& path)
    {
        const PreviewResult* result = queue().result(path);
        return result != nullptr ? result->trace.get() : nullptr;
    }

    void select(int i) { main->ListView1->setCurrentItem(row(i)); }
};

std::unique_ptr<Inputs> ListPreviewWindow::inputs_;

// Lengths after, within what the filters' windows and the MP3's frames make of them.
constexpr double lengthTolerance = 0.1;

TEST_F(ListPreviewWindow, eachRowShowsItsLengthAfterAndAnUnreadableFileSaysWhy)
{
    add({in().gaps, in().notes, in().tail, in().noisy});
    ASSERT_TRUE(settle());

    // Trim everywhere at -40 dB: the digital silence goes.
    const struct {
        int row;
        double before, after;
    } cases[] = {{0, 4.0, 2.0}, {2, 3.0, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(main->rowText(c.row));
        EXPECT_EQ(cell(c.row), expectedCell(main->rowText(c.row)));
        EXPECT_EQ(row(c.row)->toolTip(ListPreview::column),
                  expectedDescription(main->rowText(c.row)));
        const std::optional<AfterFigures> figures = readAfterText(cell(c.row));
        ASSERT_TRUE(figures) << cell(c.row).toStdString();
        EXPECT_NEAR(figures->after, c.after, lengthTolerance);
        EXPECT_NEAR(figures->after - figures->change, c.before, lengthTolerance);
    }

    // The noise lies above the threshold everywhere: the column says why nothing goes.
    EXPECT_EQ(cell(3), expectedCell(in().noisy));
    EXPECT_TRUE(cell(3).startsWith(QStringLiteral("nothing to cut: floor -")))
        << cell(3).toStdString();

    const PreviewResult* notes = queue().result(in().notes);
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->trace);
    EXPECT_EQ(cell(1), "Cannot be read");
    EXPECT_FALSE(notes->detail.empty());
    EXPECT_EQ(row(1)->toolTip(ListPreview::column), QString::fromLocal8Bit(notes->detail));
}

TEST_F(ListPreviewWindow, theColumnFollowsTheSettingsWithoutDecodingAgain)
{
    Tmain& w = *main;
    add({in().gaps, in().noisy, in().tail});
    ASSERT_TRUE(settle());
    const std::vector<std::string> paths = {in().gaps, in().noisy, in().tail};
    std::vector<const LevelTrace*> traces;
    for (const std::string& path : paths)
        traces.push_back(traceOf(path));

    const auto setField = [](QLineEdit* field, const char* text) {
        field->setText(QString::fromLatin1(text));
    };
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    // In order, each step on top of the one before; the lengths after of gaps, noisy, tail.
    const struct {
        const char* name;
        std::function<void()> change;
        double gaps, noisy, tail;
    } steps[] = {
        {"trim the beginning", [&] { w.radio_begin->click(); }, 3.5, 3.0, 3.0},
        {"trim the end", [&] { w.radio_end->click(); }, 3.5, 3.0, 2.0},
        {"trim both ends", [&] { w.radio_beginend->click(); }, 3.0, 3.0, 2.0},
        {"both ends at -20 dB, where the noise is silence",
         [&] {
             w.cb3->click();
             setField(w.ed_thresholdField, "-20");
         },
         3.0, 1.5, 2.0},
        {"everywhere with a minimum of sound of its own",
         [&] {
             w.radio_all->click();
             w.cb1->click();
             setField(w.ed_2optionField, "0.5");
         },
         unknown, unknown, unknown},
        {"2.5 s added at the beginning",
         [&] {
             w.radio_begin2->click();
             setField(w.ed_beginsecField, "2.5");
         },
         6.5, 5.5, 5.5},
        {"1 s and 0.5 s added at both ends",
         [&] {
             w.radio_all2->click();
             setField(w.ed_beginsec2Field, "1");
             setField(w.ed_endsec2Field, "0.5");
         },
         5.5, 4.5, 4.5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Nothing is decoded for a change of the settings.
        EXPECT_TRUE(queue().idle());
        int mostRunning = 0;
        ASSERT_TRUE(settle(&mostRunning));
        EXPECT_EQ(mostRunning, 0);
        const double expected[] = {step.gaps, step.noisy, step.tail};
        const bool padding = w.mode() == Mode::padBegin || w.mode() == Mode::padBoth;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(paths[i]);
            EXPECT_EQ(traceOf(paths[i]), traces[i]) << "the same trace, not decoded again";
            EXPECT_EQ(cell(i), expectedCell(paths[i]));
            const std::optional<AfterFigures> figures = readAfterText(cell(i));
            ASSERT_TRUE(figures) << cell(i).toStdString();
            if (!std::isnan(expected[i])) {
                EXPECT_NEAR(figures->after, expected[i], lengthTolerance);
            }
            if (padding) {
                EXPECT_TRUE(cell(i).contains(QLatin1String("(+"))) << cell(i).toStdString();
            } else {
                EXPECT_LE(figures->change, 0);
            }
        }
    }
}

TEST_F(ListPreviewWindow, theStripShowsTheSelectedFileAndFollowsAChangeAtOnce)
{
    Tmain& w = *main;
    add({in().gaps, in().noisy, in().notes});
    ASSERT_TRUE(settle());

    // It follows the selection once the event loop turns.
    for (const int i : {0, 1}) {
        select(i);
        EXPECT_TRUE(waitUntil([&] {
            return description() == expectedStripDescription(w.rowText(i));
        })) << description().toStdString();
    }

    // A changed mode or field shows in the strip at once, while the column waits for its pause.
    const QString everywhere = description();
    w.radio_end->click();
    EXPECT_EQ(description(), expectedStripDescription(in().noisy));
    EXPECT_NE(description(), everywhere);
    ASSERT_TRUE(settle());
    const QString columnBefore = cell(1);
    w.cb3->click();
    w.ed_thresholdField->setText(QStringLiteral("-20"));
    EXPECT_EQ(description(), expectedStripDescription(in().noisy));
    EXPECT_TRUE(description().startsWith(QLatin1String("removes 1.5")))
        << description().toStdString();
    EXPECT_FALSE(main->preview->upToDate());
    EXPECT_EQ(cell(1), columnBefore);
    ASSERT_TRUE(settle());
    EXPECT_EQ(cell(1), expectedCell(in().noisy));
    EXPECT_NE(cell(1), columnBefore);

    // A mode that adds silence, at once too.
    w.radio_end2->click();
    EXPECT_EQ(description(), expectedStripDescription(in().noisy));
    EXPECT_TRUE(description().startsWith(QLatin1String("adds 1.00 s at the end")))
        << description().toStdString();

    // A file that cannot be read says why; nothing selected, nothing shown.
    select(2);
    const PreviewResult* notes = queue().result(in().notes);
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(waitUntil([&] {
        return description() ==
               QStringLiteral("Cannot be read: ") + QString::fromLocal8Bit(notes->detail);
    })) << description().toStdString();
    w.ListView1->clearSelection();
    EXPECT_TRUE(waitUntil([&] { return description().isEmpty(); })) << description().toStdString();
}

TEST_F(ListPreviewWindow, theAutomaticThresholdShowsTheSelectedFilesLevel)
{
    Tmain& w = *main;
    add({in().gaps, in().noisy});
    ASSERT_TRUE(settle());
    w.cbk_autothreshold->click();
    EXPECT_EQ(w.ed_threshold(), "auto");

    // Each file its own level, from its own floor: digital silence gets the lowest one.
    std::string shown[2];
    for (const int i : {0, 1}) {
        SCOPED_TRACE(w.rowText(i));
        select(i);
        const std::string expected =
            automaticThresholdText(noiseFloorDecibels(*traceOf(w.rowText(i))));
        EXPECT_TRUE(waitUntil([&] {
            return w.ed_thresholdField->text().toStdString() == expected;
        })) << w.ed_thresholdField->text().toStdString();
        shown[i] = expected;
        EXPECT_FALSE(w.ed_thresholdField->isEnabled());
        EXPECT_EQ(w.ed_threshold(), "auto") << "the shown level is no setting";
        EXPECT_TRUE(description().endsWith(
            QString::fromStdString(", threshold " + decibelText(std::stod(expected)) + " dB")))
            << description().toStdString();
    }
    EXPECT_NE(shown[0], shown[1]);
    ASSERT_TRUE(settle());
    EXPECT_EQ(cell(0), expectedCell(in().gaps));
    EXPECT_EQ(cell(1), expectedCell(in().noisy));

    // Nothing selected, no level; leaving the choice keeps the last one shown to start from.
    select(1);
    ASSERT_TRUE(waitUntil([&] { return w.ed_thresholdField->text().toStdString() == shown[1]; }));
    w.cbk_autothreshold->click();
    EXPECT_TRUE(w.ed_thresholdField->isEnabled());
    EXPECT_EQ(w.ed_threshold(), shown[1]);
    w.cbk_autothreshold->click();
    w.ListView1->clearSelection();
    EXPECT_TRUE(waitUntil([&] { return w.ed_thresholdField->text().isEmpty(); }));
}

// How the window lets go of a file whose decode runs.
enum class LetGo { remove, clear, quit };

class StoppingTheDecode : public ListPreviewWindow, public ::testing::WithParamInterface<LetGo>
{
};

TEST_P(StoppingTheDecode, endsItsEncoderAtOnce)
{
    // A whole decode of the same file, started first, to tell a stop from a decode that ran on.
    PreviewQueue whole([](const std::string&) {});
    whole.add({in().long_});
    ASSERT_EQ(whole.running(), 1);

    main->setJobs(2);
    add({in().gaps, in().long_});
    ASSERT_TRUE(waitUntil([&] {
        return queue().result(in().gaps) != nullptr && queue().pending(in().long_) &&
               queue().running() == 1 && test::childProcessCount() == 2;
    })) << "the long file's decode did not start";

    switch (GetParam()) {
    case LetGo::remove:
        select(1);
        main->btn_remove->click();
        ASSERT_EQ(main->rowCount(), 1);
        break;
    case LetGo::clear:
        main->btn_clear->click();
        ASSERT_EQ(main->rowCount(), 0);
        break;
    case LetGo::quit:
        // Returns once the window's decodes have ended: the test ending is the proof it does not
        // hang.
        main.reset();
        break;
    }
    if (main) {
        EXPECT_FALSE(queue().pending(in().long_));
        EXPECT_TRUE(waitUntil([&] { return queue().idle(); }));
        EXPECT_EQ(queue().result(in().long_), nullptr);
    }
    // Only the whole decode's encoder is left, still at work.
    EXPECT_TRUE(waitUntil([&] { return test::childProcessCount() == 1; }));
    EXPECT_EQ(whole.result(in().long_), nullptr) << "the stopped decode ran as long as a whole one";
    EXPECT_EQ(whole.running(), 1);

    if (GetParam() == LetGo::remove) {
        // The other row keeps what was worked out for it.
        EXPECT_NE(queue().result(in().gaps), nullptr);
        EXPECT_EQ(cell(0), expectedCell(in().gaps));
    }
    whole.clear();
    EXPECT_TRUE(waitUntil([&] { return whole.idle(); }));
    EXPECT_EQ(test::childProcessCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(ListPreviewWindow, StoppingTheDecode,
                         ::testing::Values(LetGo::remove, LetGo::clear, LetGo::quit),
                         [](const ::testing::TestParamInfo<LetGo>& info) {
                             switch (info.param) {
                             case LetGo::remove:
                                 return "remove";
                             case LetGo::clear:
                                 return "clear";
                             case LetGo::quit:
                                 return "quit";
                             }
                             return "";
                         });

TEST_F(ListPreviewWindow, aBatchPausesTheDecodingWhichGoesOnAfterwards)
{
    add({in().gaps, in().long_});
    ASSERT_TRUE(waitUntil([&] {
        return queue().result(in().gaps) != nullptr && queue().pending(in().long_) &&
               queue().running() == 1;
    }));

    QTemporaryDir out;
    dialogs.folderAnswers.push_back(out.path());
    // Watched while the progress dialog is up, through the batch's own work. The decode that ran
    // is stopped as the dialog opens and its thread ends a moment later; from then on none runs
    // and none starts, and the long file waits. Once the batch is on its way, Cancel.
    int checks = 0, checksStopped = 0, mostRunning = 0, mostAfterStop = 0;
    bool longWaits = true, batchSeen = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!progress->isVisible())
            return;
        ++checks;
        mostRunning = std::max(mostRunning, queue().running());
        if (checksStopped > 0 || queue().running() == 0) {
            ++checksStopped;
            mostAfterStop = std::max(mostAfterStop, queue().running());
        }
        longWaits = longWaits && queue().pending(in().long_);
        batchSeen = batchSeen || !progress->Label2->text().isEmpty();
        if (batchSeen && checksStopped >= 3)
            progress->Button1Click();
    });
    watch.start();
    main->BitBtn1->click();
    watch.stop();
    EXPECT_TRUE(batchSeen);
    EXPECT_GE(checksStopped, 3) << "the paused decode did not end while the batch ran";
    EXPECT_LE(mostRunning, 1);
    EXPECT_EQ(mostAfterStop, 0);
    EXPECT_TRUE(longWaits);

    // Afterwards the long file is worked out and shown.
    ASSERT_TRUE(settle());
    ASSERT_NE(traceOf(in().long_), nullptr);
    EXPECT_EQ(cell(1), expectedCell(in().long_));
    // A tone without a pause: its quietest tenth lies far above the threshold.
    EXPECT_TRUE(cell(1).startsWith(QStringLiteral("nothing to cut: floor -")))
        << cell(1).toStdString();
}

TEST_F(ListPreviewWindow, tenThousandRowsWaitInTheQueueAndClearLetsThemGo)
{
    // Distinct paths of one tiny file.
    QTemporaryDir many;
    const std::string tiny = many.filePath("tiny.wav").toStdString();
    ASSERT_TRUE(test::makeAudio(tiny, "sine=frequency=440:sample_rate=8000", 0.05));
    std::vector<std::string> paths;
    for (int i = 0; i < 10000; ++i) {
        paths.push_back(
            many.filePath(QStringLiteral("t%1.wav").arg(i, 5, 10, QLatin1Char('0'))).toStdString());
        std::filesystem::create_hard_link(tiny, paths.back());
    }

    main->setJobs(2);
    add(paths);
    ASSERT_EQ(main->rowCount(), 10000);
    ASSERT_TRUE(waitUntil([&] { return !queue().idle(); }));
    EXPECT_LE(queue().running(), 2);
    int accounted = 0;
    for (const std::string& path : paths)
        if (queue().pending(path) || queue().result(path) != nullptr)
            ++accounted;
    EXPECT_EQ(accounted, 10000);

    main->btn_clear->click();
    EXPECT_EQ(main->rowCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return queue().idle(); }));
    EXPECT_EQ(queue().result(paths.front()), nullptr);
    EXPECT_EQ(queue().result(paths.back()), nullptr);
    EXPECT_EQ(test::childProcessCount(), 0);
}

} // namespace
