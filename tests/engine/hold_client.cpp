// Starts the encoder at clientpath() through runclient and waits for it for ever: a program that a
// test can kill in the middle of a run.
#include "encoder/clientpath.h"
#include "encoder/janitor.h"
#include "encoder/runclient.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    velmora::janitor::start();
    QCoreApplication app(argc, argv);
    std::string code;
    const std::string program = velmora::clientpath();
    return velmora::runclient(velmora::Command{{program}, program}, velmora::RunHooks{},
                              velmora::RunCodes{"1", "2", "3", "4"}, code)
               ? 0
               : 1;
}
