#pragma once

#include "batch/batch_report.h"

#include <optional>
#include <vector>

namespace velmora
{

// Which file of a batch does what, and when, as plain data. Files start in list order, at most
// `jobs` at once (one job: one file at a time). Outputs are placed in list order, each once every
// file before it is in place, since placing decides the "NEW_" names. A file whose run failed
// while others ran may owe its failure to them (their temporary files filled the disk, its input
// was an earlier file's output that was not there yet), so it runs again alone once every file
// before it is in place, and only that run's failure counts; the files after it are stopped
// meanwhile and run again should the failure go. The batch ends when every file is done, at a
// failure unless it goes on past failures, or after Cancel once no file runs.
//
// The driver asks next() what to do, does it, and tells what came of it: started() or refused()
// after a start, placed() or notPlaced() after a place, ended() when a file's run is over, stop()
// for Cancel.
class ListOrder
{
public:
    // How a file's run ended.
    enum class Run { converted, failed, stopped, raised };

    struct Step {
        enum class Kind {
            wait,    // nothing to do until a run ends or Cancel comes
            start,   // start the file's run anew; answer started() or refused()
            stop,    // stop the file's run at once; ended() follows
            discard, // remove what the file's run left: the file runs again later
            place,   // give the converted file its output's name; answer placed() or notPlaced()
            record,  // the file's outcome is final (in place, or failed): account and report it
            raise,   // the file's run raised an error: the batch stops and raises it again
            end,     // the batch is over: `end` says how, and `row` is the failed file's
        };
        Kind kind = Kind::wait;
        int row = -1;
        // place: other files hold temporary outputs that may be what keeps this one from its
        // name, so a failure to place it keeps the converted file for a try alone.
        bool mayRetry = false;
        BatchEnd end = BatchEnd::stopped;

        bool operator==(const Step&) const = default;
    };

    ListOrder(int files, int jobs, bool goOn);

    Step next();

    void started(int row);
    // No thread for the file: the batch goes on with the files that run.
    void refused(int row);
    void ended(int row, Run run);
    void placed(int row);
    // `kept`: the converted file stays for another try (the place step's mayRetry).
    void notPlaced(int row, bool kept);
    // Cancel: every running file is stopped, and the batch ends once none runs.
    void stop();

    bool over() const { return end_.has_value(); }
    // How the batch ended, once it is over.
    std::optional<BatchEnd> end() const { return end_; }
    bool stopping() const { return stopping_; }
    int running() const;
    // The most files run at once.
    int jobs() const { return jobs_; }
    // Files placed or gone on past, from the list's start.
    int done() const { return done_; }
    // The file that one at a time would be on, once the list has any.
    int current() const;
    // The file has started at some time, and its outcome was not recorded.
    bool unfinished(int row) const;
    // The file is not running and has not ended since it last started, or never started.
    bool waiting(int row) const;

private:
    enum class State { waiting, running, ended, placed, recorded };
    struct File {
        State state = State::waiting;
        Run run = Run::stopped;    // once ended
        bool begun = false;        // started at some time
        bool besideOthers = false; // another file ran at some time while its last run did
        bool confirmed = false;    // its failure stands: it ran alone, or was converted
        bool alone = false;        // its run confirms a failure: nothing starts beside it
        bool stopOwed = false;     // a stop step is due
        bool stopSent = false;     // its run was told to stop
        bool discardOwed = false;  // a discard step is due
        bool placeKept = false;    // not placed with others holding files: tried again later
    };

    // The files after `row` wait for its failure to be confirmed or to go.
    void holdAfter(int row);
    static void stopRun(File& file);
    bool laterHeld(int row) const;
    // The step for the file whose turn it is to be placed; wait: nothing more can be placed now.
    Step placeInTurn();
    // The file whose turn it was is done (in place, or gone on past): the turn moves on.
    void pass(File& file);

    const int rows_;
    int jobs_;        // lowered should the system refuse a thread
    const bool goOn_; // a failed file is recorded and the batch goes on
    std::vector<File> files_;
    int done_ = 0;          // the file whose turn it is to be placed
    int heldFrom_ = 0;      // no file from here on starts: they wait for a failure before them
    int failedAt_ = -1;     // the failure that ends the batch, once recorded
    bool stopping_ = false; // Cancel, or an error raised
    std::optional<BatchEnd> end_;
};

} // namespace velmora
