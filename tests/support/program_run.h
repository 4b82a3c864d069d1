#pragma once

#include <QStringList>

#include <string>

namespace velmora::test
{

// A program run to its end: its exit status (-1 when it did not end by itself in time) and what
// it wrote, its standard output and error kept apart.
struct Ran {
    int status = -1;
    std::string out, err;
};

Ran runProgram(const QString& program, const QStringList& args, int timeoutMs = 180000);

} // namespace velmora::test
