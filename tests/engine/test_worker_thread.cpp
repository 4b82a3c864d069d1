// The worker thread that the batch and the preview run their encoders in: a stop reaches a run
// that sleeps in its thread's event dispatcher at once, the end is told on the starting thread,
// and an owner that waits for the work instead hears nothing more of it. Work for one file at a
// time runs on the starting thread, from its event loop, and stops the same way.
#include "encoder/worker_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

using namespace velmora;

namespace
{

// Waits as runclient waits for a quiet encoder: in the thread's event dispatcher, with nothing to
// wake it but a stop.
void sleepUntilStopped(const WorkerThread& worker)
{
    while (!worker.stopRequested())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets the event loop run until `done` holds, for five seconds at most.
bool eventually(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return done();
}

} // namespace

TEST(WorkerThread, AStopWakesASleepingRunAndItsEndIsToldOnTheStartingThread)
{
    QObject context;
    WorkerThread worker;
    std::atomic<bool> working{false};
    QThread* endedOn = nullptr;
    bool ended = false;
    ASSERT_TRUE(worker.start(
        &context,
        [&] {
            working = true;
            sleepUntilStopped(worker);
        },
        [&] {
            ended = true;
            endedOn = QThread::currentThread();
        }));
    EXPECT_TRUE(worker.active());
    ASSERT_TRUE(eventually([&] { return working.load(); }));
    EXPECT_TRUE(worker.running());

    QElapsedTimer stopping;
    stopping.start();
    worker.stop();
    ASSERT_TRUE(eventually([&] { return ended; })) << "the run slept on after its stop";
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(endedOn, QThread::currentThread());
    EXPECT_FALSE(worker.active());
}

TEST(WorkerThread, AJoinedOrDestroyedWorkerIsNotToldOfItsEnd)
{
    QObject context;
    int ends = 0;
    {
        WorkerThread joined;
        ASSERT_TRUE(joined.start(
            &context, [] {}, [&] { ++ends; }));
        joined.join();
        EXPECT_FALSE(joined.active());

        auto destroyed = std::make_unique<WorkerThread>();
        ASSERT_TRUE(destroyed->start(
            &context, [] {}, [&] { ++ends; }));
        destroyed->wait();
        destroyed.reset();
    }
    // Whatever the threads queued is handled now.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 0);

    // A worker started again after a join is told of its new run's end.
    WorkerThread again;
    ASSERT_TRUE(again.start(
        &context, [] {}, [&] { ++ends; }));
    again.join();
    ASSERT_TRUE(again.start(
        &context, [] {}, [&] { ++ends; }));
    EXPECT_TRUE(eventually([&] { return ends == 1; }));
}

TEST(WorkerThread, WorkStartedHereRunsFromTheEventLoopAndAStopReachesIt)
{
    QObject context;
    WorkerThread worker;
    QThread* ranOn = nullptr;
    bool ended = false;
    worker.startHere(
        &context,
        [&] {
            ranOn = QThread::currentThread();
            // Cancel comes as an event while the run waits for its encoder.
            QTimer::singleShot(10, [&] { worker.stop(); });
            sleepUntilStopped(worker);
        },
        [&] { ended = true; });
    EXPECT_EQ(ranOn, nullptr) << "ran at once instead of from the event loop";
    EXPECT_TRUE(worker.active());
    ASSERT_TRUE(eventually([&] { return ended; }));
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_FALSE(worker.active());
}
