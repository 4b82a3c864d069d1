#pragma once

#include "batch/batch_account.h"
#include "batch/batch_report.h"
#include "batch/batch_show.h"
#include "batch/list_order.h"
#include "rules/ffinfo.h"

#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace velmora
{

class BatchFiles;
class FileJob;
struct JobSettings;

// The files that the batch of `items` must never write over, known before its first file: its
// inputs, and the output folders of the files found in sub-folders, so that no output file takes
// a name that one of those folders needs ("B.wav" from "B.flac" beside a folder "B.wav/": the
// file takes "NEW_B.wav") and the file and the folder can both exist.
BatchFiles batchFilesOf(const std::vector<BatchItem>& items, const JobSettings& settings);

// A batch from its first file to its end: each file probed and converted into a temporary file in
// a worker thread of its own, as many at once as the order's jobs allow (one: one at a time), and
// placed under its output's name on this thread, in list order (ListOrder decides what happens
// when). What becomes of each file goes to the account; the report sees the batch as it runs, on
// this thread only.
class BatchRun : public QObject
{
public:
    BatchRun(BatchOrder order, BatchReport& report);
    ~BatchRun() override;

    // Runs the batch to its end inside a local event loop. An error raised by a file's work is
    // raised again here, once every encoder has ended and no temporary file is left.
    BatchEnd run();
    // Cancel: every running encoder is stopped at once; the batch ends as soon as they have.
    void stop();

    const BatchAccount& account() const { return account_; }
    // The facts of the last file worked on, as its probe found them.
    const Tffinfo& lastFile() const { return show_.last(); }

private:
    void advance();
    void perform(const ListOrder::Step& step);
    bool start(FileJob& job);
    void finish(const ListOrder::Step& step);
    void cancelUnfinished();
    void endEverything();
    // From a worker: the view is refreshed on this thread, once however many reports come first.
    void notify();
    void refresh();

    const BatchOrder order_;
    BatchReport& report_;
    BatchAccount account_;
    bool stopped_ = false; // Cancel before the batch began
    std::unique_ptr<BatchFiles> files_;
    std::optional<ListOrder> listOrder_;
    std::exception_ptr error_;
    std::atomic<bool> refreshPending_{false};
    BatchShow show_;
    QEventLoop loop_;
    // Last: their threads end before anything they report to goes.
    std::vector<std::unique_ptr<FileJob>> jobs_;
};

} // namespace velmora
