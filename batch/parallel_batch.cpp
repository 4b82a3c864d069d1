#include "batch/parallel_batch.h"

#include "batch/file_progress.h"
#include "batch/file_work.h"
#include "batch/output_files.h"
#include "rules/progress_line.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace velmora
{

namespace
{

const std::string startLabel = "Process ......";

} // namespace

struct ParallelBatch::Job {
    Job(int row, const BatchItem& item) : row(row), item(item) {}

    enum class Phase { waiting, running, finished, placed };

    const int row;
    const BatchItem item; // its file, output sub-folder and levels read before
    Phase phase = Phase::waiting;
    Tffinfo ffinfo;
    std::unique_ptr<FileWork> work;
    std::unique_ptr<QThread> thread;
    std::atomic<bool> stop{false};
    bool besideOthers = false; // another job ran at some time while this one did
    bool confirmed = false;    // its failure stands as it is: it ran alone, or failed placing
    double placedLength = -1;  // once placed: its audio seconds, read once for the time left
    std::exception_ptr error;

    // Written by the worker, read by the main thread.
    std::mutex mutex;
    QAbstractEventDispatcher* dispatcher = nullptr; // the worker's, while it runs
    FilePosition position;
    std::string label = startLabel;
    bool described = false; // its probe started: its description replaces the last one
    std::string description;
};

// A job's side of its file's work: what the worker reports lands in the job, and the main thread
// is told (once, however many reports come before it looks).
class ParallelBatch::JobReport final : public FileProgress, public DescriptionSink
{
public:
    JobReport(ParallelBatch& batch, Job& job) : batch_(batch), job_(job) {}

    bool stopRequested() const override { return job_.stop.load(); }
    void progress(long double seconds, double total, const std::string& label) override
    {
        {
            const std::lock_guard lock(job_.mutex);
            job_.position = {seconds, total};
            job_.label = label;
        }
        batch_.notify();
    }
    void begin() override
    {
        const std::lock_guard lock(job_.mutex);
        job_.described = true;
        job_.description.clear();
    }
    void show(const std::string& collected) override
    {
        const std::lock_guard lock(job_.mutex);
        job_.description = collected;
    }

private:
    ParallelBatch& batch_;
    Job& job_;
};

ParallelBatch::ParallelBatch(BatchReport& report, const BatchOrder& order, Tffinfo& ffinfo,
                             BatchFiles& files, int jobs, BatchAccount& account)
    : report_(report), ffinfo_(ffinfo), files_(files), settings_(order.settings), account_(account),
      goOn_(order.goOn), jobs_(std::max(jobs, 1))
{
    for (std::size_t row = 0; row < order.items.size(); ++row)
        list_.push_back(std::make_unique<Job>(static_cast<int>(row), order.items[row]));
    limit_ = static_cast<int>(list_.size());
}

ParallelBatch::~ParallelBatch()
{
    endEverything();
}

BatchEnd ParallelBatch::run()
{
    advance();
    // The program's end (a termination signal) leaves every event loop at once.
    if (!finished_)
        loop_.exec();
    endEverything();
    if (error_)
        std::rethrow_exception(error_);
    return finished_ ? end_ : BatchEnd::stopped;
}

void ParallelBatch::stop()
{
    if (stopping_ || finished_)
        return;
    stopping_ = true;
    for (auto& job : list_)
        stopJob(*job);
    advance();
}

int ParallelBatch::running() const
{
    return static_cast<int>(std::count_if(list_.begin(), list_.end(), [](const auto& job) {
        return job->phase == Job::Phase::running;
    }));
}

bool ParallelBatch::start(Job& job)
{
    // Everything the worker reads is ready before it starts.
    job.stop = false;
    {
        const std::lock_guard lock(job.mutex);
        job.position = {};
        job.label = startLabel;
        job.described = false;
        job.description.clear();
    }
    job.error = nullptr;
    job.ffinfo = Tffinfo{};
    job.work =
        std::make_unique<FileWork>(job.item.path, job.ffinfo, job.item.subfolder, job.item.levels);
    std::unique_ptr<QThread> thread(QThread::create([this, &job] { work(job); }));
    connect(thread.get(), &QThread::finished, this, [this, &job] { ended(job); });
    thread->start();
    // QThread only warns when the system refuses a thread (too many threads or processes).
    if (!thread->isRunning() && !thread->isFinished()) {
        job.work.reset();
        return false;
    }
    job.thread = std::move(thread);

    const bool others = running() > 0;
    for (auto& other : list_) {
        if (others && other->phase == Job::Phase::running)
            other->besideOthers = true;
    }
    job.besideOthers = others;
    job.phase = Job::Phase::running;
    return true;
}

bool ParallelBatch::laterFilesHeld(int row) const
{
    return std::any_of(list_.begin(), list_.end(), [row](const auto& job) {
        return job->row > row &&
               (job->phase == Job::Phase::running || job->phase == Job::Phase::finished);
    });
}

void ParallelBatch::work(Job& job)
{
    {
        const std::lock_guard lock(job.mutex);
        job.dispatcher = QThread::currentThread()->eventDispatcher();
    }
    try {
        JobReport report(*this, job);
        job.work->probe(report, report);
        job.work->convert(settings_, report);
    } catch (...) {
        job.error = std::current_exception();
    }
    const std::lock_guard lock(job.mutex);
    job.dispatcher = nullptr;
}

void ParallelBatch::stopJob(Job& job)
{
    if (job.phase != Job::Phase::running)
        return;
    job.stop = true;
    // The worker sleeps until its encoder says something; wake it to see the stop now.
    const std::lock_guard lock(job.mutex);
    if (job.dispatcher != nullptr)
        job.dispatcher->wakeUp();
}

void ParallelBatch::stopAfter(int row)
{
    limit_ = std::min(limit_, row + 1);
    next_ = std::min(next_, row + 1);
    for (auto& job : list_) {
        if (job->row <= row)
            continue;
        stopJob(*job);
        if (job->phase == Job::Phase::finished) {
            job->work->discard();
            job->phase = Job::Phase::waiting;
        }
    }
}

void ParallelBatch::ended(Job& job)
{
    if (!job.thread)
        return; // already joined on the way out
    job.thread->wait();
    job.thread.reset();
    job.phase = Job::Phase::finished;
    if (!stopping_) {
        if (job.row >= limit_) {
            // Stopped for an earlier file's failure; it starts again if that failure goes.
            job.work->discard();
            job.phase = Job::Phase::waiting;
        } else if (job.error || job.work->state() == FileWork::State::failed) {
            // Nothing after it can be placed before it is: an error raised by its work counts, as
            // a failure does, in list order.
            stopAfter(job.row);
        }
    }
    advance();
}

void ParallelBatch::advance()
{
    if (finished_)
        return;
    try {
        if (stopping_ || report_.stopRequested()) {
            if (!stopping_)
                stop();
            if (running() == 0) {
                for (auto& job : list_) {
                    if (job->work && job->phase != Job::Phase::placed) {
                        job->work->discard();
                        account_.files[job->row].state = FileOutcome::State::cancelled;
                    }
                }
                if (placed_ < static_cast<int>(list_.size()) && list_[placed_]->work)
                    showAsLast(*list_[placed_]);
                finish(BatchEnd::stopped);
            }
            return;
        }

        // Outputs take their names in list order, each once every file before it is in place.
        while (placed_ < static_cast<int>(list_.size())) {
            Job& job = *list_[placed_];
            if (job.phase != Job::Phase::finished)
                break;
            if (job.error) {
                if (!error_)
                    error_ = job.error;
                stop();
                return;
            }
            FileWork& work = *job.work;
            if (work.state() == FileWork::State::converted) {
                job.confirmed = true; // a conversion that succeeded needs no second run
                // Other files' temporary outputs may have filled the disk: should the name not be
                // taken, they go, and it is tried once more alone.
                const bool othersHeld = laterFilesHeld(job.row);
                if (!work.place(settings_, files_, othersHeld) && othersHeld) {
                    stopAfter(job.row);
                    if (running() > 0)
                        break;
                    continue;
                }
                if (work.state() == FileWork::State::failed)
                    stopAfter(job.row);
            }
            if (work.state() == FileWork::State::placed) {
                work.describe(account_.files[job.row], settings_, files_);
                report_.fileEnded(job.row, account_.files[job.row]);
                job.phase = Job::Phase::placed;
                ++placed_;
                showAsLast(job);
                alone_ = false;
                // Placed past the file whose failure held the rest back: that failure went (it
                // ran again alone, or its name was taken at the second try), so the rest may start.
                if (limit_ <= placed_)
                    limit_ = static_cast<int>(list_.size());
                continue;
            }
            // Failed, and every file before it is in place: the batch stops at it, once the files
            // after it have ended.
            if (running() > 0)
                break;
            if (job.besideOthers && !job.confirmed) {
                job.confirmed = true;
                alone_ = true;
                job.work->discard();
                if (!start(job))
                    throw std::runtime_error("The system refused a thread for the conversion");
                break;
            }
            FileOutcome& outcome = account_.files[job.row];
            work.describe(outcome, settings_, files_);
            showAsLast(job);
            report_.fileEnded(job.row, outcome);
            if (goOn_) {
                // Recorded; the files after it start again, as one at a time would go on.
                job.phase = Job::Phase::placed;
                ++placed_;
                alone_ = false;
                limit_ = static_cast<int>(list_.size());
                continue;
            }
            refresh();
            presentAll();
            report_.failed(job.item.path, outcome.message, outcome.detail);
            finish(BatchEnd::failed);
            return;
        }
        if (placed_ == static_cast<int>(list_.size())) {
            finish(BatchEnd::completed);
            return;
        }
        while (!alone_ && next_ < limit_ && running() < jobs_) {
            Job& job = *list_[next_];
            if (job.phase == Job::Phase::waiting && !start(job)) {
                // No thread to be had: go on with those that run, or give up if none does.
                if (running() == 0)
                    throw std::runtime_error("The system refused a thread for the conversion");
                jobs_ = running();
                break;
            }
            ++next_;
        }
        refresh();
    } catch (...) {
        if (!error_)
            error_ = std::current_exception();
        for (auto& job : list_)
            stopJob(*job);
        stopping_ = true;
        if (running() == 0)
            finish(BatchEnd::stopped);
    }
}

void ParallelBatch::notify()
{
    if (!refreshPending_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ParallelBatch::refresh()
{
    refreshPending_ = false;
    if (finished_)
        return;
    if (report_.stopRequested() && !stopping_) {
        stop();
        return;
    }
    updateView();
    paced_.request();
}

void ParallelBatch::updateView()
{
    const int rows = static_cast<int>(list_.size());
    std::vector<FilePosition> started;
    BatchAudio audio;
    for (const auto& job : list_) {
        if (job->phase == Job::Phase::running || job->phase == Job::Phase::finished) {
            const std::lock_guard lock(job->mutex);
            started.push_back(job->position);
        }
        addAudio(*job, audio);
    }
    view_.audio = std::move(audio);
    view_.done = placed_;
    if (rows == 0)
        return;
    // The file that one at a time would be on; once every file is placed, the last of them as one
    // at a time ends on it: its gauge moves with progress lines only, so it holds the last one's.
    const bool allPlaced = placed_ == rows;
    Job& job = *list_[allPlaced ? rows - 1 : placed_];
    const std::lock_guard lock(job.mutex);
    view_.gauge = allPlaced ? batchGaugePosition(rows - 1, std::span(&job.position, 1), rows,
                                                 report_.gaugeMaximum())
                            : batchGaugePosition(placed_, started, rows, report_.gaugeMaximum());
    view_.fileindex = job.row;
    view_.path = job.item.path;
    view_.label = job.label;
}

void ParallelBatch::addAudio(Job& job, BatchAudio& audio)
{
    if (job.phase == Job::Phase::placed) {
        if (job.placedLength < 0) {
            // The worker has ended: its findings are the main thread's to read.
            job.placedLength = std::max(job.ffinfo.duration.seconds, 0.0);
            const std::lock_guard lock(job.mutex);
            if (!(job.placedLength > 0) && job.position.total > 0)
                job.placedLength = job.position.total;
            if (!std::isfinite(job.placedLength))
                job.placedLength = 0;
        }
        audio.durations.push_back(job.placedLength);
        audio.audioDone += job.placedLength;
        return;
    }
    if (job.phase == Job::Phase::waiting) {
        ++audio.unknown;
        return;
    }
    const std::lock_guard lock(job.mutex);
    if (job.position.total > 0)
        audio.durations.push_back(job.position.total);
    else
        ++audio.unknown;
    audio.audioDone += static_cast<double>(job.position.seconds);
}

void ParallelBatch::present()
{
    report_.show(view_);
}

void ParallelBatch::presentAll()
{
    paced_.request();
    paced_.flush();
    if (description_)
        report_.describe(*std::exchange(description_, std::nullopt));
}

void ParallelBatch::showAsLast(Job& job)
{
    // The batch ends holding the facts and description of the last file worked on; the
    // description is handed on when the batch shows its last state.
    ffinfo_ = job.ffinfo;
    const std::lock_guard lock(job.mutex);
    if (job.described)
        description_ = job.description;
}

void ParallelBatch::finish(BatchEnd end)
{
    // The view as the batch ends, not as last refreshed: files may have been placed since.
    updateView();
    presentAll();
    finished_ = true;
    end_ = end;
    loop_.quit();
}

void ParallelBatch::endEverything()
{
    for (auto& job : list_)
        stopJob(*job);
    for (auto& job : list_) {
        if (job->thread) {
            job->thread->wait();
            job->thread.reset();
            job->phase = Job::Phase::finished;
        }
        // Left by the program's end: what had begun was cancelled, as a Cancel has it.
        if (job->work && job->phase != Job::Phase::placed) {
            job->work->discard();
            account_.files[job->row].state = FileOutcome::State::cancelled;
        }
    }
}

} // namespace velmora
