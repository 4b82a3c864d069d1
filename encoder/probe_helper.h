#pragma once

// The probe helper (velmora-probe) describes files as `ffmpeg -i <file>` does, from one process
// that stays, instead of an encoder started for every file: starting ffmpeg costs far more than
// describing a short file. The program keeps idle helpers in a pool and uses one only where its
// text is the encoder's own: when the encoder is the system's ffmpeg and its banner names the
// libraries the helper runs with. Anything amiss (no helper, a helper that dies, hangs until
// stopped, or answers out of turn) ends that helper, and the caller asks the encoder instead.

#include "encoder/encoder_banner.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velmora
{

// Where the helper program is: in the build tree the one built there; the installed program
// names its own, relative to its executable, with setBuiltInProbeHelper.
std::string probeHelperPath();
// The system's ffmpeg that the helper's libraries belong to: the one the build found, or the
// one the installed program's encoder link points at.
std::string systemEncoderPath();
// Called once by the installed program, before anything probes. A relative helper path is taken
// from the directory of the program's executable.
void setBuiltInProbeHelper(const std::string& helper, const std::string& systemEncoder);

// Whether the helper may stand in for the encoder: the encoder (its location with links resolved)
// is the system's ffmpeg (resolved likewise), and the encoder's banner names the libraries and
// the configuration that the helper reported. Empty paths or banner never match.
bool probeHelperUsable(std::string_view encoder, std::string_view systemEncoder,
                       std::string_view banner, const EncoderLibraries& helper);

// Whether the helper's answer for `path` is the encoder's whatever the file, given the program's
// `environment` (as `environ`): not where the encoder's log is set up by the environment (colours
// forced by AV_LOG_FORCE_COLOR and its kin, a report by FFREPORT), nor for a path that the
// encoder's device input claims (/dev/video...).
bool helperAnswersAsEncoder(std::string_view path, const char* const* environment);

// The description as the encoder would have printed it: its banner, then the helper's text.
std::string composeDescription(std::string_view banner, std::string_view helperText);

// A helper's answer for one file.
struct HelperAnswer {
    enum class Status {
        described, // the file opened; text is ffmpeg's text after its banner
        failed,    // it did not open; text is ffmpeg's text after its banner
        stopped,   // the stop callback said stop; the helper was ended
        died,      // the helper ended (EOF, a crash) or could not be written to; it was ended
        malformed, // the answer was not a record, or too long; the helper was ended
        unsent,    // the path holds a zero byte and cannot be asked for; the helper stays
    };
    Status status = Status::died;
    std::string text;

    bool answered() const { return status == Status::described || status == Status::failed; }
};

// One running helper, used by one thread at a time (it may be handed between threads). It runs
// in a process group of its own, listed with the janitor; it ends with the program by the end of
// its input, never with the thread that started it.
class ProbeHelper
{
public:
    // Starts the helper and reads its hello, waiting as runclient waits (the event loop, with
    // `stop` asked at every pass). Null when it could not be started, said no proper hello, or
    // `stop` said stop; anything started is ended then.
    static std::unique_ptr<ProbeHelper> start(const std::string& program,
                                              const std::function<bool()>& stop = {});
    ~ProbeHelper();
    ProbeHelper(const ProbeHelper&) = delete;
    ProbeHelper& operator=(const ProbeHelper&) = delete;

    // Asks for the description of `path` and waits for it as start() waits for the hello.
    HelperAnswer describe(const std::string& path, const std::function<bool()>& stop = {});

    const EncoderLibraries& libraries() const { return libraries_; }
    pid_t pid() const { return pid_; }
    // Whether the helper has been ended (after a stop, a death or a bad answer).
    bool ended() const { return pid_ <= 0; }

private:
    enum class Wait { complete, stopped, died, malformed };

    ProbeHelper() = default;
    // Waits for one record whole and takes it from the channel.
    Wait readRecord(const std::function<bool()>& stop, std::string& kind, std::string& text);
    // Ends the whole group, reaps the helper and lets the janitor forget it.
    void end();

    int channel_ = -1;
    pid_t pid_ = 0;
    EncoderLibraries libraries_;
};

// The process-wide pool of idle helpers. Safe from any thread. A helper is started only for a
// caller that finds none idle, so there are never more helpers than callers at once.
class ProbeHelperPool
{
public:
    static ProbeHelperPool& instance();

    // An idle helper, or a new one of probeHelperPath() when none is idle; null when none could
    // be started (or `stop` said stop while it started).
    std::unique_ptr<ProbeHelper> acquire(const std::function<bool()>& stop = {});
    // Takes a helper back for the next caller; an ended one is dropped.
    void release(std::unique_ptr<ProbeHelper> helper);
    // Ends every idle helper (a batch's end calls it).
    void closeIdle();
    std::size_t idleCount() const;

private:
    ProbeHelperPool() = default;
    ~ProbeHelperPool();

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ProbeHelper>> idle_;
};

// The encoder's description of `path` made by a helper from the pool, when a helper may stand in
// for the encoder at `clientpath` (see probeHelperUsable; its banner comes from
// recordEncoderBanner). The caller runs the encoder as before whenever status is not described
// or failed.
struct HelperDescription {
    enum class Status {
        described, // the file opened
        failed,    // it did not
        unusable,  // no banner known yet, another encoder, or the helper is missing or differs
        stopped,
        broken, // the helper died or answered badly
    };
    Status status = Status::unusable;
    std::string description; // the whole description, banner first
};
HelperDescription describeWithHelper(const std::string& clientpath, const std::string& path,
                                     const std::function<bool()>& stop = {});

} // namespace velmora
