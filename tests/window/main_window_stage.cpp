// Shows the real main window for screenshots that another program takes: a long path and two
// short ones in its list, the keyboard focus on Process. Prints the screen position of the long
// row's middle ("row X Y") once the window is up, and runs until the window is closed.
// main_window_stage <folder for the files>
#include "tests/support/picture_windows.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    velmora::test::PictureWindows windows(argc, argv);
    if (!velmora::test::hasArguments(argc, 1, "main_window_stage <folder>"))
        return 2;
    velmora::Tmain& main = windows.forms.main;

    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString deep =
        root + QStringLiteral("/Recordings of the spring concert season in the old town hall"
                              "/Second evening - chamber music for strings and piano");
    QDir().mkpath(deep);
    const QString names[] = {
        root + QStringLiteral("/Interview - part 1.wav"),
        deep + QStringLiteral("/Franz Schubert - Piano Trio No. 2 in E-flat major - "
                              "II. Andante con moto (take 3).flac"),
        root + QStringLiteral("/Morning birds.mp3")};
    for (const QString& name : names) {
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            file.resize(1234567);
        file.close();
        main.add_file_b(QFile::encodeName(name).toStdString());
    }
    main.show();
    main.activateWindow();
    main.BitBtn1->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(500, [&] {
        QTreeWidget* list = main.ListView1;
        const QRect cell = list->visualItemRect(list->topLevelItem(1));
        const QPoint at = list->viewport()->mapToGlobal(QPoint(200, cell.center().y()));
        std::printf("row %d %d\n", at.x(), at.y());
        std::fflush(stdout);
    });
    return windows.app.exec();
}
