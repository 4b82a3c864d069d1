#pragma once

#include "batch/batch_report.h"
#include "batch/file_work.h"
#include "batch/list_order.h"
#include "encoder/worker_thread.h"
#include "rules/ffinfo.h"
#include "rules/progress_line.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QObject;

namespace velmora
{

struct JobSettings;

// One file of a running batch: its work, whose probe and conversion run in a worker thread of
// their own, and what that run reports for the batch's thread to show. Placing stays with the
// batch's thread, which alone gives outputs their names.
class FileJob
{
public:
    // Where the file's run is, as its encoder last said: its position and its clock.
    struct Status {
        FilePosition position;
        std::string label = "Process ......";
    };

    FileJob(int row, BatchItem item);

    // Runs the file's probe and conversion anew (what an earlier run left is discarded first),
    // in a worker thread, or with `here` on this thread from `context`'s event loop. `notify` is
    // called from the run whenever the file's report changes; `ended` on this thread, from
    // `context`'s event loop, once the run is over. False when the system refuses a thread:
    // nothing was started.
    bool start(QObject* context, const JobSettings& settings, bool here,
               std::function<void()> notify, std::function<void()> ended);
    // How the last run ended. Read once it has.
    ListOrder::Run run() const;

    Status status() const;
    // The probe's description, once the probe of the last run started: it replaces the last one.
    std::optional<std::string> description() const;
    // The file's audio seconds once it is done, read once: the probe's length, else the
    // encoder's total.
    double doneSeconds();

    const int row;
    const BatchItem item; // its file, output sub-folder and levels read before
    Tffinfo ffinfo;
    std::unique_ptr<FileWork> work;
    WorkerThread worker;
    std::exception_ptr error; // raised by the last run's work

private:
    class Progress;

    mutable std::mutex mutex_; // guards what the worker writes: status_ and description_
    Status status_;
    std::optional<std::string> description_;
    std::function<void()> notify_;
    double doneSeconds_ = -1;
};

} // namespace velmora
