// The preview's figures, through the real main window (headless): the "After" column for a list of
// three-minute MP3s against ffmpeg decoding the same files to nothing at the same number at once;
// a change of the threshold field until every row shows its new figure; the longest the main
// thread kept a 10 ms timer waiting meanwhile; the memory held.
//   bench_preview [files, 100] [seconds, 180]
#include "analysis/level_trace.h"
#include "analysis/silence_plan.h"
#include "preview/preview_decode.h"
#include "preview/preview_queue.h"
#include "rules/field_texts.h"
#include "rules/job_count.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/list_preview.h"
#include "ui/waveform_strip.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>

namespace
{

using namespace velmora;

const char* ffmpeg = "/usr/bin/ffmpeg";

// Speech-like: a tone for 7 s of every 10, silence between.
bool generate(const QString& path, int seconds)
{
    return QProcess::execute(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                                      QStringLiteral("sine=f=440:r=44100:d=%1,volume='if(lt(mod(t,"
                                                     "10),7),0.5,0)':eval=frame")
                                          .arg(seconds),
                                      "-ac", "2", "-b:a", "128k", path}) == 0;
}

// Runs every command, `jobs` at once; the wall time in seconds.
double runAll(const std::vector<QStringList>& commands, int jobs)
{
    QElapsedTimer clock;
    clock.start();
    std::deque<QStringList> waiting(commands.begin(), commands.end());
    std::vector<std::unique_ptr<QProcess>> running;
    while (!waiting.empty() || !running.empty()) {
        while (!waiting.empty() && static_cast<int>(running.size()) < jobs) {
            auto process = std::make_unique<QProcess>();
            process->start(ffmpeg, waiting.front());
            waiting.pop_front();
            running.push_back(std::move(process));
        }
        running.front()->waitForFinished(-1);
        running.erase(running.begin());
    }
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int seconds = argc > 2 ? std::max(10, std::atoi(argv[2])) : 180;
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("f0.mp3"));
    if (!generate(first, seconds)) {
        std::fprintf(stderr, "cannot generate the files\n");
        return 1;
    }
    std::vector<std::string> paths{first.toStdString()};
    for (int i = 1; i < files; ++i) {
        const QString copy = dir.filePath(QStringLiteral("f%1.mp3").arg(i));
        QFile::copy(first, copy);
        paths.push_back(copy.toStdString());
    }
    const int jobs = jobsForBatch(0, files, QThread::idealThreadCount(), freeDescriptors());
    std::printf("%d files of %d s (44.1 kHz stereo MP3), %d at once\n", files, seconds, jobs);

    std::vector<QStringList> bare;
    for (const auto& path : paths)
        bare.push_back(
            {"-v", "error", "-nostdin", "-i", QString::fromStdString(path), "-f", "null", "-"});
    const double bareWall = runAll(bare, jobs);

    // The column's work in the window, with a timer that measures how late the main thread
    // serves it.
    QtDialogs dialogs;
    Forms<> forms(dialogs);
    Tmain& main = forms.main;
    main.setJobs(0);
    long longestWait = 0;
    // processEvents(flags, ms) does not wait for events; the one-argument form does, and this
    // timer (which also measures the lag) wakes it.
    QElapsedTimer tick;
    QTimer lag;
    lag.setInterval(10);
    QObject::connect(&lag, &QTimer::timeout, [&] {
        longestWait = std::max<long>(longestWait, static_cast<long>(tick.restart()) - 10);
    });
    auto settled = [&main] { return main.preview->queue().idle() && main.preview->upToDate(); };
    QElapsedTimer clock;
    clock.start();
    tick.start();
    lag.start();
    for (const auto& path : paths)
        main.add_file_b(path);
    do
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    while (!settled() || main.ListView1->topLevelItem(files - 1)->text(2).isEmpty());
    const double previewWall = clock.elapsed() / 1000.0;
    const long columnWait = longestWait;
    std::printf("decoding to nothing: %.2f s; the column: %.2f s (ratio %.3f, target at most "
                "1.3); main thread's longest wait %ld ms (target at most 50)\n",
                bareWall, previewWall, previewWall / bareWall, columnWait);
    std::printf("held: %.1f MB for %d files (%.0f KB a file)\n",
                main.preview->queue().heldBytes() / 1048576.0, files,
                main.preview->queue().heldBytes() / 1024.0 / files);

    // A change of the threshold: every row planned again from what is held.
    const QString before = main.ListView1->topLevelItem(0)->text(2);
    longestWait = 0;
    clock.restart();
    main.cb3->click();
    main.ed_thresholdField->setText(QStringLiteral("-35"));
    do
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    while (!settled());
    std::printf("a change of the threshold shown for %d files after %.3f s, of which 0.2 s is "
                "the pause after typing (target at most 2 s); longest wait %ld ms\n",
                files, clock.elapsed() / 1000.0, longestWait);
    lag.stop();
    std::printf("first row: %s at -40 dB, %s at -35 dB\n", before.toUtf8().constData(),
                main.ListView1->topLevelItem(0)->text(2).toUtf8().constData());
    FieldTexts settings;
    settings.mode = Mode::trimAll;
    std::size_t texts = 0;
    if (const PreviewResult* one = main.preview->queue().result(paths.front()); one && one->trace)
        if (const auto plan = planFor(*one->trace, settingsOf(settings))) {
            texts = afterText(*plan).size();
            std::printf("one file: %s\n", planDescription(*plan).c_str());
        }

    // A 10-minute file: its first picture (the decoding) and a redraw for a change of a field
    // (the plan and the strip's painting), as the person waits for them.
    const QString tenMinutes = dir.filePath(QStringLiteral("ten.mp3"));
    if (generate(tenMinutes, 600)) {
        clock.restart();
        const PreviewResult ten = decodePreview(tenMinutes.toStdString(), {});
        const double firstPicture = clock.elapsed() / 1000.0;
        if (ten.trace) {
            WaveformStrip strip;
            strip.resize(860, 100);
            double longest = 0;
            for (const char* threshold : {"-40", "-35", "-30", "-45", "-50"}) {
                settings.threshold = threshold;
                QElapsedTimer redraw;
                redraw.start();
                strip.showPlan(ten.trace, planFor(*ten.trace, settingsOf(settings)));
                strip.grab(); // paints it
                longest = std::max(longest, redraw.nsecsElapsed() / 1e6);
            }
            std::printf("a 10-minute MP3: first picture after %.2f s (target at most 1 s); a "
                        "change of a field redrawn in at most %.1f ms (target at most 100 ms)\n",
                        firstPicture, longest);
        }
    }

    // A 10-hour file: what its trace holds, fed from silence at 44.1 kHz stereo.
    LevelTraceBuilder builder(44100, 2, 0);
    const std::vector<float> block(2 * 44100, 0.001f);
    for (int s = 0; s < 10 * 3600; ++s)
        builder.feed(block.data(), 44100);
    const LevelTrace hours = builder.finish();
    std::printf("a 10-hour file holds %.1f MB (a level every %lld frames)\n",
                hours.bytes() / 1048576.0, static_cast<long long>(hours.step));
    return texts > 0 ? 0 : 1;
}
