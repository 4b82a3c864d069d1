// Adding a folder with its sub-folders: the walk runs in a worker while a busy dialog with Cancel
// keeps the window alive, then the rows go in by slices so that the window stays responsive.
#include "ui/p_main.h"

#include "inputs/file_list_logic.h"
#include "inputs/folder_tree.h"
#include "rules/product.h"
#include "ui/dialogs.h"

#include <QEventLoop>
#include <QFile>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{

namespace
{

// Rows added between two visits of the event loop.
constexpr std::size_t rowsPerSlice = 500;

} // namespace

void Tmain::addFolderTreeClick()
{
    const std::optional<std::string> root = chooseFolderToScan();
    if (!root)
        return;

    QProgressDialog busy(QStringLiteral("Looking for audio files..."), QStringLiteral("Cancel"), 0,
                         0, this);
    busy.setObjectName(QStringLiteral("folderTreeProgress"));
    busy.setWindowTitle(QString::fromLatin1(product::title));
    busy.setAccessibleName(QStringLiteral("Adding a folder with its sub-folders"));
    busy.setWindowModality(Qt::WindowModal);
    busy.setAutoReset(false);
    busy.setAutoClose(false);
    // Shown at once: the window takes no other command while the list is being filled.
    busy.show();

    // Cancel, Escape (which only hides a progress dialog) or closing the dialog all stop.
    bool stopped = false;
    const auto stop = [&stopped] { stopped = true; };
    connect(&busy, &QProgressDialog::canceled, &busy, stop);
    connect(&busy, &QDialog::rejected, &busy, stop);

    std::atomic<bool> cancel{false};
    TreeScan scan;
    bool walked = false;
    {
        QEventLoop walking;
        connect(&busy, &QProgressDialog::canceled, &walking, &QEventLoop::quit);
        connect(&busy, &QDialog::rejected, &walking, &QEventLoop::quit);
        std::unique_ptr<QThread> worker(
            QThread::create([&] { scan = scanFolderTree(*root, cancel); }));
        connect(worker.get(), &QThread::finished, &walking, [&] {
            walked = true;
            walking.quit();
        });
        worker->start();
        // Ends when the walk does, on Cancel, or when the program's end leaves every loop.
        walking.exec();
        cancel = true;
        worker->wait(); // a cancelled walk stops at its next folder
    }
    if (!walked || stopped || scan.cancelled)
        return;

    busy.setLabelText(QStringLiteral("Adding files..."));
    busy.setRange(0, static_cast<int>(scan.files.size()));
    std::size_t next = 0;
    std::exception_ptr failure;
    std::vector<std::string> unopened;
    QEventLoop loop;
    connect(&busy, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    connect(&busy, &QDialog::rejected, &loop, &QEventLoop::quit);
    QTimer slices;
    slices.setInterval(0);
    connect(&slices, &QTimer::timeout, &loop, [&] {
        ListView1->setUpdatesEnabled(false);
        try {
            for (std::size_t end = std::min(next + rowsPerSlice, scan.files.size()); next < end;
                 ++next) {
                const TreeFile& file = scan.files[next];
                try {
                    add_file_b(file.path, file.subfolder);
                } catch (const FileOpenError& e) {
                    // Its row stays: a file that cannot be opened is that file's failure in the
                    // batch, not the end of the adding.
                    unopened.push_back(e.what());
                }
            }
        } catch (...) {
            failure = std::current_exception();
            next = scan.files.size();
        }
        ListView1->setUpdatesEnabled(true);
        busy.setValue(static_cast<int>(next));
        if (next == scan.files.size())
            loop.quit();
    });
    if (!scan.files.empty()) {
        slices.start();
        loop.exec();
        slices.stop();
    }
    busy.close();

    if (!scan.unreadable.empty() || !unopened.empty()) {
        std::string text =
            scan.unreadable.empty() ? std::string() : unreadableFoldersText(scan.unreadable);
        for (std::size_t i = 0; i < unopened.size() && i < 20; ++i)
            text += (text.empty() ? "" : "\n") + unopened[i];
        if (unopened.size() > 20)
            text += "\n... and " + std::to_string(unopened.size() - 20) + " more";
        dialogs_.message(this, QString::fromLatin1(product::title), QString::fromLocal8Bit(text),
                         MessageIcon::exclamation);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace velmora
