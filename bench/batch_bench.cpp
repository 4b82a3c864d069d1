// Processes a batch of generated files through the real batch (main window, progress dialog,
// probe and conversion) and the same ffmpeg commands run one after the other directly, and prints
// wall and CPU figures for both: bench_batch [files] [seconds per file].
#include "batch/conversion_command.h"
#include "batch/ffinfo.h"
#include "batch/getfileinfo.h"
#include "batch/p_progress.h"
#include "bench/direct_run.h"
#include "encoder/clientpath.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/forms.h"
#include "ui/velmora_application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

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
    dialogs.folderAnswers.push_back(viaOut);

    const Figures batch = measure([&] { main.BitBtn1Click(); });
    // The completion message follows on the first tick of the main window's timer.
    for (int i = 0; i < 100 && dialogs.messages.empty(); ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (dialogs.messages.empty() ||
        dialogs.messages.back().text != QLatin1String("The process completed successfully")) {
        std::fprintf(stderr, "the batch did not complete\n");
        for (const auto& m : dialogs.messages)
            std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return 1;
    }

    // The same commands, one after the other, without the program around them.
    velmora::JobValues settings;
    settings.converting = true;
    settings.format = "*.MP3";
    settings.folder = directOut.toStdString();
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> commands;
    for (const auto& p : paths) {
        velmora::Tffinfo info;
        QLineEdit edit;
        std::string reason;
        velmora::getfileinfo(reason, p, info, edit);
        info.filename = p;
        commands.emplace_back(velmora::probeCommand(velmora::clientpath(), p).args,
                              velmora::conversionCommand(info, settings, velmora::clientpath(),
                                                         velmora::outputPath(info, settings))
                                  .args);
    }
    const Figures direct = measure([&] {
        for (const auto& [probe, convert] : commands) {
            runDirect(probe);
            runDirect(convert);
        }
    });

    std::printf("%d files of %.0f s, WAV to MP3, trim everywhere\n", files, length);
    std::printf("through the batch: wall %.2f s, own CPU %.3f s, encoder CPU %.2f s\n", batch.wall,
                batch.self, batch.children);
    std::printf("commands directly: wall %.2f s, encoder CPU %.2f s\n", direct.wall,
                direct.children);
    std::printf(
        "wall ratio %.3f (target <= 1.05); own CPU %.2f%% of the encoder's (target <= 2%%)\n",
        batch.wall / direct.wall, 100.0 * batch.self / batch.children);
    return 0;
}
