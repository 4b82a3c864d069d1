#pragma once

#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace velmora::test
{

// Installs our fake encoder as <temporary windows directory>/servicemirk927/client.exe with the
// given script, and points WINDIR there for the object's lifetime.
class FakeEncoder
{
public:
    explicit FakeEncoder(const std::string& script);
    ~FakeEncoder();
    FakeEncoder(const FakeEncoder&) = delete;
    FakeEncoder& operator=(const FakeEncoder&) = delete;

    void setScript(const std::string& script);
    // Makes client.exe a shell script that starts the fake as its child (not by exec), as a
    // wrapper script around ffmpeg would; the fake follows the same scripts.
    void wrapInShellScript();
    // The script of the start-th run only (counted from 1); the others follow the common one.
    void setScriptFor(int start, const std::string& script);
    int starts() const;      // how often the encoder has been started
    std::string dir() const; // the windows directory
    std::string clientPath() const;
    std::string file(const std::string& name) const; // a path inside the temporary directory

private:
    QTemporaryDir root_;
    std::string previousWindir_;
    bool hadWindir_ = false;
};

// Scripts for one input's runs of a kind, "probe" or "convert": the n-th run follows scripts[n-1],
// and every run after the last follows the last. Its runs are counted from then on, without the
// common count, which runs started at the same moment can both read before either writes it.
void setInputScripts(const std::string& input, const std::string& kind,
                     const std::vector<std::string>& scripts);
// How often the input's runs of that kind have started since setInputScripts.
int inputRuns(const std::string& input, const std::string& kind);

// Points WINDIR at a directory for the object's lifetime.
class WindirOverride
{
public:
    explicit WindirOverride(const std::string& value);
    ~WindirOverride();
    WindirOverride(const WindirOverride&) = delete;
    WindirOverride& operator=(const WindirOverride&) = delete;

private:
    std::string previous_;
    bool had_ = false;
};

// Runs `action` with no file descriptor left to open (the limit lowered to the lowest free one),
// then restores the limit.
void withNoFreeDescriptor(const std::function<void()>& action);

// Runs `action` with every descriptor taken while the limit stays high enough for a batch to
// convert several files at once (withNoFreeDescriptor's lowered limit makes it convert one at a
// time), then frees them. Left free: what `threads` Qt threads take for their own event loops,
// so that a batch's worker threads start and meet the shortage in their own work.
void withEveryDescriptorTaken(const std::function<void()>& action, int threads = 0);

// Live child processes of this process (zombies included) and its open file descriptors.
int childProcessCount();
// The same without the probe's helpers, which stay idle beside the encoders while a batch runs,
// and without a test's own sound server and its recorder (sound_server.h).
int encoderProcessCount();
// Each child's process id, state and command line, a line each: for a failure's message.
std::string childProcessList();
int openDescriptorCount();

} // namespace velmora::test
