#include "encoder/checkclient.h"
#include "encoder/janitor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>

// The engine's tests run as velmora-cli does: the janitor first, before any thread exists, then a
// core application without widgets, and the encoder's version read from its banner.
int main(int argc, char* argv[])
{
    velmora::janitor::start();
    QCoreApplication app(argc, argv);
    std::string code;
    velmora::checkclient(code);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
