#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace velmora {

void QtDialogs::message(QWidget* owner, const QString& caption, const QString& text,
                        MessageIcon icon)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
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
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* owner, const QString& title,
                                               const QString& initial)
{
    QFileDialog dialog(owner, title, initial);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace velmora
