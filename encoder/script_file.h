#pragma once

#include <string>

namespace velmora
{

// A filter script handed to the encoder as a file that exists only in memory: a long file's list
// of cuts is too long for a command line, and nothing is left on disk should the program be
// killed. The encoder, a child of this process, opens it by its /proc name while this object
// lives.
class ScriptFile
{
public:
    explicit ScriptFile(const std::string& text);
    ~ScriptFile();
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // The name under which a child opens it; empty when no such file could be made.
    std::string path() const;

private:
    int fd_ = -1;
};

} // namespace velmora
