#pragma once

#include "batch/batch_account.h"
#include "rules/time_left.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmora
{

class BatchHost;
class BatchRun;
struct Tffinfo;

// The modal progress dialog in which a batch runs: the file, the encoder's clock, the batch's
// progress, the time elapsed with an estimate of the time left, and Cancel. While a batch runs,
// its title shows the gauge's percentage, for the task bar.
class Tprogress : public QDialog
{
    Q_OBJECT
public:
    explicit Tprogress(QWidget* parent = nullptr);

    QLabel* Label2; // the file being worked on
    QLabel* Label1; // status: "Process ......" or the encoder's clock
    QProgressBar* Gauge1;
    QLabel* label_timeleft; // "Elapsed 0:01:23 · about 0:04:10 left"
    QPushButton* Button1;
    QTimer* timer_do; // one tick per showing: the batch
    int fileindex = 0;

    // Shows a failure of the batch to the person, owned by this dialog, error icon, no caption.
    using FailureMessage = std::function<void(const QString& text)>;
    // Runs a handler of this dialog so that an error it raises reaches the general error display.
    using Guard = std::function<void(const std::function<void()>& handler)>;
    // The main window's side of the batch; set once, before the dialog is first shown.
    void attach(BatchHost& host, Tffinfo& ffinfo, FailureMessage failureMessage, Guard guard);

    // The most files converted at once; 0 or less: as many as the machine has cores. A batch
    // never runs more than its list's length. One at a time unless set.
    void setJobs(int jobs) { jobs_ = jobs; }
    int jobs() const { return jobs_; }

    // What became of each file of the last batch.
    const BatchAccount& account() const { return account_; }

    void timer_doTimer(); // the batch
    void Button1Click();  // Cancel
    // Stops a running batch as Cancel does, every encoder at once, without closing the dialog.
    void stopBatch();

    // The batch's audio as its driver last saw it; the time line shows it beside the time
    // elapsed since the batch began.
    void showTimeLeft(const BatchAudio& audio);

    const BatchRecord& lastBatch() const { return lastBatch_; }

    // Shows the failure of the file at `path` with the failure's text and the encoder's own reason.
    void showFailure(const std::string& path, const std::string& text, const std::string& detail);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // Escape: the same as Cancel

private:
    void FormShow();
    void guarded(const std::function<void()>& handler);
    void beginBatchClock();
    void endBatchClock();
    void updateTimeLeft();

    BatchHost* host_ = nullptr;
    Tffinfo* ffinfo_ = nullptr;
    FailureMessage failureMessage_;
    Guard guard_;
    bool batchRunning_ = false;
    int jobs_ = 1;
    BatchRun* run_ = nullptr; // while a batch runs
    BatchAccount account_;
    QElapsedTimer batchClock_;
    QTimer* tick_;     // the elapsed time moves on even while the encoder says nothing
    BatchAudio audio_; // as last reported
    BatchRecord lastBatch_;
};

} // namespace velmora
