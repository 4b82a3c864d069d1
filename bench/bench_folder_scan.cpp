// Adds a folder of many audio files through the folder button and prints how long it takes.
// Run headless: QT_QPA_PLATFORM=offscreen bench_folder_scan [files]
#include "ui/dialogs.h"
#include "ui/p_main.h"
#include "ui/velmora_application.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace
{

// Answers the folder chooser with one folder; everything else is cancelled.
struct FolderAnswer final : velmora::Dialogs {
    // The folder that every chooseFolder call answers with; main sets it to the temporary
    // directory before the window asks.
    QString folder;
    void message(QWidget*, const QString&, const QString& text, velmora::MessageIcon) override
    {
        // Messages are printed to standard error, so a scan that complains still shows in the
        // run's output.
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    std::optional<QStringList> openFiles(QWidget*, const QString&) override { return {}; }
    std::optional<QString> chooseFolder(QWidget*, const QString&, const QString&) override
    {
        return folder;
    }
    void openUrl(const QUrl&) override {}
    bool messageWithDetails(QWidget* owner, const QString& caption, const QString& text,
                            velmora::MessageIcon icon) override
    {
        message(owner, caption, text, icon);
        return false;
    }
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&,
                                    const QString&) override
    {
        return {};
    }
    void notify(const QString&, const QString&) override {}
};

} // namespace

int main(int argc, char* argv[])
{
    velmora::VelmoraApplication app(argc, argv);
    // With no argument, 10000 files; a non-numeric argument gives 0 from atoi, so no files are
    // written.
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    // Each file holds only the text "audio", under a five-digit zero-padded name, so the timing
    // covers listing and adding rather than decoding.
    for (int i = 0; i < files; ++i)
        std::ofstream(dir.filePath(QStringLiteral("track %1.mp3").arg(i, 5, 10, QLatin1Char('0')))
                          .toStdString())
            << "audio";

    FolderAnswer dialogs;
    dialogs.folder = dir.path();
    app.setDialogs(&dialogs);
    velmora::Tmain main(dialogs);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return 1;

    for (int round = 1; round <= 3; ++round) {
        // Clearing first makes each of the three rounds add the same files to an empty list
        // instead of piling rows on the last round's.
        main.btn_clearClick();
        QElapsedTimer timer;
        timer.start();
        main.btn_openfolderClick();
        // `added` times the button's handler alone; `shown` also includes the event processing
        // that follows.
        const qint64 added = timer.elapsed();
        QCoreApplication::processEvents(); // the one redraw after the scan
        const qint64 shown = timer.elapsed();
        std::printf("round %d: %d rows added in %lld ms, shown after %lld ms (%s)\n", round,
                    main.rowCount(), static_cast<long long>(added), static_cast<long long>(shown),
                    qPrintable(main.label_totalfiles->text()));
    }
    return 0;
}
