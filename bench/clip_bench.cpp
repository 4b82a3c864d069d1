// A data set of short clips through the real batch, mode by mode, against the bare encoder
// running the same conversion once per file as many at once: bench_clips [clips] [rounds] [modes].
// Each mode runs `rounds` times (3 by default), the batch and the bare commands in turn, and the
// medians are printed.
// The clips are 2 s of 22.05 kHz mono WAV with 0.3 s of silence at each end. Velmora's batch runs
// in the real main window and progress dialog at the default job count; the bare commands are the
// conversions the batch would start for each file (the reversing filter for the end modes), run by
// a pool of as many runners. Processes started are counted by the kernel's process accounting
// (acct(2), which needs root): the records of processes whose parent is this one. Under Xvfb with
// the accessibility bridge on (bench/clips_accessible.sh) the figures include what a screen
// reader's bridge costs.
#include "batch/output_names.h"
#include "bench/described_file.h"
#include "bench/direct_run.h"
#include "encoder/clientpath.h"
#include "preview/preview_queue.h"
#include "rules/conversion_command.h"
#include "rules/ffinfo.h"
#include "rules/field_texts.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/forms.h"
#include "ui/list_preview.h"
#include "ui/p_progress.h"
#include "ui/velmora_application.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <sys/acct.h>
#include <thread>
#include <unistd.h>

