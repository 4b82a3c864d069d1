#pragma once

#include <QDialog>

namespace velmora {

// The modal progress dialog in which a batch runs.
class Tprogress : public QDialog {
    Q_OBJECT
public:
    explicit Tprogress(QWidget* parent = nullptr);
};

} // namespace velmora
