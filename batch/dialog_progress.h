#pragma once

#include "batch/file_progress.h"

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

} // namespace velmora
