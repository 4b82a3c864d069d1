/*
 * Runs a program with empty standard input and waits up to the given time for it. A run that does
 * not start, crashes or outlasts the time keeps status -1 and empty outputs.
 */
#include "tests/support/program_run.h"

#include <QProcess>

namespace velmora::test
{

Ran runProgram(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    Ran ran;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return ran;
    ran.status = process.exitCode();
    ran.out = process.readAllStandardOutput().toStdString();
    ran.err = process.readAllStandardError().toStdString();
    return ran;
}

} // namespace velmora::test
