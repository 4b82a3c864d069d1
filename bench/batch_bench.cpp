// Processes a batch of generated files through the real batch (main window, progress dialog,
// probe and conversion), one file at a time and then as many at once as the machine has cores,
// and the same ffmpeg commands run one after the other directly, and prints wall and CPU figures
// for each, with the most encoders seen running at once: bench_batch [files] [seconds per file].
#include "batch/output_names.h"
#include "bench/described_file.h"
#include "bench/direct_run.h"
#include "encoder/clientpath.h"
#include "rules/conversion_command.h"
#include "rules/ffinfo.h"
#include "rules/field_texts.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/forms.h"
#include "ui/p_progress.h"
#include "ui/velmora_application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace
{

// Whether the process is one of the probe's helpers, which stay idle beside the encoders.
bool probeHelper(long pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "velmora-probe";
}

// The encoders among the children of this process (of every thread) that are running now.
int runningChildren()
{
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
        for (long pid = 0; children >> pid;)
            count += !probeHelper(pid);
    }
    ::closedir(tasks);
    return count;
}

} // namespace

using velmora::bench::Figures;
using velmora::bench::measure;
using velmora::bench::runDirect;

int main(int argc, char* argv[])
{
    velmora::VelmoraApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const double length = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 180.0;

    QTemporaryDir dir;
    const QString in = dir.filePath("in"), viaOut = dir.filePath("out-batch"),
                  directOut = dir.filePath("out-direct");
    for (const QString& d : {in, viaOut, directOut})
        QDir().mkpath(d);
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        const QString path = in + QStringLiteral("/take%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        const QString source =
            QStringLiteral("aevalsrc=exprs='if(lt(mod(t,10),7),0.5*sin(2*PI*%1*t),0)'"
                           ":c=stereo:s=44100:d=%2")
                .arg(220 + 20 * i)
                .arg(length);
        if (QProcess::execute("/usr/bin/ffmpeg",
                              {"-v", "error", "-f", "lavfi", "-i", source, "-y", path}) != 0) {
            std::fprintf(stderr, "could not generate %s\n", qPrintable(path));
            return 1;
        }
        paths.push_back(path.toStdString());
    }

    velmora::test::ScriptedDialogs dialogs;
    app.setDialogs(&dialogs);
    velmora::Forms<> forms(dialogs);
    velmora::Tmain& main = forms.main;
    main.cbk_audioformatconverting->setChecked(true);
    main.cb_audioformat->setCurrentText(QStringLiteral("*.MP3"));
    for (const auto& p : paths)
        main.add_file_b(p);

    // Sampled by a thread of its own while the batch runs; that thread's CPU time is taken off the
    // program's, since it is the benchmark's, not the program's.
    int peak = 0;
    const auto runBatch = [&](int jobs, const QString& out) -> std::optional<Figures> {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        forms.progress.setJobs(jobs);
        dialogs.messages.clear();
        dialogs.folderAnswers.push_back(out);
        std::atomic<bool> sampling{true};
        std::atomic<int> most{0};
        double samplerCpu = 0;
        std::thread sampler([&] {
            while (sampling) {
                most = std::max(most.load(), runningChildren());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            rusage own{};
            getrusage(RUSAGE_THREAD, &own);
            samplerCpu =
                velmora::bench::seconds(own.ru_utime) + velmora::bench::seconds(own.ru_stime);
        });
        Figures figures = measure([&] { main.BitBtn1Click(); });
        sampling = false;
        sampler.join();
        figures.self -= samplerCpu;
        peak = most;
        // The completion message follows on the first tick of the main window's timer.
        for (int i = 0; i < 100 && dialogs.messages.empty(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (dialogs.messages.empty() ||
            dialogs.messages.back().text != QLatin1String("The process completed successfully")) {
            std::fprintf(stderr, "the batch did not complete\n");
            for (const auto& m : dialogs.messages)
                std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
            return std::nullopt;
        }
        return figures;
    };
    const auto oneAtATime = runBatch(1, viaOut);
    const int onePeak = peak;
    const auto atOnce = runBatch(0, viaOut); // as many as the machine has cores
    const int atOncePeak = peak;
    if (!oneAtATime || !atOnce)
        return 1;
    const Figures batch = *oneAtATime;

    // The same commands, one after the other, without the program around them.
    velmora::FieldTexts settings;
    settings.convertFormat = true;
    settings.format = "*.MP3";
    settings.outputFolder = directOut.toStdString();
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> commands;
    for (const auto& p : paths) {
        const velmora::Tffinfo info = velmora::bench::describedFile(p);
        commands.emplace_back(
            velmora::probeCommand(velmora::clientpath(), p).args,
            velmora::conversionCommand(
                info, settingsOf(settings), velmora::clientpath(),
                velmora::outputPath(velmora::outputPlaceOf(p, {}, settingsOf(settings))))
                .args);
    }
    const Figures direct = measure([&] {
        for (const auto& [probe, convert] : commands) {
            runDirect(probe);
            runDirect(convert);
        }
    });

    std::printf("%d files of %.0f s, WAV to MP3, trim everywhere, %d cores\n", files, length,
                QThread::idealThreadCount());
    std::printf("one file at a time: wall %.2f s, own CPU %.3f s, encoder CPU %.2f s, "
                "at most %d encoder(s) at once\n",
                batch.wall, batch.self, batch.children, onePeak);
    std::printf("%d at once (default): wall %.2f s, own CPU %.3f s, encoder CPU %.2f s, "
                "at most %d encoder(s) at once\n",
                QThread::idealThreadCount(), atOnce->wall, atOnce->self, atOnce->children,
                atOncePeak);
    std::printf("commands directly: wall %.2f s, encoder CPU %.2f s\n", direct.wall,
                direct.children);
    std::printf("one at a time against the commands: wall ratio %.3f (target <= 1.05); own CPU "
                "%.2f%% of the encoder's (target <= 2%%)\n",
                batch.wall / direct.wall, 100.0 * batch.self / batch.children);
    std::printf("at once against one at a time: wall ratio %.3f (target <= 0.6 on 2 cores); own "
                "CPU %.2f%% of the encoders' (target <= 1%%)\n",
                atOnce->wall / batch.wall, 100.0 * atOnce->self / atOnce->children);
    return 0;
}
