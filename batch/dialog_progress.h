#pragma once

#include "batch/file_progress.h"
#include "batch/progress_pacer.h"
#include "batch/time_left.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace velmora
{

class BatchHost;
class Tprogress;

// A file's progress shown straight in the progress dialog, as when files go one at a time: the
// gauge at the file's place among the host's rows (the dialog's fileindex), its clock in Label1,
// and Cancel read from the host's stopflag.
class DialogProgress final : public FileProgress
{
public:
    DialogProgress(BatchHost& host, Tprogress& dialog) : host_(host), dialog_(dialog) {}

    bool stopRequested() const override;
    void progress(long double seconds, double total, const std::string& label) override;

private:
    BatchHost& host_;
    Tprogress& dialog_;
};

// The same for a whole batch of files one after the other, paced (progress_pacer.h): the file,
// its clock and the gauge are kept as reported and shown at a reader's rate, the latest always.
// The probe's description goes to edit1 only when flush() shows the last state: edit1 is the
// probe's buffer, which nobody reads while the batch runs, and laying out its text for every file
// would cost more than the rest of the dialog.
class PacedDialogProgress final : public FileProgress, public DescriptionSink
{
public:
    PacedDialogProgress(BatchHost& host, Tprogress& dialog);

    // A file starts: its path in Label2, "Process ......" in Label1.
    void startFile(const std::string& path);
    void flush();

    bool stopRequested() const override;
    void progress(long double seconds, double total, const std::string& label) override;
    void begin() override;
    void show(const std::string& collected) override;

private:
    void present();
    BatchAudio audio() const;

    BatchHost& host_;
    Tprogress& dialog_;
    // The batch's audio: the files before the current one are done (the batch stops at a file
    // that is not placed); the current one is at `current_` of `currentTotal_`.
    int started_ = 0;
    double doneAudio_ = 0;
    std::vector<double> doneDurations_;
    double current_ = 0, currentTotal_ = 0;
    std::optional<QString> file_, status_;
    std::optional<int> gauge_;
    std::optional<std::string> description_;
    PacedShow paced_;
};

} // namespace velmora