namespace
{

using velmora::bench::Figures;

// Counts the processes this program starts (not its threads) while it is alive, from the
// kernel's process accounting, which writes a record for every process that ends.
class ChildCount
{
public:
    explicit ChildCount(std::string file) : file_(std::move(file))
    {
        std::ofstream(file_, std::ios::trunc).flush();
        on_ = ::acct(file_.c_str()) == 0;
    }
    ~ChildCount() { stop(); }
    // The children that ended since the count began; -1 without process accounting.
    long long stop()
    {
        if (!on_)
            return -1;
        ::acct(nullptr);
        on_ = false;
        std::ifstream records(file_, std::ios::binary);
        acct_v3 record{};
        long long count = 0;
        while (records.read(reinterpret_cast<char*>(&record), sizeof record))
            count += record.ac_ppid == static_cast<unsigned>(::getpid());
        return count;
    }

private:
    std::string file_;
    bool on_ = false;
};

struct ModeCase {
    const char* name;
    velmora::Mode mode;
    QRadioButton* velmora::Tmain::*radio;
};

const ModeCase modeCases[] = {
    {"trim-begin", velmora::Mode::trimBegin, &velmora::Tmain::radio_begin},
    {"trim-end", velmora::Mode::trimEnd, &velmora::Tmain::radio_end},
    {"trim-both", velmora::Mode::trimBoth, &velmora::Tmain::radio_beginend},
    {"trim-all", velmora::Mode::trimAll, &velmora::Tmain::radio_all},
    {"pad-begin", velmora::Mode::padBegin, &velmora::Tmain::radio_begin2},
    {"pad-end", velmora::Mode::padEnd, &velmora::Tmain::radio_end2},
    {"pad-both", velmora::Mode::padBoth, &velmora::Tmain::radio_all2},
};

// The commands, `jobs` at a time, as xargs -P would run them.
Figures runPool(const std::vector<std::vector<std::string>>& commands, int jobs)
{
    return velmora::bench::measure([&] {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> runners;
        for (int j = 0; j < jobs; ++j)
            runners.emplace_back([&] {
                for (std::size_t i; (i = next++) < commands.size();)
                    velmora::bench::runDirect(commands[i]);
            });
        for (auto& runner : runners)
            runner.join();
    });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double median(const std::vector<Figures>& figures, double Figures::*field)
{
    std::vector<double> values;
    for (const Figures& f : figures)
        values.push_back(f.*field);
    return median(values);
}

} // namespace

int main(int argc, char* argv[])
{
    velmora::VelmoraApplication app(argc, argv);
    const int clips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<const ModeCase*> modes;
    for (int i = 3; i < argc; ++i)
        for (const ModeCase& m : modeCases)
            if (std::string(argv[i]) == m.name)
                modes.push_back(&m);
    if (modes.empty())
        for (const ModeCase& m : modeCases)
            modes.push_back(&m);

    QTemporaryDir dir;
    const QString in = dir.filePath("in");
    QDir().mkpath(in);
    // One run writes every clip: a 2 s pattern cut into files of 44100 samples each.
    const QString source =
        QStringLiteral("aevalsrc=exprs='if(between(mod(t,2),0.3,1.7),0.5*sin(2*PI*440*t),0)'"
                       ":s=22050:n=2205:d=%1")
            .arg(2 * clips);
    if (QProcess::execute("/usr/bin/ffmpeg",
                          {"-v", "error", "-f", "lavfi", "-i", source, "-f", "segment",
                           "-segment_time", "2", "-c:a", "pcm_s16le", in + "/clip%04d.wav"}) != 0) {
        std::fprintf(stderr, "could not generate the clips\n");
        return 1;
    }
    std::vector<std::string> paths;
    for (const QString& name : QDir(in).entryList({"clip*.wav"}, QDir::Files, QDir::Name))
        paths.push_back((in + '/' + name).toStdString());

    velmora::test::ScriptedDialogs dialogs;
    app.setDialogs(&dialogs);
    velmora::Forms<> forms(dialogs);
    velmora::Tmain& main = forms.main;
    // The "After" column reads every added file, as it does for a person who adds them and then
    // picks the settings; the batches start once it has, and trim all cuts from what it read.
    main.show();
    QElapsedTimer column;
    column.start();
    for (const auto& p : paths)
        main.add_file_b(p);
    const auto allRead = [&] {
        for (const auto& p : paths)
            if (main.preview->queue().result(p) == nullptr)
                return false;
        return true;
    };
    while (!allRead())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double columnSeconds = static_cast<double>(column.elapsed()) / 1000;
    forms.progress.setJobs(0); // the default: as many as the machine has cores
    const int jobs = std::min<int>(QThread::idealThreadCount(), static_cast<int>(paths.size()));

    // The probe's findings for the bare commands, taken once, outside the timing.
    std::vector<velmora::Tffinfo> infos;
    for (const auto& p : paths)
        infos.push_back(velmora::bench::describedFile(p));

    std::printf(
        "%zu clips of 2 s (22.05 kHz mono WAV), %d at once, platform %s, accessibility %s\n",
        paths.size(), jobs, qPrintable(QGuiApplication::platformName()),
        QAccessible::isActive() ? "on" : "off");
    std::printf("the \"After\" column filled in %.2f s, before the batches\n", columnSeconds);
    std::printf("%-10s %10s %10s %7s %14s %16s\n", "mode", "velmora s", "bare s", "ratio",
                "own CPU ms/file", "processes/file");
    for (const ModeCase* m : modes) {
        (main.*(m->radio))->setChecked(true);
        const QString out = dir.filePath(QStringLiteral("out-%1").arg(m->name));
        const QString bare = dir.filePath(QStringLiteral("bare-%1").arg(m->name));
        std::vector<Figures> batches, directs;
        std::vector<double> started;
        for (int round = 0; round < rounds; ++round) {
            QDir(out).removeRecursively();
            QDir(bare).removeRecursively();
            QDir().mkpath(out);
            QDir().mkpath(bare);
            dialogs.messages.clear();
            dialogs.folderAnswers.push_back(out);
            ChildCount children(dir.filePath(QStringLiteral("acct-%1").arg(m->name)).toStdString());
            batches.push_back(velmora::bench::measure([&] { main.BitBtn1Click(); }));
            started.push_back(static_cast<double>(children.stop()));
            // The completion message follows on the first tick of the main window's timer.
            for (int i = 0; i < 100 && dialogs.messages.empty(); ++i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (dialogs.messages.empty() ||
                dialogs.messages.back().text !=
                    QLatin1String("The process completed successfully")) {
                std::fprintf(stderr, "%s: the batch did not complete\n", m->name);
                return 1;
            }

            velmora::FieldTexts settings = main.fieldTexts();
            settings.outputFolder = bare.toStdString();
            std::vector<std::vector<std::string>> commands;
            for (const auto& info : infos)
                commands.push_back(
                    velmora::conversionCommand(info, settingsOf(settings), velmora::clientpath(),
                                               velmora::outputPath(velmora::outputPlaceOf(
                                                   info.filename, {}, settingsOf(settings))))
                        .args);
            directs.push_back(runPool(commands, jobs));
        }
        const double n = static_cast<double>(paths.size());
        const double wall = median(batches, &Figures::wall),
                     bareWall = median(directs, &Figures::wall);
        const double forks = median(started);
        std::printf("%-10s %10.2f %10.2f %7.2f %14.2f ", m->name, wall, bareWall, wall / bareWall,
                    1000.0 * median(batches, &Figures::self) / n);
        if (forks >= 0)
            std::printf("%16.2f\n", forks / n);
        else
            std::printf("%16s\n", "n/a (not root)");
        // CPU time against wall time: how busy the cores were, and what the probe added.
        std::printf("  CPU s: velmora own %.2f + children %.2f in %.2f s; bare %.2f in %.2f s\n",
                    median(batches, &Figures::self), median(batches, &Figures::children), wall,
                    median(directs, &Figures::children), bareWall);
        std::fflush(stdout);
    }
    return 0;
}
