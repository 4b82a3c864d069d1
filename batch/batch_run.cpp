#include "batch/batch_run.h"

#include "batch/file_progress.h"
#include "batch/file_work.h"
#include "batch/output_files.h"
#include "batch/output_names.h"
#include "batch/parallel_batch.h"
#include "batch/progress_pacer.h"
#include "encoder/probe_helper.h"
#include "rules/conversion_command.h"
#include "rules/job_count.h"
#include "rules/job_settings.h"
#include "rules/progress_line.h"

#include <QElapsedTimer>
#include <QThread>

#include <utility>

namespace velmora
{

namespace
{

// The reports of files going one after the other, kept as they come and shown at a reader's rate
// (progress_pacer.h), the latest always. The probe's description is handed on only when the last
// state is shown: nobody reads it while the batch runs, and a window would lay out its text for
// every file.
class InOrderProgress final : public FileProgress, public DescriptionSink
{
public:
    InOrderProgress(BatchReport& report, int rows, const bool& stopped)
        : report_(report), rows_(rows), stopped_(stopped), paced_([this] { present(); })
    {
    }

    // A file starts: "Process ......" until its encoder reports.
    void startFile(int row, const std::string& path)
    {
        if (started_ > 0 && currentTotal_ > 0) {
            doneDurations_.push_back(currentTotal_);
            doneAudio_ += currentTotal_;
        }
        ++started_;
        current_ = currentTotal_ = 0;
        view_.path = path;
        view_.label = "Process ......";
        view_.done = row;
        paced_.request();
    }
    // The file's place for the gauge, once it is probed.
    void setFileindex(int row)
    {
        view_.fileindex = row;
        report_.fileProbed(row);
    }

    // The file at `row` has its final outcome.
    void fileEnded(int row)
    {
        view_.done = row + 1;
        paced_.request();
    }

    void flush()
    {
        paced_.flush();
        if (description_)
            report_.describe(*std::exchange(description_, std::nullopt));
    }

    bool stopRequested() const override { return stopped_ || report_.stopRequested(); }
    void progress(long double seconds, double total, const std::string& label) override
    {
        view_.gauge = gaugePosition(seconds, total, view_.fileindex, rows_, report_.gaugeMaximum());
        view_.label = label;
        current_ = static_cast<double>(seconds);
        currentTotal_ = total;
        paced_.request();
    }
    void begin() override { description_ = std::string(); }
    void show(const std::string& collected) override { description_ = collected; }

private:
    void present()
    {
        // The files before the current one are done (the batch stops at a file that is not
        // placed, or records it and goes on); the current one is at `current_`.
        view_.audio = BatchAudio{doneAudio_ + current_, doneDurations_, rows_ - started_};
        if (currentTotal_ > 0)
            view_.audio.durations.push_back(currentTotal_);
        else if (started_ > 0)
            ++view_.audio.unknown;
        report_.show(view_);
    }

    BatchReport& report_;
    const int rows_;
    const bool& stopped_;
    BatchView view_;
    int started_ = 0;
    double doneAudio_ = 0;
    std::vector<double> doneDurations_;
    double current_ = 0, currentTotal_ = 0;
    std::optional<std::string> description_;
    PacedShow paced_;
};

} // namespace

BatchRun::BatchRun(BatchOrder order, BatchReport& report, Tffinfo& last)
    : order_(std::move(order)), report_(report), last_(last)
{
}

BatchFiles batchFilesOf(const std::vector<BatchItem>& items, const JobSettings& settings)
{
    std::vector<std::string> inputs;
    for (const BatchItem& item : items)
        inputs.push_back(item.path);
    BatchFiles files(inputs);
    for (const BatchItem& item : items) {
        const std::string folder = outputFolderOf(settings.outputFolder, item.subfolder);
        // The folder and each one above it, up to the output folder.
        for (std::size_t end = folder.size(); end > settings.outputFolder.size();
             end = folder.rfind('/', end - 1))
            files.reserveFolder(folder.substr(0, end));
    }
    return files;
}

BatchEnd BatchRun::run()
{
    QElapsedTimer wall;
    wall.start();
    // The probe's helpers stay for the batch's files only.
    struct CloseHelpers {
        ~CloseHelpers() { ProbeHelperPool::instance().closeIdle(); }
    } closeHelpers;
    const int rows = static_cast<int>(order_.items.size());
    std::vector<std::string> paths;
    account_ = BatchAccount{};
    account_.outputFolder = order_.settings.outputFolder;
    for (const BatchItem& item : order_.items) {
        paths.push_back(item.path);
        FileOutcome outcome;
        outcome.input = item.path;
        account_.files.push_back(std::move(outcome));
    }
    struct WallTime {
        BatchAccount& account;
        QElapsedTimer& wall;
        ~WallTime() { account.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9; }
    } wallTime{account_, wall};
    // Known before the first file: no output may replace a later input before its turn.
    BatchFiles files = batchFilesOf(order_.items, order_.settings);
    const int jobs =
        jobsForBatch(order_.jobs, rows, QThread::idealThreadCount(), freeDescriptors());
    if (jobs <= 1)
        return runInOrder(files);

    ParallelBatch batch(report_, order_, last_, files, jobs, account_);
    parallel_ = &batch;
    struct Detach {
        ParallelBatch*& parallel;
        ~Detach() { parallel = nullptr; }
    } detach{parallel_};
    if (stopped_)
        batch.stop();
    return batch.run();
}

BatchEnd BatchRun::runInOrder(BatchFiles& files)
{
    const int rows = static_cast<int>(order_.items.size());
    InOrderProgress progress(report_, rows, stopped_);
    // Whatever way the batch ends, the report shows its last state.
    struct Flush {
        InOrderProgress& progress;
        ~Flush() { progress.flush(); }
    } flush{progress};
    for (int row = 0; row < rows; ++row) {
        if (progress.stopRequested())
            return BatchEnd::stopped;
        const BatchItem& item = order_.items[static_cast<std::size_t>(row)];
        progress.startFile(row, item.path);
        last_ = Tffinfo{};

        FileWork work(item.path, last_, item.subfolder, item.levels);
        work.probe(progress, progress);
        if (work.state() == FileWork::State::probed)
            progress.setFileindex(row);
        work.convert(order_.settings, progress);
        work.place(order_.settings, files);
        FileOutcome& outcome = account_.files[static_cast<std::size_t>(row)];
        work.describe(outcome, order_.settings, files);
        if (work.state() == FileWork::State::placed) {
            progress.fileEnded(row);
            report_.fileEnded(row, outcome);
            continue;
        }
        // A file that Cancel stopped is not reported.
        if (work.state() != FileWork::State::failed)
            return BatchEnd::stopped;
        progress.fileEnded(row);
        report_.fileEnded(row, outcome);
        if (order_.goOn)
            continue;
        progress.flush();
        report_.failed(item.path, outcome.message, outcome.detail);
        return BatchEnd::failed;
    }
    return progress.stopRequested() ? BatchEnd::stopped : BatchEnd::completed;
}

void BatchRun::stop()
{
    stopped_ = true;
    if (parallel_ != nullptr)
        parallel_->stop();
}

} // namespace velmora
