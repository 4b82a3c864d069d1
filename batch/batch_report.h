#pragma once

// What a batch is given and what it tells while it runs. The batch depends on no window: the
// progress dialog and the terminal each receive its reports through BatchReport.

#include "analysis/known_levels.h"
#include "batch/batch_account.h"
#include "rules/job_settings.h"
#include "rules/time_left.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora
{

// A file of the list, and its output's folder below the output folder ("B/C") for a file found in a
// sub-folder of a folder added with its sub-folders; empty for the output folder itself.
struct BatchItem {
    std::string path;
    std::string subfolder;
    std::optional<KnownLevels> levels; // the file's levels, if read before the batch
};

struct BatchOrder {
    std::vector<BatchItem> items;
    JobSettings settings;
    int jobs = 1;      // the most files converted at once; 0 or less: as many as there are cores
    bool goOn = false; // a file that fails is recorded and the batch goes on with the next one
};

// How a batch ended.
enum class BatchEnd { completed, failed, stopped };

// What the batch shows: the file that one at a time would be on, the encoder's clock for it, and
// the batch's share done.
struct BatchView {
    int fileindex = 0; // the file's row
    std::string path;  // the file being worked on
    std::string label; // "Process ......" or the encoder's clock
    int gauge = 0;     // the share done, of the report's gaugeMaximum()
    int done = 0;      // files whose outcome is final, from the list's start
    BatchAudio audio;  // for the time left
};

// A front end of the batch. Called on the thread that runs the batch.
class BatchReport
{
public:
    virtual ~BatchReport() = default;

    virtual int gaugeMaximum() const = 0;
    // Asked at every pass of a run: true stops the batch (Cancel).
    virtual bool stopRequested() const = 0;
    // The batch's state, at a reader's rate (a few times a second) and always its last state.
    virtual void show(const BatchView& view) = 0;
    // A file's outcome once it is final (converted and in place, or failed), in list order.
    virtual void fileEnded(int row, const FileOutcome& outcome) = 0;
    // The encoder's description of the last file probed, once the batch shows its last state.
    virtual void describe(const std::string& description) = 0;
    // The failure that stops the batch: the file, the failure's text and the encoder's own reason.
    // The batch waits for this call to return.
    virtual void failed(const std::string& path, const std::string& text,
                        const std::string& detail) = 0;
};

} // namespace velmora
