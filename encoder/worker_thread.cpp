/*
 * Runs work either on a new QThread or queued on the starting thread, and reports its end through
 * `ended` from the context's event loop. join() replaces the token, so a queued end can tell that
 * its run was joined away or its owner destroyed. The mutex guards the worker's dispatcher, which
 * the work's thread sets and clears and stop() wakes from the starting thread.
 */
#include "encoder/worker_thread.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <utility>

namespace velmora
{

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread()
{
    stop();
    join();
}

bool WorkerThread::start(QObject* context, std::function<void()> work, std::function<void()> ended)
{
    // A previous run is waited for, and its pending `ended` disowned, before this one begins.
    join();
    stop_ = false;
    std::unique_ptr<QThread> thread(QThread::create([this, work = std::move(work)] {
        {
            const std::lock_guard lock(mutex_);
            dispatcher_ = QThread::currentThread()->eventDispatcher();
        }
        work();
        const std::lock_guard lock(mutex_);
        dispatcher_ = nullptr;
    }));
    QObject::connect(thread.get(), &QThread::finished, context,
                     [this, token = std::weak_ptr(token_), ended = std::move(ended)] {
                         if (token.expired())
                             return;
                         // The finished signal comes from the thread before it has fully exited;
                         // wait() lets it exit before the QThread is deleted.
                         thread_->wait();
                         thread_.reset();
                         // Last: `ended` may end this object's life.
                         ended();
                     });
    thread->start();
    // QThread only warns when the system refuses a thread (too many threads or processes).
    if (!thread->isRunning() && !thread->isFinished())
        return false;
    thread_ = std::move(thread);
    return true;
}

void WorkerThread::startHere(QObject* context, std::function<void()> work,
                             std::function<void()> ended)
{
    join();
    stop_ = false;
    here_ = true;
    QMetaObject::invokeMethod(
        context,
        [this, token = std::weak_ptr(token_), work = std::move(work), ended = std::move(ended)] {
            if (token.expired())
                return;
            work();
            // Checked again: join() may have run while the work kept the loop turning, and this
            // end is then no longer owed.
            if (token.expired())
                return;
            here_ = false;
            // Last: `ended` may end this object's life.
            ended();
        },
        Qt::QueuedConnection);
}

void WorkerThread::stop()
{
    stop_ = true;
    const std::lock_guard lock(mutex_);
    if (dispatcher_ != nullptr)
        dispatcher_->wakeUp();
}

bool WorkerThread::running() const
{
    return here_ || (thread_ && !thread_->isFinished());
}

void WorkerThread::wait()
{
    if (thread_)
        thread_->wait();
}

void WorkerThread::join()
{
    if (!thread_ && !here_)
        return;
    if (thread_)
        thread_->wait();
    thread_.reset();
    here_ = false;
    token_ = std::make_shared<int>(0);
}

} // namespace velmora
