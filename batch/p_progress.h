#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmora {

// The modal progress dialog in which a batch runs: the file, the encoder's clock, the batch's
// progress and Cancel.
class Tprogress : public QDialog {
    Q_OBJECT
public:
    explicit Tprogress(QWidget* parent = nullptr);

    QLabel* Label2;   // the file being worked on
    QLabel* Label1;   // status: "Process ......" or the encoder's clock
    QProgressBar* Gauge1;
    QPushButton* Button1;
    QTimer* timer_do; // one tick per showing: the batch
    int fileindex = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
};

} // namespace velmora
