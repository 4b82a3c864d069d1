/*
 * RecordingReport runs a batch with itself as the batch's report, appending each view, ended file,
 * description and failure to its public vectors, and judges completion from them afterwards.
 * RecordedProgress keeps each progress step with its gauge.
 */
#include "tests/support/recording_report.h"

#include "batch/batch_run.h"
#include "rules/progress_line.h"

namespace velmora::test
{

BatchEnd RecordingReport::run(BatchOrder order)
{
    BatchRun batch(std::move(order), *this);
    // account and ran are set on both paths, so a test can read them after the batch threw.
    try {
        end = batch.run();
    } catch (...) {
        account = batch.account();
        ran = true;
        throw;
    }
    account = batch.account();
    ran = true;
    return end;
}

void RecordingReport::show(const BatchView& view)
{
    // A row is added only when it differs from the last one added; a row shown again after another
    // is added again.
    if (fileStarts.empty() || fileStarts.back() != view.fileindex)
        fileStarts.push_back(view.fileindex);
    views.push_back(view);
}

void RecordingReport::fileEnded(int row, const FileOutcome& outcome)
{
    endedRows.push_back(row);
    outcomes.push_back(outcome);
}

std::string RecordingReport::failureText() const
{
    if (failures.empty())
        return {};
    // Only the first failure is worded.
    const Failure& failure = failures.front();
    return failure.path + "\n" + failure.text +
           (failure.detail.empty() ? "" : "\n" + failure.detail);
}

bool RecordingReport::completed() const
{
    return ran && end == BatchEnd::completed && failures.empty() &&
           account.count(FileOutcome::State::failed) == 0;
}

void RecordedProgress::progress(long double seconds, double total, const std::string& text)
{
    steps.push_back({seconds, total, text});
    gauge = gaugePosition(seconds, total, 0, 1);
    label = text;
}

} // namespace velmora::test
