#pragma once

#include "batch/batch_report.h"
#include "batch/progress_pacer.h"
#include "rules/ffinfo.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora
{

class FileJob;
class ListOrder;

// What the report is shown of a running batch: the file that one at a time would be on (the
// earliest whose outcome is not final) and its clock, the share done with each started file
// counted by its own progress, and the audio for the time left, at a reader's rate
// (progress_pacer.h) and always the last state. It also keeps the facts and description of the
// last file worked on, which the batch ends holding; the description is handed on only with the
// last state, since nobody reads it while the batch runs and a window would lay out its text for
// every file.
class BatchShow
{
public:
    explicit BatchShow(BatchReport& report) : report_(report) {}

    // The view from the files as they stand, shown at a reader's rate.
    void refresh(const ListOrder& order, const std::vector<std::unique_ptr<FileJob>>& jobs);
    // The file is the last one worked on: its facts, and its description if its probe began.
    void takeAsLast(const FileJob& job);
    // The view from the files as they stand, shown now, with the description: the last state.
    void showLast(const ListOrder& order, const std::vector<std::unique_ptr<FileJob>>& jobs);
    // The facts of the last file worked on.
    const Tffinfo& last() const { return last_; }

private:
    void update(const ListOrder& order, const std::vector<std::unique_ptr<FileJob>>& jobs);

    BatchReport& report_;
    Tffinfo last_;
    BatchView view_;
    std::optional<std::string> description_; // of the last file worked on, not yet handed on
    PacedShow paced_{[this] { report_.show(view_); }};
};

} // namespace velmora
