/*
 * Carries one file through probe, conversion and placing, with state_ gating each step so that it
 * runs only from the state the previous step left. Each step clears detail_ before it begins. Any
 * failure goes through fail(), which removes the temporary file and sets state_ to stopped, with
 * an empty message, or to failed, with message_ set. The probe writes into ffinfo_, a reference to
 * a Tffinfo owned elsewhere. describe() and detail() turn the final state into a FileOutcome for
 * the report.
 */
#include "batch/file_work.h"

#include "batch/conversion_run.h"
#include "batch/file_progress.h"
#include "batch/getfileinfo.h"
#include "rules/progress_line.h"

#include <cstring>

namespace velmora
{

void FileWork::probe(DescriptionSink& description, FileProgress& report)
{
    // A call after a failure, stop or later step does nothing.
    if (state_ != State::started)
        return;
    const auto stopRequested = [&report] { return report.stopRequested(); };
    std::string reason;
    detail_.clear();
    bool probed = getfileinfo(reason, path_, ffinfo_, description, stopRequested, &detail_);
    // The probe is retried once, but not when Cancel caused the first failure.
    if (!probed && !report.stopRequested()) {
        // The fields keep what the first attempt found.
        detail_.clear();
        probed = getfileinfo(reason, path_, ffinfo_, description, stopRequested, &detail_);
    }
    if (!probed) {
        // When Cancel caused the failure, the work becomes stopped and its reason is dropped.
        fail(report.stopRequested(), std::string(loadError) + reason);
        return;
    }
    // filename is set only after a successful probe.
    ffinfo_.filename = path_;
    state_ = State::probed;
}

void FileWork::convert(const JobSettings& settings, FileProgress& report)
{
    if (state_ != State::probed)
        return;
    std::string reason;
    detail_.clear();
    // The temporary file is made in the output's folder, so that folder is made first.
    std::string failedFolder;
    // A nonzero return is an errno value, and failedFolder names the folder that could not be
    // made.
    if (const int error = makeOutputFolder(place_, failedFolder)) {
        detail_ = failedFolder + ": " + ::strerrordesc_np(error);
        fail(false, std::string(processError) + "Conversion failed");
        return;
    }
    output_.emplace(temporaryPathFor(place_));
    const ConversionRun run = convertInto(reason, ffinfo_, settings, report, output_->path(),
                                          &detail_, levelsIfUnchanged(levels_, path_));
    if (run.stopped || !run.result) {
        // Cancel arriving during a failed run also counts as stopped, not failed.
        fail(run.stopped || report.stopRequested(), std::string(processError) + reason);
        return;
    }
    outputSeconds_ = static_cast<double>(run.outputSeconds);
    state_ = State::converted;
}

bool FileWork::place(BatchFiles& files, bool mayRetry)
{
    // Placing an already placed work returns true again; any other state returns false.
    if (state_ != State::converted)
        return state_ == State::placed;
    std::string reason;
    detail_.clear();
    Placement placement;
    if (!placeConverted(reason, output_->path(), place_, &files, &detail_, &placement)) {
        message_ = std::string(processError) + reason;
        // With mayRetry the state stays converted and output_ is kept, so place() can be called
        // again.
        if (!mayRetry)
            fail(false, message_);
        return false;
    }
    output_->release();
    output_.reset();
    placedPath_ = placement.path;
    trashPath_ = placement.trashPath;
    state_ = State::placed;
    return true;
}

void FileWork::describe(FileOutcome& outcome, const BatchFiles& files) const
{
    const double before = ffinfo_.duration.seconds;
    // A duration of 0 or less is reported as -1, meaning unknown.
    outcome.secondsBefore = before > 0 ? before : -1;
    switch (state_) {
    case State::placed:
        outcome.state = FileOutcome::State::converted;
        outcome.output = placedPath_;
        outcome.trashPath = trashPath_;
        outcome.secondsAfter = outputSeconds_;
        break;
    case State::failed:
        outcome.state = FileOutcome::State::failed;
        outcome.message = message_;
        outcome.detail = detail(files);
        break;
    // started, probed, converted and stopped all report as cancelled.
    default:
        outcome.state = FileOutcome::State::cancelled;
        break;
    }
}

std::string FileWork::detail(const BatchFiles& files) const
{
    // With a temporary file still present, detail_ is returned naming the output as files
    // currently decide it.
    if (!output_)
        return detail_;
    return withOutputName(detail_, output_->path(), outputPath(place_, &files));
}

void FileWork::discard()
{
    if (output_)
        output_->remove();
    // placed and failed are final; every other state becomes stopped.
    if (state_ != State::placed && state_ != State::failed)
        state_ = State::stopped;
}

void FileWork::fail(bool stopped, const std::string& message)
{
    if (output_)
        output_->remove(); // the name stays: the encoder's reason may mention it
    state_ = stopped ? State::stopped : State::failed;
    message_ = stopped ? std::string() : message;
}

} // namespace velmora
