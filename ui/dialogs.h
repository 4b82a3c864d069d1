#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QUrl;
class QWidget;

namespace velmora
{

enum class MessageIcon { none, error, exclamation };

// The text as a message box shows it: a run of more than `longRun` characters without a blank,
// such as a long path, gets invisible break points after each "/" and, where a piece is still
// longer, after every `longRun` characters, so that the box can wrap it instead of cutting it.
// Shorter runs are left as they are.
QString breakableText(const QString& text, int longRun = 40);

// Everything the program asks of a person, or hands over to the desktop, goes through this seam,
// so that tests can answer without one. The real implementation shows Qt's standard dialogs.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // A message with an OK button only. An empty caption stays empty.
    virtual void message(QWidget* owner, const QString& caption, const QString& text,
                         MessageIcon icon) = 0;
    // The chosen files in the dialog's order, or nothing when cancelled. `filter` is a Qt name
    // filter ("Audio Files (*.WAV *.MP3)"); it matches names whatever their case.
    virtual std::optional<QStringList> openFiles(QWidget* owner, const QString& filter) = 0;
    // The chosen folder, or nothing when cancelled. `initial` is empty or an existing folder,
    // which the chooser shows selected.
    virtual std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                                const QString& initial) = 0;
    // Hands an address (a web page, a local file, a mailto:) to the desktop. Failures are not
    // reported.
    virtual void openUrl(const QUrl& url) = 0;
};

class QtDialogs final : public Dialogs
{
public:
    void message(QWidget* owner, const QString& caption, const QString& text,
                 MessageIcon icon) override;
    std::optional<QStringList> openFiles(QWidget* owner, const QString& filter) override;
    std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                        const QString& initial) override;
    void openUrl(const QUrl& url) override;
};

} // namespace velmora
