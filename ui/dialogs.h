#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace velmora {

enum class MessageIcon { none, error, exclamation };

// Everything the program asks of a person goes through this seam, so that tests can answer
// without one. The real implementation shows Qt's standard dialogs.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message with an OK button only. An empty caption stays empty.
    virtual void message(QWidget* owner, const QString& caption, const QString& text,
                         MessageIcon icon) = 0;
    // The chosen files in the dialog's order, or nothing when cancelled.
    virtual std::optional<QStringList> openFiles(QWidget* owner, const QString& filter) = 0;
    // The chosen folder, or nothing when cancelled. `initial` is empty or an existing folder.
    virtual std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                                const QString& initial) = 0;
};

class QtDialogs final : public Dialogs {
public:
    void message(QWidget* owner, const QString& caption, const QString& text,
                 MessageIcon icon) override;
    std::optional<QStringList> openFiles(QWidget* owner, const QString& filter) override;
    std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                        const QString& initial) override;
};

} // namespace velmora
