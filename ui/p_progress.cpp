/*
 * Builds the modal dialog in which a batch runs and keeps the batch's clock. The constructor lays
 * out the labels, the gauge and Cancel, and wires two timers: timer_do, started by the first show
 * the application asks for, runs the batch, and tick_ refreshes the elapsed-and-left line once a
 * second. beginBatchClock and endBatchClock bracket each batch: they reset the audio and the
 * record, time the run, and set or blank the title. Escape goes through reject to the same handler
 * as Cancel, and both buttons' handlers pass through guarded.
 */
#include "ui/p_progress.h"

#include "ui/batch_host.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace velmora
{

Tprogress::Tprogress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Label2(new QLabel(this)), Label1(new QLabel(this)), Gauge1(new QProgressBar(this)),
      label_timeleft(new QLabel(this)), Button1(new QPushButton(QStringLiteral("Cancel"), this)),
      timer_do(new QTimer(this)), tick_(new QTimer(this))
{
    setObjectName(QStringLiteral("progress"));
    // An empty title would make X11 show the application's name; a blank keeps it empty.
    setWindowTitle(QStringLiteral(" "));
    setFixedSize(344, 129);
    setFont(QFont(QStringLiteral("Verdana"), 8));

    // A file name is shown as it is, even when it looks like markup.
    Label2->setTextFormat(Qt::PlainText);
    Label1->setTextFormat(Qt::PlainText);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(10, 6, 326, 16);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 27, 326, 16);

    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(11, 48, 325, 19);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(true);
    Gauge1->setAlignment(Qt::AlignCenter);
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #808080; background: "
                                         "white; color: black; }"
                                         "QProgressBar::chunk { background: #00c000; }"));

    label_timeleft->setObjectName(QStringLiteral("label_timeleft"));
    label_timeleft->setAccessibleName(QStringLiteral("Time elapsed and time left"));
    label_timeleft->setTextFormat(Qt::PlainText);
    label_timeleft->setGeometry(10, 72, 326, 16);

    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(135, 93, 89, 28);
    Button1->setFocus();

    timer_do->setObjectName(QStringLiteral("timer_do"));
    // Two milliseconds only defers the batch until the show has returned; timer_doTimer stops the
    // timer on its first tick.
    timer_do->setInterval(2);
    timer_do->setSingleShot(false);
    connect(timer_do, &QTimer::timeout, this, [this] { guarded([this] { timer_doTimer(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });

    tick_->setObjectName(QStringLiteral("tick"));
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, [this] { updateTimeLeft(); });
    connect(Gauge1, &QProgressBar::valueChanged, this, [this](int percent) {
        // Outside a batch the gauge can be reset without touching the title, which endBatchClock
        // has already blanked.
        if (batchRunning_)
            setWindowTitle(QString::fromStdString(percentTitle(percent, std::string())));
    });

    // Centred once, at construction; with no primary screen the dialog stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void Tprogress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show, one coming from the window system, must not start timer_do again and
    // with it a second batch.
    if (!event->spontaneous())
        FormShow();
}

void Tprogress::FormShow()
{
    timer_do->start();
}

void Tprogress::reject()
{
    // Not QDialog::reject: while a batch runs, Button1Click only stops it and leaves the closing
    // to timer_doTimer.
    Button1Click();
}

void Tprogress::beginBatchClock()
{
    audio_ = BatchAudio{};
    lastBatch_ = BatchRecord{};
    // The row count is taken when the batch starts; with no host it is 0.
    lastBatch_.rows = host_ != nullptr ? host_->rowCount() : 0;
    batchClock_.start();
    tick_->start();
    // The title shows the gauge's current value at once instead of waiting for its first change.
    setWindowTitle(QString::fromStdString(percentTitle(Gauge1->value(), std::string())));
    updateTimeLeft();
}

void Tprogress::endBatchClock()
{
    tick_->stop();
    // Milliseconds to seconds: 90500 ms gives 90.5.
    lastBatch_.seconds = static_cast<double>(batchClock_.elapsed()) / 1000;
    // Read before the dialog goes, which hands the activation back to the main window.
    lastBatch_.activeAtEnd = QApplication::activeWindow() != nullptr;
    updateTimeLeft();
    setWindowTitle(QStringLiteral(" "));
}

void Tprogress::showTimeLeft(const BatchAudio& audio)
{
    audio_ = audio;
    updateTimeLeft();
}

void Tprogress::updateTimeLeft()
{
    // Before any batch has begun the clock is invalid, so a call then leaves the line as it is.
    if (!batchClock_.isValid())
        return;
    const double elapsed = static_cast<double>(batchClock_.elapsed()) / 1000;
    label_timeleft->setText(
        QString::fromStdString(timeLeftLine(elapsed, secondsLeft(elapsed, audio_))));
}

void Tprogress::guarded(const std::function<void()>& handler)
{
    // Without a guard, which attach sets, the handler simply runs.
    if (guard_)
        guard_(handler);
    else
        handler();
}

} // namespace velmora
