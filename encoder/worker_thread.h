#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QAbstractEventDispatcher;
class QObject;
class QThread;

namespace velmora
{

// A thread of its own for work that runs the encoder (a file's probe and conversion, a preview's
// decoding), which the thread that started it can stop at once. A run waits in its thread's event
// dispatcher until its encoder says something (runclient), so a stop also wakes that dispatcher:
// the run sees the stop now, not at the encoder's next line. The same work can run on the
// starting thread instead (startHere), for one file at a time: a thread's event loop takes a
// descriptor, and where none is left GLib ends the program rather than make it.
class WorkerThread
{
public:
    WorkerThread();
    // Stops the work and waits for it: no encoder that it runs outlives its owner.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `work` in a new thread, with stopRequested() false. `ended` is called on the starting
    // thread, from `context`'s event loop, once the work has returned and its thread is over; it
    // may destroy this object. False when the system refuses a thread (QThread only warns then):
    // neither is called.
    bool start(QObject* context, std::function<void()> work, std::function<void()> ended);
    // Runs `work` on the starting thread, from `context`'s event loop, then `ended`: the work's
    // runs keep that loop turning, so stop() reaches them as it reaches a thread's. This object
    // is not destroyed while its work runs.
    void startHere(QObject* context, std::function<void()> work, std::function<void()> ended);
    // From now on stopRequested() is true, and a run waiting for its encoder wakes to see it.
    void stop();
    bool stopRequested() const { return stop_.load(); }

    // The work was started and its `ended` has not been called.
    bool active() const { return thread_ != nullptr || here_; }
    // The work has not returned yet.
    bool running() const;
    // Blocks until a thread's work has returned; `ended` still follows from the event loop.
    void wait();
    // Blocks until a thread's work has returned, or drops work waiting to run here; `ended` is
    // not called.
    void join();

private:
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    QAbstractEventDispatcher* dispatcher_ = nullptr; // the worker's, while its work runs
    bool here_ = false; // work on the starting thread, from its start until `ended`
    // An `ended` already queued when this object went, or was joined, finds its token gone.
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

} // namespace velmora
