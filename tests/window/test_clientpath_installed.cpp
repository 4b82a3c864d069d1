// The encoder location as the installed program has it: a relative windows directory, here
// "../relative/windows", set the way the installed program's entry sets its own.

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

// Every test of this program sees the installed program's setting.
[[maybe_unused]] const bool installed = [] {
    setBuiltInWindowsDirectory("../relative/windows");
    return true;
}();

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
