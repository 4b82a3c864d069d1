#pragma once

#include <QMainWindow>

namespace velmora {

class Dialogs;

// The main window.
class Tmain : public QMainWindow {
    Q_OBJECT
public:
    explicit Tmain(Dialogs& dialogs, QWidget* parent = nullptr);

private:
    Dialogs& dialogs_;
};

} // namespace velmora
