#pragma once

#include <QTest>

#include <fstream>
#include <functional>
#include <string>

#include <sys/types.h>

namespace velmora::test
{

// Whether the condition holds within the time, looked at every 10 ms while events are processed.
inline bool eventually(const std::function<bool()>& condition, int milliseconds = 5000)
{
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (condition())
            return true;
        QTest::qWait(10);
    }
    return condition();
}

// The process number that a file holds; 0 while it holds none.
inline pid_t pidIn(const std::string& file)
{
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
inline bool processGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return !stat || !std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z";
}

} // namespace velmora::test
