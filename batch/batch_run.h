#pragma once

#include "batch/batch_account.h"
#include "batch/batch_report.h"
#include "rules/ffinfo.h"

namespace velmora
{

class BatchFiles;
class JobSettings;
class ParallelBatch;

// The files that the batch of `items` must never write over, known before its first file: its
// inputs, and the output folders of the files found in sub-folders, so that no output file takes
// a name that one of those folders needs ("B.wav" from "B.flac" beside a folder "B.wav/": the
// file takes "NEW_B.wav") and the file and the folder can both exist.
BatchFiles batchFilesOf(const std::vector<BatchItem>& items, const JobSettings& settings);

// A batch from its first file to its end: each file probed, converted into a temporary file and
// placed under its output's name, one at a time or several at once, with the same outcome either
// way. What becomes of each file goes to the account; the report sees the batch as it runs.
class BatchRun
{
public:
    // `last` receives the facts of each file probed; at the end it holds the last file's.
    BatchRun(BatchOrder order, BatchReport& report, Tffinfo& last);

    // Runs the batch to its end inside local event loops. An error raised by a file's work is
    // raised again here, once every encoder has ended and no temporary file is left.
    BatchEnd run();
    // Cancel: every running encoder is stopped at once; the batch ends as soon as they have.
    void stop();

    const BatchAccount& account() const { return account_; }

private:
    BatchEnd runInOrder(class BatchFiles& files);

    const BatchOrder order_;
    BatchReport& report_;
    Tffinfo& last_;
    BatchAccount account_;
    bool stopped_ = false;
    ParallelBatch* parallel_ = nullptr; // while several files are converted at once
};

} // namespace velmora
