// The encoder location as the installed program has it: this binary is built with the relative
// windows directory "../relative/windows", the way the installed executable carries its own.

#include "encoder/clientpath.h"
#include "tests/support/fake_encoder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>

using namespace velmora;
using velmora::test::WindirOverride;

namespace
{

std::string besideThisProgram(const char* relative)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + '/' + relative).toStdString();
}

void expectBesideThisProgram()
{
    EXPECT_EQ(windowsDirectory(), besideThisProgram("../relative/windows"));
    EXPECT_EQ(clientpath(), besideThisProgram("../relative/windows/servicemirk927/client.exe"));
}

} // namespace

TEST(InstalledClientpath, WithWindirEmptyTheDirectoryIsTakenFromTheExecutablesOwn)
{
    WindirOverride windir("");
    expectBesideThisProgram();
}

TEST(InstalledClientpath, WithWindirUnsetTheDirectoryIsTakenFromTheExecutablesOwn)
{
    WindirOverride restore("");
    ::unsetenv("WINDIR");
    expectBesideThisProgram();
}

TEST(InstalledClientpath, WindirStillComesFirst)
{
    WindirOverride windir("/some/where/../else");
    EXPECT_EQ(windowsDirectory(), "/some/where/../else");
    EXPECT_EQ(clientpath(), "/some/where/../else/servicemirk927/client.exe");
}
