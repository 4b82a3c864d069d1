#pragma once

#include "analysis/known_levels.h"
#include "batch/batch_account.h"
#include "batch/output_files.h"
#include "batch/output_names.h"
#include "rules/ffinfo.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora
{

class DescriptionSink;

// What a file's failure says before its reason: it could not be described, or not converted or
// placed.
inline constexpr std::string_view loadError = "File load error! ";
inline constexpr std::string_view processError = "Pre-process error! ";
class FileProgress;
struct JobSettings;

// One file's way through the batch, in its three steps: the probe, the conversion into a
// temporary file, and the placing of that file under the output's name. Each step runs only when
// the one before it succeeded. The steps are the same whether files go one at a time or several
// at once; only placing must happen in list order, since it decides the "NEW_" names.
class FileWork
{
public:
    enum class State { started, probed, converted, placed, failed, stopped };

    // The probe's findings go to `ffinfo`, which the work does not own; the output goes to `place`.
    // `levels`: the file's levels if they were read before, for a conversion that needs them.
    FileWork(std::string path, Tffinfo& ffinfo, OutputPlace place,
             std::optional<KnownLevels> levels = {})
        : path_(std::move(path)), place_(std::move(place)), levels_(std::move(levels)),
          ffinfo_(ffinfo)
    {
    }

    // Describes the file into ffinfo, with one immediate retry (a probe that Cancel ended is not
    // retried); its description goes to `description`.
    void probe(DescriptionSink& description, FileProgress& report);
    // Converts the probed file into a temporary file beside its output.
    void convert(const JobSettings& settings, FileProgress& report);
    // Gives the converted file its output's name among the batch's files, which receive it. When
    // it cannot and `mayRetry` is set, the converted file stays for another try (the failure's
    // text is there already) and false is returned; otherwise the work fails.
    bool place(BatchFiles& files, bool mayRetry = false);

    State state() const { return state_; }
    const std::string& path() const { return path_; }
    Tffinfo& ffinfo() { return ffinfo_; }
    // A failure's text: "File load error! <reason>" or "Pre-process error! <reason>".
    const std::string& message() const { return message_; }
    // The encoder's or the system's own reason for the failure, if it gave one, naming the output
    // as the batch's files have it decided now.
    std::string detail(const BatchFiles& files) const;

    // Where the output went, and where a file it replaced went in the trash, once placed.
    const std::string& placedPath() const { return placedPath_; }
    const std::string& trashPath() const { return trashPath_; }
    // The output's length, the encoder's last clock, once converted; -1 unknown.
    double outputSeconds() const { return outputSeconds_; }
    // The outcome's facts of this work: its state, failure, output and lengths.
    void describe(FileOutcome& outcome, const BatchFiles& files) const;

    // Ends the work as stopped and removes its temporary file.
    void discard();

private:
    void fail(bool stopped, const std::string& message);

    std::string path_;
    OutputPlace place_;
    std::optional<KnownLevels> levels_;
    Tffinfo& ffinfo_;
    State state_ = State::started;
    std::string message_;
    std::string detail_;
    std::optional<TemporaryOutput> output_;
    std::string placedPath_, trashPath_;
    double outputSeconds_ = -1;
};

} // namespace velmora
