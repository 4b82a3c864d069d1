/*
 * Runs one file's probe and conversion on a WorkerThread and passes what that run reports to the
 * batch's thread. The nested Progress serves as both the run's FileProgress and its
 * DescriptionSink. It writes status_ and description_ under mutex_, which status() and
 * description() read from the other thread, and it calls notify_ after the status changes. start()
 * resets everything the run touches before launching it. run() and doneSeconds() read the results
 * once the run has ended.
 */
#include "batch/file_job.h"

#include "batch/file_progress.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora
{

// The job's side of its file's work: what the worker reports lands in the job, and the batch's
// thread is told.
class FileJob::Progress final : public FileProgress, public DescriptionSink
{
public:
    explicit Progress(FileJob& job) : job_(job) {}

    bool stopRequested() const override { return job_.worker.stopRequested(); }
    void progress(long double seconds, double total, const std::string& label) override
    {
        {
            // One lock covers both fields, so status() never sees a position from one report with
            // the label from another.
            const std::lock_guard lock(job_.mutex_);
            job_.status_.position = {seconds, total};
            job_.status_.label = label;
        }
        // Called outside the lock, so a notify that calls status() on the worker's thread does not
        // block on the non-recursive mutex_.
        job_.notify_();
    }
    void begin() override
    {
        const std::lock_guard lock(job_.mutex_);
        job_.description_ = std::string();
    }
    void show(const std::string& collected) override
    {
        const std::lock_guard lock(job_.mutex_);
        job_.description_ = collected;
    }

private:
    FileJob& job_;
};

FileJob::FileJob(int row, BatchItem item) : row(row), item(std::move(item)) {}

bool FileJob::start(QObject* context, const JobSettings& settings, bool here,
                    std::function<void()> notify, std::function<void()> ended)
{
    // Everything the worker reads is ready before it starts.
    if (work)
        work->discard();
    {
        const std::lock_guard lock(mutex_);
        status_ = Status{};
        description_.reset();
    }
    notify_ = std::move(notify);
    error = nullptr;
    ffinfo = Tffinfo{};
    work = std::make_unique<FileWork>(
        item.path, ffinfo, outputPlaceOf(item.path, item.subfolder, settings), item.levels);
    // settings is captured by reference, so the caller's JobSettings must outlive the run until
    // ended is called.
    const auto probeAndConvert = [this, &settings] {
        try {
            Progress progress(*this);
            work->probe(progress, progress);
            work->convert(settings, progress);
        } catch (...) {
            // Every exception is kept, and run() reports it as raised before looking at the work's
            // state.
            error = std::current_exception();
        }
    };
    if (here) {
        worker.startHere(context, probeAndConvert, std::move(ended));
        return true;
    }
    if (!worker.start(context, probeAndConvert, std::move(ended))) {
        // On refusal work is null, and run() dereferences it, so run() is only for jobs whose
        // start returned true.
        work.reset();
        return false;
    }
    return true;
}

ListOrder::Run FileJob::run() const
{
    if (error)
        return ListOrder::Run::raised;
    switch (work->state()) {
    case FileWork::State::converted:
        return ListOrder::Run::converted;
    case FileWork::State::failed:
        return ListOrder::Run::failed;
    // started, probed, placed and stopped all land here as stopped.
    default:
        return ListOrder::Run::stopped;
    }
}

FileJob::Status FileJob::status() const
{
    const std::lock_guard lock(mutex_);
    return status_;
}

std::optional<std::string> FileJob::description() const
{
    const std::lock_guard lock(mutex_);
    return description_;
}

double FileJob::doneSeconds()
{
    // -1 marks the value as not yet computed. For example, a duration of 0 with an encoder total
    // of 183.5 gives 183.5. A NaN duration also falls through to the total, and a non-finite
    // result becomes 0.
    if (doneSeconds_ < 0) {
        // The worker has ended: its findings are this thread's to read.
        doneSeconds_ = std::max(ffinfo.duration.seconds, 0.0);
        const std::lock_guard lock(mutex_);
        if (!(doneSeconds_ > 0) && status_.position.total > 0)
            doneSeconds_ = status_.position.total;
        if (!std::isfinite(doneSeconds_))
            doneSeconds_ = 0;
    }
    return doneSeconds_;
}

} // namespace velmora
