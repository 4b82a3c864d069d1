#include "batch/batch_run.h"

#include "batch/file_job.h"
#include "batch/file_work.h"
#include "batch/output_files.h"
#include "batch/output_names.h"
#include "encoder/probe_helper.h"
#include "rules/job_count.h"
#include "rules/job_settings.h"

#include <QElapsedTimer>
#include <QThread>

#include <stdexcept>
#include <utility>

namespace velmora
{

BatchFiles batchFilesOf(const std::vector<BatchItem>& items, const JobSettings& settings)
{
    std::vector<std::string> inputs;
    for (const BatchItem& item : items)
        inputs.push_back(item.path);
    BatchFiles files(inputs);
    for (const BatchItem& item : items) {
        const std::string folder = outputFolderOf(settings.outputFolder, item.subfolder);
        // The folder and each one above it, up to the output folder.
        for (std::size_t end = folder.size(); end > settings.outputFolder.size();
             end = folder.rfind('/', end - 1))
            files.reserveFolder(folder.substr(0, end));
    }
    return files;
}

BatchRun::BatchRun(BatchOrder order, BatchReport& report)
    : order_(std::move(order)), report_(report), show_(report)
{
}

BatchRun::~BatchRun()
{
    endEverything();
}

BatchEnd BatchRun::run()
{
    QElapsedTimer wall;
    wall.start();
    // The probe's helpers stay for the batch's files only.
    struct CloseHelpers {
        ~CloseHelpers() { ProbeHelperPool::instance().closeIdle(); }
    } closeHelpers;
    const int rows = static_cast<int>(order_.items.size());
    account_ = BatchAccount{};
    account_.outputFolder = order_.settings.outputFolder;
    jobs_.clear();
    for (int row = 0; row < rows; ++row) {
        const BatchItem& item = order_.items[static_cast<std::size_t>(row)];
        FileOutcome outcome;
        outcome.input = item.path;
        account_.files.push_back(std::move(outcome));
        jobs_.push_back(std::make_unique<FileJob>(row, item));
    }
    struct WallTime {
        BatchAccount& account;
        QElapsedTimer& wall;
        ~WallTime() { account.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9; }
    } wallTime{account_, wall};
    // Known before the first file: no output may replace a later input before its turn.
    files_ = std::make_unique<BatchFiles>(batchFilesOf(order_.items, order_.settings));
    const int jobs =
        jobsForBatch(order_.jobs, rows, QThread::idealThreadCount(), freeDescriptors());
    listOrder_.emplace(rows, jobs, order_.goOn);
    if (stopped_)
        listOrder_->stop();

    advance();
    // The program's end (a termination signal) leaves every event loop at once.
    if (!listOrder_->over())
        loop_.exec();
    endEverything();
    if (error_)
        std::rethrow_exception(error_);
    return listOrder_->end().value_or(BatchEnd::stopped);
}

void BatchRun::stop()
{
    stopped_ = true;
    if (!listOrder_)
        return;
    listOrder_->stop();
    advance();
}

void BatchRun::advance()
{
    if (!listOrder_ || listOrder_->over())
        return;
    if (report_.stopRequested())
        listOrder_->stop();
    while (!listOrder_->over()) {
        try {
            const ListOrder::Step step = listOrder_->next();
            if (step.kind == ListOrder::Step::Kind::wait)
                break;
            perform(step);
        } catch (...) {
            // Raised again once every file has ended; meanwhile the batch stops as Cancel stops it.
            if (!error_)
                error_ = std::current_exception();
            listOrder_->stop();
        }
    }
    if (!listOrder_->over() && !listOrder_->stopping())
        show_.refresh(*listOrder_, jobs_);
}

void BatchRun::perform(const ListOrder::Step& step)
{
    using Kind = ListOrder::Step::Kind;
    if (step.kind == Kind::end) {
        finish(step);
        return;
    }
    FileJob& job = *jobs_[static_cast<std::size_t>(step.row)];
    switch (step.kind) {
    case Kind::start:
        if (start(job)) {
            listOrder_->started(job.row);
        } else if (listOrder_->running() == 0) {
            // No thread to be had while none runs: the batch cannot go on.
            throw std::runtime_error("The system refused a thread for the conversion");
        } else {
            listOrder_->refused(job.row);
        }
        break;
    case Kind::stop:
        job.worker.stop();
        break;
    case Kind::discard:
        job.work->discard();
        break;
    case Kind::place:
        if (job.work->place(*files_, step.mayRetry))
            listOrder_->placed(job.row);
        else
            listOrder_->notPlaced(job.row, job.work->state() == FileWork::State::converted);
        break;
    case Kind::record: {
        FileOutcome& outcome = account_.files[static_cast<std::size_t>(job.row)];
        job.work->describe(outcome, *files_);
        show_.takeAsLast(job);
        report_.fileEnded(job.row, outcome);
        break;
    }
    case Kind::raise:
        if (!error_)
            error_ = job.error;
        break;
    case Kind::wait:
    case Kind::end:
        break;
    }
}

bool BatchRun::start(FileJob& job)
{
    // One file at a time needs no thread of its own: its runs keep this thread's event loop
    // turning as a worker's would, and where descriptors are short no thread could be made.
    const bool here = listOrder_->jobs() == 1;
    return job.start(
        this, order_.settings, here, [this] { notify(); },
        [this, &job] {
            listOrder_->ended(job.row, job.run());
            advance();
        });
}

void BatchRun::finish(const ListOrder::Step& step)
{
    loop_.quit();
    if (step.end == BatchEnd::stopped) {
        // What had begun was cancelled; the batch holds the facts of the file it was on.
        cancelUnfinished();
        const auto row = static_cast<std::size_t>(listOrder_->done());
        if (row < jobs_.size() && jobs_[row]->work)
            show_.takeAsLast(*jobs_[row]);
    }
    show_.showLast(*listOrder_, jobs_);
    if (step.end == BatchEnd::failed) {
        const FileOutcome& outcome = account_.files[static_cast<std::size_t>(step.row)];
        report_.failed(outcome.input, outcome.message, outcome.detail);
    }
}

void BatchRun::cancelUnfinished()
{
    for (const auto& job : jobs_) {
        if (listOrder_ && listOrder_->unfinished(job->row)) {
            job->work->discard();
            account_.files[static_cast<std::size_t>(job->row)].state =
                FileOutcome::State::cancelled;
        }
    }
}

void BatchRun::endEverything()
{
    for (const auto& job : jobs_)
        job->worker.stop();
    for (const auto& job : jobs_)
        job->worker.join();
    // Left by the program's end, or by an error: what had begun was cancelled, as a Cancel has it.
    cancelUnfinished();
}

void BatchRun::notify()
{
    if (!refreshPending_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
}

void BatchRun::refresh()
{
    refreshPending_ = false;
    if (!listOrder_ || listOrder_->over())
        return;
    if (report_.stopRequested() && !listOrder_->stopping()) {
        stop();
        return;
    }
    show_.refresh(*listOrder_, jobs_);
}

} // namespace velmora
