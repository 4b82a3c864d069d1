#include "preview/preview_queue.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace velmora
{

namespace
{

constexpr int backgroundNiceness = 10;

} // namespace

PreviewQueue::PreviewQueue(Ready ready) : ready_(std::move(ready)) {}

PreviewQueue::~PreviewQueue()
{
    waiting_.clear();
    queued_.clear();
    for (auto& job : jobs_)
        stopJob(*job);
    for (auto& job : jobs_)
        if (job->thread)
            job->thread->wait();
    jobs_.clear();
}

void PreviewQueue::setJobs(int jobs)
{
    limit_ = std::max(1, jobs);
    startMore();
}

bool PreviewQueue::pending(const std::string& path) const
{
    return queued_.contains(path) || std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& job) {
               return job->path == path && !job->dropped;
           });
}

void PreviewQueue::add(const std::vector<std::string>& paths)
{
    for (const auto& path : paths)
        if (!results_.contains(path) && !pending(path)) {
            waiting_.push_back(path);
            queued_.insert(path);
        }
    startMore();
}

void PreviewQueue::remove(const std::string& path)
{
    if (queued_.erase(path) > 0)
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), path), waiting_.end());
    for (auto& job : jobs_)
        if (job->path == path) {
            job->dropped = true;
            stopJob(*job);
        }
    if (const auto found = results_.find(path); found != results_.end()) {
        if (found->second.trace)
            held_ -= found->second.trace->bytes();
        results_.erase(found);
        used_.remove(path);
    }
}

void PreviewQueue::clear()
{
    waiting_.clear();
    queued_.clear();
    for (auto& job : jobs_) {
        job->dropped = true;
        stopJob(*job);
    }
    results_.clear();
    used_.clear();
    held_ = 0;
}

void PreviewQueue::prefer(const std::string& path)
{
    const auto found = std::find(waiting_.begin(), waiting_.end(), path);
    if (found == waiting_.end())
        return;
    waiting_.erase(found);
    waiting_.push_front(path);
}

void PreviewQueue::setPaused(bool paused)
{
    paused_ = paused;
    if (paused) {
        // Back to the front of the queue, in their order, for when the batch is over.
        for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it)
            if (!(*it)->dropped) {
                (*it)->dropped = true;
                stopJob(**it);
                waiting_.push_front((*it)->path);
                queued_.insert((*it)->path);
            }
        // Stopped, they end at once; waited for, none competes with what comes next. Their
        // threads are let go when their ends are handled.
        for (auto& job : jobs_)
            job->thread->wait();
    }
    startMore();
}

int PreviewQueue::running() const
{
    return static_cast<int>(std::count_if(jobs_.begin(), jobs_.end(), [](const auto& job) {
        return job->thread && !job->thread->isFinished();
    }));
}

const PreviewResult* PreviewQueue::result(const std::string& path)
{
    const auto found = results_.find(path);
    if (found == results_.end())
        return nullptr;
    used_.remove(path);
    used_.push_back(path);
    return &found->second;
}

void PreviewQueue::startMore()
{
    while (!paused_ && !waiting_.empty() && static_cast<int>(jobs_.size()) < limit_) {
        auto job = std::make_unique<Job>();
        job->path = waiting_.front();
        waiting_.pop_front();
        queued_.erase(job->path);
        Job* raw = job.get();
        raw->thread.reset(QThread::create([raw, background = background_] {
            // Background work: the thread and the encoder it starts (which inherits the niceness)
            // give way to the window and to a batch. On Linux the niceness is the thread's own.
            if (background)
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), backgroundNiceness);
            {
                const std::lock_guard lock(raw->mutex);
                raw->dispatcher = QThread::currentThread()->eventDispatcher();
            }
            raw->result = decodePreview(raw->path, [raw] { return raw->stop.load(); });
            const std::lock_guard lock(raw->mutex);
            raw->dispatcher = nullptr;
        }));
        connect(raw->thread.get(), &QThread::finished, this, [this, raw] { ended(raw); });
        raw->thread->start();
        if (!raw->thread->isRunning() && !raw->thread->isFinished()) {
            // No thread to be had now: the file waits for one of those that run.
            waiting_.push_front(raw->path);
            queued_.insert(raw->path);
            return;
        }
        jobs_.push_back(std::move(job));
    }
}

void PreviewQueue::stopJob(Job& job)
{
    job.stop = true;
    // The worker sleeps until its encoder says something; wake it to see the stop now.
    const std::lock_guard lock(job.mutex);
    if (job.dispatcher != nullptr)
        job.dispatcher->wakeUp();
}

void PreviewQueue::ended(Job* job)
{
    const auto found = std::find_if(jobs_.begin(), jobs_.end(),
                                    [job](const auto& held) { return held.get() == job; });
    if (found == jobs_.end())
        return;
    job->thread->wait();
    std::unique_ptr<Job> done = std::move(*found);
    jobs_.erase(found);
    if (!done->dropped && !done->result.stopped) {
        if (done->result.trace)
            held_ += done->result.trace->bytes();
        results_[done->path] = std::move(done->result);
        used_.remove(done->path);
        used_.push_back(done->path);
        keepWithinBudget(done->path);
        if (ready_)
            ready_(done->path);
    }
    startMore();
}

void PreviewQueue::keepWithinBudget(const std::string& keep)
{
    for (auto it = used_.begin(); held_ > budget_ && it != used_.end();) {
        const auto found = results_.find(*it);
        if (*it == keep || found == results_.end() || !found->second.trace) {
            ++it;
            continue;
        }
        held_ -= found->second.trace->bytes();
        results_.erase(found);
        it = used_.erase(it);
    }
}

} // namespace velmora
