#pragma once

#include "encoder/worker_thread.h"
#include "preview/preview_decode.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora
{

// Works out the preview of files in the background: each file decoded once by the encoder in a
// worker thread of its own, as many at once as asked. Results are kept per path until the file
// leaves, within a memory budget: beyond it, the least recently used traces are dropped (the
// window asks again for a file whose trace it needs). Everything is called on the thread that
// made the queue; `ready` is called there too, once per file whose work ended.
class PreviewQueue : public QObject
{
public:
    using Ready = std::function<void(const std::string& path)>;

    explicit PreviewQueue(Ready ready);
    // Stops every decode at once and waits for its thread: no encoder outlives the queue.
    ~PreviewQueue() override;

    void setJobs(int jobs);
    void setBudget(std::size_t bytes) { budget_ = bytes; }
    // The window's previews give way to everything else; a dry run, which a person waits for,
    // runs at the program's own priority.
    void setInBackground(bool background) { background_ = background; }

    // Queued in order; a file held, queued or running already is left as it is.
    void add(const std::vector<std::string>& paths);
    // The file's decode is stopped at once and its result dropped.
    void remove(const std::string& path);
    void clear();
    // The file goes to the front of the queue (the one the person looks at).
    void prefer(const std::string& path);
    // While paused (a batch runs), running decodes are stopped and queued again, none starts.
    void setPaused(bool paused);

    // The file's result, nothing while it is not worked out (or was dropped for memory). A
    // result looked at counts as used.
    const PreviewResult* result(const std::string& path);
    bool pending(const std::string& path) const;
    std::size_t heldBytes() const { return held_; }
    // Decodes whose threads have not ended.
    int running() const;
    bool idle() const { return jobs_.empty() && waiting_.empty(); }

private:
    struct Job {
        std::string path;
        WorkerThread worker;
        PreviewResult result;
        bool dropped = false; // removed, or paused: its result is not kept
    };
    bool background_ = true;

    void startMore();
    void ended(Job* job);
    void keepWithinBudget(const std::string& keep);

    Ready ready_;
    int limit_ = 1;
    bool paused_ = false;
    std::size_t budget_ = std::size_t{256} << 20;
    std::size_t held_ = 0;
    std::deque<std::string> waiting_;
    std::unordered_set<std::string> queued_; // the paths in waiting_, for a quick look-up
    std::list<std::unique_ptr<Job>> jobs_;
    std::map<std::string, PreviewResult> results_;
    std::list<std::string> used_; // least recently used first
};

} // namespace velmora
