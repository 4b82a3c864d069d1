// Shows the real main window with three files in its list and saves a picture of it, for a
// person to look at: main_window_shot <png> [<folder for the three files>].
#include "tests/support/audio_files.h"
#include "tests/support/picture_windows.h"
#include "ui/p_progress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    velmora::test::PictureWindows windows(argc, argv);
    if (!velmora::test::hasArguments(argc, 1, "main_window_shot <png>"))
        return 2;
    velmora::Forms<>& forms = windows.forms;
    velmora::Tmain& main = forms.main;
    velmora::Tabout& about = forms.about;

    // Real audio, so that the "After" column and the waveform show what they would: tones with
    // silence between them, in three formats.
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* tones;
        double seconds;
    } files[] = {
        {"Interview - part 1.wav", "between(t,0.8,4.5)+between(t,5.6,9.2)+between(t,10,14)", 15},
        {"Morning birds (field recording).mp3", "between(t,0.3,2)+between(t,3.5,6)", 7},
        {"Ständchen.flac", "between(t,1.5,11)+between(t,12.5,19)", 21},
    };
    QDir().mkpath(dir.filePath(QStringLiteral("Music")));
    for (const auto& f : files) {
        const QString path = dir.filePath(QStringLiteral("Music/") + QString::fromUtf8(f.name));
        const QString source =
            QStringLiteral("aevalsrc=exprs='(%1)*0.4*sin(2*PI*330*t)':s=44100:c=stereo")
                .arg(QString::fromLatin1(f.tones));
        if (!velmora::test::makeAudio(QFile::encodeName(path).toStdString(), source, f.seconds)) {
            std::fprintf(stderr, "main_window_shot: ffmpeg could not make %s\n", f.name);
            return 1;
        }
        main.add_file_b(QFile::encodeName(path).toStdString());
    }
    main.show();
    velmora::test::whenPreviewDone(main, [&] {
        main.grab().save(QString::fromLocal8Bit(argv[1]));
        if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("about")) {
            QTimer::singleShot(500, [&] {
                about.grab().save(QString::fromLocal8Bit(argv[1]) + QStringLiteral(".about.png"));
                about.accept();
                windows.app.quit();
            });
            about.exec();
            return;
        }
        windows.app.quit();
    });
    return windows.app.exec();
}
