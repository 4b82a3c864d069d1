#pragma once

#include <QDialog>

namespace velmora {

// The about box.
class Tabout : public QDialog {
    Q_OBJECT
public:
    explicit Tabout(QWidget* parent = nullptr);
};

} // namespace velmora
