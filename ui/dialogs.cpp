#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace velmora
{

QString breakableText(const QString& text, int longRun)
{
    constexpr QChar breakPoint(0x200B); // zero width space: a break opportunity, nothing shown
    QString result;
    result.reserve(text.size() + text.size() / 8);
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        const QStringView run = QStringView(text).mid(runStart, end - runStart);
        if (run.size() <= longRun) {
            result += run;
            return;
        }
        qsizetype piece = 0; // characters since the last break point
        for (qsizetype i = 0; i < run.size(); ++i) {
            result += run[i];
            ++piece;
            const bool last = i + 1 == run.size();
            if (!last && (run[i] == QLatin1Char('/') || piece >= longRun)) {
                result += breakPoint;
                piece = 0;
            }
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) {
            flushRun(i);
            result += text[i];
            runStart = i + 1;
        }
    }
    flushRun(text.size());
    return result;
}

void QtDialogs::message(QWidget* owner, const QString& caption, const QString& text,
                        MessageIcon icon)
{
    QMessageBox box(owner);
    // An empty title would make X11 show the application's name; a blank keeps it empty.
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    box.setTextFormat(Qt::PlainText); // paths may look like markup
    box.setText(breakableText(text));
    switch (icon) {
    case MessageIcon::none:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

std::optional<QStringList> QtDialogs::openFiles(QWidget* owner, const QString& filter)
{
    QFileDialog dialog(owner);
    // Qt's own dialog matches the patterns without regard to case, as the program promises;
    // a desktop's native dialog may not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* owner, const QString& title,
                                               const QString& initial)
{
    QFileDialog dialog(owner, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!initial.isEmpty()) {
        // Open on the folder's parent with the folder selected, so that OK confirms it.
        const QFileInfo folder(initial);
        dialog.setDirectory(folder.absolutePath());
        if (!folder.fileName().isEmpty())
            dialog.selectFile(folder.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

void QtDialogs::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace velmora
