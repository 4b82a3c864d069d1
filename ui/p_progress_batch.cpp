// The progress dialog's batch: the main window's list and settings handed to the batch, which the
// dialog shows as it runs.
#include "batch/batch_run.h"
#include "rules/ffinfo.h"
#include "ui/batch_host.h"
#include "ui/dialog_progress.h"
#include "ui/p_progress.h"

#include <QTimer>

namespace velmora
{

namespace
{

// The batch the main window asks for now: its rows, its settings and its options.
BatchOrder orderOf(const BatchHost& host, int jobs, const JobSettings& settings)
{
    BatchOrder order;
    for (int row = 0; row < host.rowCount(); ++row)
        order.items.push_back({host.rowText(row), host.rowSubfolder(row), host.rowLevels(row)});
    order.settings = settings;
    order.jobs = jobs;
    order.goOn = host.goOnWhenAFileFails();
    return order;
}

} // namespace

void Tprogress::attach(BatchHost& host, Tffinfo& ffinfo, FailureMessage failureMessage, Guard guard)
{
    host_ = &host;
    ffinfo_ = &ffinfo;
    failureMessage_ = std::move(failureMessage);
    guard_ = std::move(guard);
}

void Tprogress::timer_doTimer()
{
    // One tick per showing: the encoder runs pump events and must not start a second batch.
    timer_do->stop();
    if (host_ == nullptr || ffinfo_ == nullptr) {
        done(QDialog::Rejected);
        return;
    }
    const SettingsReading settings = readSettings(host_->fieldTexts());
    if (!settings.settings) {
        if (failureMessage_)
            failureMessage_(QString::fromStdString(settings.refusal));
        done(QDialog::Rejected);
        return;
    }
    batchRunning_ = true;
    beginBatchClock();
    BatchEnd end = BatchEnd::stopped;
    try {
        DialogReport report(*host_, *this);
        BatchRun batch(orderOf(*host_, jobs_, *settings.settings), report);
        // Cancel reaches the batch while it runs; the account stays with the dialog after it,
        // and the last file's facts with the window.
        struct Attach {
            BatchRun*& running;
            BatchRun& batch;
            BatchAccount& account;
            Tffinfo& last;
            ~Attach()
            {
                running = nullptr;
                account = batch.account();
                last = batch.lastFile();
            }
        } attach{run_, batch, account_, *ffinfo_};
        run_ = &batch;
        end = batch.run();
    } catch (...) {
        endBatchClock();
        batchRunning_ = false;
        done(QDialog::Rejected);
        throw;
    }
    endBatchClock();
    batchRunning_ = false;
    lastBatch_.placed = account_.count(FileOutcome::State::converted);
    lastBatch_.failures = account_.count(FileOutcome::State::failed);
    const bool completed = end == BatchEnd::completed && !host_->stopflag();
    if (completed && lastBatch_.failures > 0) {
        // Gone on past failed files: one message for all of them instead of the completion's.
        if (failureMessage_)
            failureMessage_(QString::fromLocal8Bit(failuresSummary(account_)));
    } else if (completed) {
        host_->enableEndTimer();
    }
    done(QDialog::Rejected);
}

void Tprogress::showFailure(const std::string& path, const std::string& text,
                            const std::string& detail)
{
    // The carriage return between path and reason is a line break in a Qt message box. The
    // encoder's own reason, when it gave one, follows on a line of its own.
    if (failureMessage_)
        failureMessage_(
            QString::fromLocal8Bit(path) + QLatin1Char('\n') + QString::fromLocal8Bit(text) +
            (detail.empty() ? QString() : QLatin1Char('\n') + QString::fromLocal8Bit(detail)));
}

void Tprogress::stopBatch()
{
    if (host_ != nullptr)
        host_->setStopflag(true);
    if (run_ != nullptr)
        run_->stop();
}

void Tprogress::Button1Click()
{
    stopBatch();
    // While the batch runs, the dialog stays until the batch has returned; it closes itself then.
    if (!batchRunning_)
        done(QDialog::Rejected);
}

} // namespace velmora
