#pragma once

#include "encoder/command.h"

#include <memory>
#include <sys/types.h>

class QProcess;

namespace velmora
{

class ChildSetup;

// An encoder run that feeds another run through a pipe: it writes into a descriptor it inherits
// ("pipe:N"), its own text goes nowhere, and it runs in a process group of its own, listed with
// the janitor like every run's. The group is ended on every way out.
class FeederRun
{
public:
    FeederRun();
    ~FeederRun();
    FeederRun(const FeederRun&) = delete;
    FeederRun& operator=(const FeederRun&) = delete;

    // False when the run could not be started. The descriptor is taken as runclient takes its
    // inherited one: closed once the child holds its own, and on every way out.
    bool start(const Command& command, int descriptor);
    // Ends the whole group now, whatever it was doing, and reaps it.
    void stop();

private:
    std::unique_ptr<ChildSetup> setup_;
    std::unique_ptr<QProcess> process_;
    int null_ = -1;
    pid_t group_ = 0;
};

} // namespace velmora
