// Shows the real main window with three files in its list and saves a picture of it, for a
// person to look at: main_window_shot <png> [<folder for the three files>].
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

    QTemporaryDir dir;
    const struct {
        const char* name;
        qint64 size;
    } files[] = {{"Interview - part 1.wav", 5300000},
                 {"Morning birds (field recording).mp3", 812345},
                 {"Ständchen.flac", 23456789}};
    for (const auto& f : files) {
        QDir().mkpath(dir.filePath(QStringLiteral("Music")));
        const QString path = dir.filePath(QStringLiteral("Music/") + QString::fromUtf8(f.name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(f.size);
        file.close();
        main.add_file_b(QFile::encodeName(path).toStdString());
    }
    main.show();
    QTimer::singleShot(800, [&] {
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
