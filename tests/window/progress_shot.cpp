// Runs a real batch on long generated files and saves a picture of the screen while the progress
// dialog shows the conversion under way, for a person to look at: progress_shot <png> [jobs]. With
// more than one job, four files are converted that many at once.
// Meant to run under Xvfb, so that the picture shows the dialog as a window system draws it.
#include "tests/support/scripted_dialogs.h"
#include "ui/forms.h"
#include "ui/p_progress.h"
#include "ui/velmora_application.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    velmora::VelmoraApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: progress_shot <png> [jobs]\n");
        return 2;
    }
    const int jobs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("Evening concert (live).wav"));
    if (QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                          {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=900",
                           "-ac", "2", "-y", input}) != 0)
        return 1;

    velmora::test::ScriptedDialogs dialogs;
    app.setDialogs(&dialogs);
    velmora::Forms<> forms(dialogs);
    velmora::Tmain& main = forms.main;
    velmora::Tprogress& progress = forms.progress;
    main.add_file_b(QFile::encodeName(input).toStdString());
    main.add_file_b(QFile::encodeName(input).toStdString());
    if (jobs > 1) {
        for (const char* name : {"Morning rehearsal.wav", "Interview, part 2.wav"}) {
            const QString other = dir.filePath(QString::fromLatin1(name));
            QFile::copy(input, other);
            main.add_file_b(QFile::encodeName(other).toStdString());
        }
    }
    progress.setJobs(jobs);
    main.show();
    dialogs.folderAnswers.push_back(dir.path());

    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (saved || progress.Gauge1->value() < 20)
            return;
        saved =
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]));
        progress.Button1->click();
    });
    watch.start(50);
    QTimer::singleShot(200, [&] { main.BitBtn1Click(); });
    QTimer::singleShot(500, [&] {
        QObject::connect(&progress, &QDialog::finished, &app, &QCoreApplication::quit);
    });
    app.exec();
    return saved ? 0 : 1;
}
