#include "preview/preview_queue.h"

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
    // All stopped first, so that they end together; each is waited for as it goes.
    for (auto& job : jobs_)
        job->worker.stop();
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
            job->worker.stop();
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
        job->worker.stop();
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
                (*it)->worker.stop();
                waiting_.push_front((*it)->path);
                queued_.insert((*it)->path);
            }
        // Stopped, they end at once; waited for, none competes with what comes next. Their
        // threads are let go when their ends are handled.
        for (auto& job : jobs_)
            job->worker.wait();
    }
    startMore();
}

int PreviewQueue::running() const
{
    return static_cast<int>(std::count_if(jobs_.begin(), jobs_.end(),
                                          [](const auto& job) { return job->worker.running(); }));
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
        const auto decode = [raw, background = background_] {
            // Background work: the thread and the encoder it starts (which inherits the niceness)
            // give way to the window and to a batch. On Linux the niceness is the thread's own.
            if (background)
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), backgroundNiceness);
            raw->result = decodePreview(raw->path, [raw] { return raw->worker.stopRequested(); });
        };
        if (!raw->worker.start(this, decode, [this, raw] { ended(raw); })) {
            // No thread to be had now: the file waits for one of those that run.
            waiting_.push_front(raw->path);
            queued_.insert(raw->path);
            return;
        }
        jobs_.push_back(std::move(job));
    }
}

void PreviewQueue::ended(Job* job)
{
    const auto found = std::find_if(jobs_.begin(), jobs_.end(),
                                    [job](const auto& held) { return held.get() == job; });
    if (found == jobs_.end())
        return;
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
