#pragma once

// The engine's reports kept as plain values, so that a test drives the batch, a conversion or a
// probe directly, as velmora-cli does, and asserts on what it was told.

#include "batch/batch_account.h"
#include "batch/batch_report.h"
#include "batch/file_progress.h"
#include "rules/ffinfo.h"
#include "rules/field_texts.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::test
{

// Cancel for a run: set, or asked whenever the engine asks, so that a test stops at a chosen
// moment of a run.
struct StopRequest {
    bool stop = false;
    std::function<bool()> stopWhen;

    bool requested() const { return stop || (stopWhen && stopWhen()); }
};

// A batch's front end that records everything the batch reports.
class RecordingReport final : public BatchReport
{
public:
    struct Failure {
        std::string path, text, detail;
    };

    explicit RecordingReport(int gaugeMaximum = 100) : gaugeMaximum_(gaugeMaximum) {}

    // Runs the batch of `order` to its end with this report, as velmora-cli does; its account is
    // kept here. An error raised by the batch goes on to the caller.
    BatchEnd run(BatchOrder order);

    int gaugeMaximum() const override { return gaugeMaximum_; }
    bool stopRequested() const override { return cancel.requested(); }
    void show(const BatchView& view) override;
    void fileEnded(int row, const FileOutcome& outcome) override;
    void describe(const std::string& description) override { descriptions.push_back(description); }
    void failed(const std::string& path, const std::string& text,
                const std::string& detail) override
    {
        failures.push_back({path, text, detail});
    }

    // The failure that stopped the batch as the window's message words it: the file's path, the
    // failure's text and the encoder's own reason, a line each; empty when nothing stopped it.
    std::string failureText() const;
    // Whether the batch ended as the window's completion message says: every file converted.
    bool completed() const;

    StopRequest cancel;
    std::vector<BatchView> views;
    std::vector<int> fileStarts; // the rows shown, each time the row shown changed
    std::vector<int> endedRows;  // in the order their outcomes came
    std::vector<FileOutcome> outcomes;
    std::vector<std::string> descriptions;
    std::vector<Failure> failures;
    BatchEnd end = BatchEnd::stopped;
    bool ran = false; // run() came back, error or not
    BatchAccount account;

private:
    int gaugeMaximum_;
};

// A file's progress as the engine reports it while one conversion runs, with the gauge worked out
// as a batch of one file places it.
class RecordedProgress final : public FileProgress
{
public:
    struct Step {
        long double seconds;
        double total;
        std::string label;
    };

    bool stopRequested() const override { return cancel.requested(); }
    void progress(long double seconds, double total, const std::string& label) override;

    StopRequest cancel;
    std::vector<Step> steps;
    int gauge = -1;    // of 100, for the file's row 0 of 1; -1 before the first report
    std::string label; // the encoder's clock, as last reported
};

// Where a probe's description goes, kept as text.
class RecordedDescription final : public DescriptionSink
{
public:
    void begin() override
    {
        ++begun;
        text.clear();
    }
    void show(const std::string& collected) override { text = collected; }

    std::string text;
    int begun = 0;
};

// Settings whose conversion is one encoder run, as a fake encoder's script plays it: trim at the
// beginning (trim all reads the file's levels in a run of its own first).
inline FieldTexts oneRunSettings()
{
    FieldTexts texts;
    texts.mode = Mode::trimBegin;
    return texts;
}

// One file's settings as texts and where its probe's description goes.
struct OneFile {
    FieldTexts settings = oneRunSettings();
    RecordedDescription description;
};

} // namespace velmora::test
