#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QFont;
class QUrl;
class QWidget;

namespace velmora
{

enum class MessageIcon { none, error, exclamation };

// The lines in which a message box shows `text` in `font` at `width` pixels. Each line break of
// the text ends a line; a line too long for the width breaks where a line may break (after a
// blank, after a "/"), and a run longer than the width anywhere within it. The lines are pieces
// of the text, a line break kept at the end of its line: joined, they are the text.
QStringList messageLines(const QString& text, const QFont& font, int width);

// Everything the program asks of a person, or hands over to the desktop, goes through this seam,
// so that tests can answer without one. The real implementation shows Qt's standard dialogs.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // A message with an OK button only. An empty caption stays empty. The box shows the text as
    // it is, wrapped to fit the screen, and Ctrl+C copies it.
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
    // A message as message() shows it, with "Details..." beside OK; true when the person chose
    // Details.
    virtual bool messageWithDetails(QWidget* owner, const QString& caption, const QString& text,
                                    MessageIcon icon) = 0;
    // The file to save to, or nothing when cancelled; `suggested` is the name offered.
    virtual std::optional<QString> saveFile(QWidget* owner, const QString& title,
                                            const QString& suggested, const QString& filter) = 0;
    // A notification on the desktop, for a person who is in another window.
    virtual void notify(const QString& summary, const QString& body) = 0;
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
    bool messageWithDetails(QWidget* owner, const QString& caption, const QString& text,
                            MessageIcon icon) override;
    std::optional<QString> saveFile(QWidget* owner, const QString& title, const QString& suggested,
                                    const QString& filter) override;
    void notify(const QString& summary, const QString& body) override;
};

} // namespace velmora
