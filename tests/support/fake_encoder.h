#pragma once

#include <QTemporaryDir>

#include <functional>
#include <string>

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

// Live child processes of this process (zombies included) and its open file descriptors.
int childProcessCount();
int openDescriptorCount();

} // namespace velmora::test
