#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace velmora
{

class Dialogs;

// The general error display's text: a "." is appended when the last character sorts after ".".
QString generalErrorText(const QString& text);

// The application object. An exception that escapes a GUI event must not cross Qt's event loop:
// notify() catches it and shows it through the general error display, and the program goes on.
class VelmoraApplication : public QApplication
{
    Q_OBJECT
public:
    VelmoraApplication(int& argc, char** argv);

    // Where the display's messages go; without one nothing is shown.
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    Dialogs* dialogs() const { return dialogs_; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `text` as the general error display does: the application title as caption, the
    // error icon and an OK button.
    static void showError(const QString& text);

private:
    Dialogs* dialogs_ = nullptr;
};

// Runs a handler and shows any exception it raises through the general error display, so that
// handlers reached through a signal end there too instead of unwinding through Qt.
void runGuarded(const std::function<void()>& handler);

} // namespace velmora
