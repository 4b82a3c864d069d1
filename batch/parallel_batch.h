#pragma once

#include "batch/batch_account.h"
#include "batch/batch_report.h"
#include "batch/progress_pacer.h"
#include "rules/ffinfo.h"
#include "rules/job_settings.h"

#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora
{

class BatchFiles;

// A batch that converts several files of the list at once and ends exactly as converting them one
// at a time would. Each file's probe and conversion run in a worker thread of its own through the
// same steps as the one-at-a-time batch, into a temporary file. Only this object, on the main
// thread, places outputs, and it does so in list order once every earlier file is in place, so
// the "NEW_" names come out as they would one at a time. A file that fails while others run may
// owe its failure to them (their temporary files filled the disk, its input was an earlier file's
// output that was not there yet), so it is run again alone, once every file before it is in
// place, and only that run's failure counts. Files after a failing one are stopped and their
// temporary files removed.
//
// The report shows the earliest unfinished file and its clock, and the batch's share done with
// each started file counted by its own progress, at a reader's rate (progress_pacer.h) and always
// its last state. The report is called on the batch's thread only.
class ParallelBatch : public QObject
{
public:
    // `order` holds the list's files and the settings, `files` the batch's files that outputs
    // must not replace, and `jobs` the most files converted at once. What becomes of each file
    // goes to `account`; with the order's "go on" a failed file is recorded there and the batch
    // goes on, as one at a time does. `ffinfo` ends holding the last file's facts.
    ParallelBatch(BatchReport& report, const BatchOrder& order, Tffinfo& ffinfo, BatchFiles& files,
                  int jobs, BatchAccount& account);
    ~ParallelBatch() override;

    // Runs the batch to its end inside a local event loop. An error raised by a file's work is
    // raised again here, once every job has ended.
    BatchEnd run();
    // Cancel: every running encoder is stopped at once.
    void stop();
    // The files in place, from the list's start.
    int placed() const { return placed_; }

private:
    struct Job;
    class JobReport;

    bool start(Job& job);
    bool laterFilesHeld(int row) const;
    void work(Job& job);
    void ended(Job& job);
    void advance();
    void refresh();
    void updateView(); // view_ from the jobs as they stand
    void present();
    // The job's part in the batch's audio: done so far, and its length once known.
    static void addAudio(Job& job, BatchAudio& audio);
    void presentAll(); // now, with the description: the batch's last state
    void notify();
    void stopJob(Job& job);
    void stopAfter(int row);
    void finish(BatchEnd end);
    void showAsLast(Job& job);
    void endEverything();
    int running() const;

    BatchReport& report_;
    Tffinfo& ffinfo_;
    BatchFiles& files_;
    const JobSettings settings_; // read by the workers
    BatchAccount& account_;
    const bool goOn_;
    int jobs_; // lowered should the system refuse another thread
    std::vector<std::unique_ptr<Job>> list_;

    int placed_ = 0;     // files in place, from the list's start
    int next_ = 0;       // the next file to start
    int limit_ = 0;      // no file from here on starts (after a failing file)
    bool alone_ = false; // a failure is being confirmed: nothing starts beside it
    bool stopping_ = false;
    bool finished_ = false;
    BatchEnd end_ = BatchEnd::stopped;
    std::exception_ptr error_;
    std::atomic<bool> refreshPending_{false};
    // What the report is to show, kept by refresh() and shown by present() at a reader's rate.
    BatchView view_;
    std::optional<std::string> description_; // of the last file worked on
    QEventLoop loop_;
    PacedShow paced_{[this] { present(); }};
};

} // namespace velmora
