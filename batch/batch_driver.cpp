// The batch: every file of the list probed and converted in order inside the progress dialog.
#include "batch/batch_host.h"
#include "batch/dialog_progress.h"
#include "batch/ffinfo.h"
#include "batch/file_work.h"
#include "batch/job_count.h"
#include "batch/output_files.h"
#include "batch/p_progress.h"
#include "batch/parallel_batch.h"
#include "encoder/probe_helper.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>

namespace velmora
{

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
    batchRunning_ = true;
    beginBatchClock();
    bool completed = false;
    QElapsedTimer wall;
    wall.start();
    // The probe's helpers stay for the batch's files only.
    struct CloseHelpers {
        ~CloseHelpers() { ProbeHelperPool::instance().closeIdle(); }
    } closeHelpers;
    try {
        const int rows = host_->rowCount();
        std::vector<std::string> paths;
        for (int row = 0; row < rows; ++row)
            paths.push_back(host_->rowText(row));
        account_ = BatchAccount{};
        account_.outputFolder = host_->outputfolder();
        for (const std::string& path : paths) {
            FileOutcome outcome;
            outcome.input = path;
            account_.files.push_back(std::move(outcome));
        }
        // Known before the first file: no output may replace a later input before its turn.
        BatchFiles files(paths);
        const int jobs = jobsForBatch(jobs_, rows, QThread::idealThreadCount(), freeDescriptors());
        completed = jobs > 1 ? runAtOnce(paths, files, jobs) : runInOrder(paths, files);
    } catch (...) {
        endBatchClock();
        batchRunning_ = false;
        done(QDialog::Rejected);
        throw;
    }
    endBatchClock();
    batchRunning_ = false;
    account_.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    lastBatch_.placed = account_.count(FileOutcome::State::converted);
    lastBatch_.failures = account_.count(FileOutcome::State::failed);
    if (completed && account_.count(FileOutcome::State::failed) > 0) {
        // Gone on past failed files: one message for all of them instead of the completion's.
        if (failureMessage_)
            failureMessage_(QString::fromLocal8Bit(failuresSummary(account_)));
    } else if (completed) {
        host_->enableEndTimer();
    }
    done(QDialog::Rejected);
}

bool Tprogress::runInOrder(const std::vector<std::string>& paths, BatchFiles& files)
{
    PacedDialogProgress report(*host_, *this);
    // Whatever way the batch ends, the dialog and edit1 show its last state.
    struct Flush {
        PacedDialogProgress& report;
        ~Flush() { report.flush(); }
    } flush{report};
    for (std::size_t row = 0; row < paths.size(); ++row) {
        if (host_->stopflag())
            return false;
        const std::string& path = paths[row];
        report.startFile(path);
        *ffinfo_ = Tffinfo{};

        FileWork work(path, *ffinfo_, host_->rowSubfolder(static_cast<int>(row)));
        work.probe(report, report);
        if (work.state() == FileWork::State::probed)
            fileindex = static_cast<int>(row);
        work.convert(*host_, report);
        work.place(*host_, files);
        FileOutcome& outcome = account_.files[row];
        work.describe(outcome, *host_, files);
        if (work.state() == FileWork::State::placed)
            continue;
        // A file that Cancel stopped is not reported.
        if (work.state() != FileWork::State::failed)
            return false;
        if (host_->goOnWhenAFileFails())
            continue;
        report.flush();
        showFailure(path, outcome.message, outcome.detail);
        return false;
    }
    return !host_->stopflag();
}

bool Tprogress::runAtOnce(const std::vector<std::string>& paths, BatchFiles& files, int jobs)
{
    ParallelBatch batch(*this, *host_, *ffinfo_, paths, files, jobs, account_);
    parallel_ = &batch;
    struct Detach {
        ParallelBatch*& parallel;
        ~Detach() { parallel = nullptr; }
    } detach{parallel_};
    const BatchEnd end =
        batch.run([this](const std::string& path, const std::string& text,
                         const std::string& detail) { showFailure(path, text, detail); });
    return end == BatchEnd::completed && !host_->stopflag();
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
    if (parallel_ != nullptr)
        parallel_->stop();
}

void Tprogress::Button1Click()
{
    stopBatch();
    // While the batch runs, the dialog stays until the batch has returned; it closes itself then.
    if (!batchRunning_)
        done(QDialog::Rejected);
}

} // namespace velmora
