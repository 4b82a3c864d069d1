#pragma once

#include "encoder/command.h"

#include <functional>
#include <memory>
#include <string>

namespace velmora
{

// What a chunk or end hook may change about the run it belongs to.
struct RunState {
    bool result = false;
    bool endRun = false; // set by the chunk hook to end the run at once
    std::string& code;
    // Filled in before the end hook: whether the child ended by itself (not by a signal) and its
    // exit status.
    bool normalExit = false;
    int exitCode = -1;
};

// The caller's part of a captured run. Every hook is optional.
struct RunHooks {
    std::function<void()> start;
    // Asked at the top of every pass. Returning true stops the run: the child is terminated and
    // runclient returns what the hook left in `result`.
    std::function<bool(bool& result)> stop;
    std::function<void(const std::string& chunk, RunState& state)> chunk;
    std::function<void(RunState& state)> end;
    // A descriptor that the child keeps under its own number (for an argument "pipe:N"); -1 for
    // none. runclient takes it: the program's copy is closed once the child holds its own (so
    // that the pipe's end is the child's end) and on every way out.
    int inheritedDescriptor = -1;
};

// The caller's codes for the four failure points.
struct RunCodes {
    std::string pipe;  // 1: the channel to the child cannot be created
    std::string start; // 2: the child cannot be started
    std::string peek;  // 3: asking for pending output fails
    std::string read;  // 4: reading the output fails
};

// The largest chunk handed to the chunk hook.
inline constexpr int chunkSize = 512;

// Runs the command as a child whose standard output and standard error form one stream, hands
// every chunk of it (at most chunkSize bytes, cut at its first zero byte) to the hooks, and keeps
// the GUI responsive meanwhile. The arguments reach the child as the exact bytes given. The child
// runs in a process group of its own; that whole group is ended on every way out, including an
// exception from a hook, which then passes on to the caller, and also when the child ended by
// itself, so that nothing a wrapper started in the background outlives the run. Should the program
// be killed, the janitor (encoder/janitor.h) ends the group. Output is taken from the pipe only
// as fast as the hooks consume it, so a child that floods it waits instead of filling memory.
bool runclient(const Command& command, const RunHooks& hooks, const RunCodes& codes,
               std::string& code);

// runclient in two halves, for a caller with work of its own to do while the child starts up:
// start() starts the child, finish() then reads its output as runclient does. The child's output
// waits in the pipe meanwhile (and a child that fills the pipe waits too). Whatever of the run is
// still there when the object goes, finished or not, is ended as runclient ends it.
class ClientRun
{
public:
    ClientRun();
    ~ClientRun();
    ClientRun(const ClientRun&) = delete;
    ClientRun& operator=(const ClientRun&) = delete;

    // Starts the child; false, with `code` set from `codes`, when it cannot be started. The hooks
    // are kept (copied) for finish(); what they refer to must outlive it.
    bool start(const Command& command, const RunHooks& hooks, const RunCodes& codes,
               std::string& code);
    // After a successful start(): what runclient returns for the run. Called at most once.
    bool finish(std::string& code);

private:
    struct Run;
    std::unique_ptr<Run> run_;
};

} // namespace velmora
