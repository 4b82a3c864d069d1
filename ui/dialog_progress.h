#pragma once

#include "batch/batch_report.h"
#include "batch/file_progress.h"

#include <string>

namespace velmora
{

class BatchHost;
class Tprogress;

// A file's progress shown straight in the progress dialog, as a single conversion shows it: the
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

// The progress dialog as the face of a batch: the file in Label2, its clock in Label1, the gauge,
// the time line; the last description in the main window's edit1; the failure that stops the
// batch in the dialog's message; Cancel read from the host's stopflag.
class DialogReport final : public BatchReport
{
public:
    DialogReport(BatchHost& host, Tprogress& dialog) : host_(host), dialog_(dialog) {}

    int gaugeMaximum() const override;
    bool stopRequested() const override;
    void show(const BatchView& view) override;
    void fileEnded(int, const FileOutcome&) override {}
    void describe(const std::string& description) override;
    void failed(const std::string& path, const std::string& text,
                const std::string& detail) override;

private:
    BatchHost& host_;
    Tprogress& dialog_;
};

} // namespace velmora
