/*
 * Tests the program's startup. With a working encoder it builds the main window and runs the event
 * loop until that window closes. Without an encoder, or when the check finds no banner, it shows
 * one message and creates no main window. The dialogs callback records what was on screen at the
 * moment the message appeared, so the tests can check that the splash was still showing and no
 * main window existed.
 */
#include "app/startup.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/p_progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>

using namespace velmora;
using velmora::test::FakeEncoder;
using velmora::test::ScriptedDialogs;

namespace
{

// Searches only the application's top-level widgets by object name and returns nullptr if none
// matches, so a null result means that window does not exist.
QWidget* topLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

// The defaults are the opposite of what the failure test expects, with exitCode -1, mainExisted
// true and splashVisible false, so the checks fail if the message callback never runs.
struct Failure {
    int exitCode = -1;
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::error;
    bool mainExisted = true;
    bool splashVisible = false;
};

Failure startAndFail()
{
    ScriptedDialogs dialogs;
    Failure seen;
    // Runs while the message is up, so the main window and splash checks describe the screen at
    // that moment, not after runStartup returns.
    dialogs.onMessage = [&](const ScriptedDialogs::Message& m) {
        seen.text = m.text;
        seen.caption = m.caption;
        seen.icon = m.icon;
        seen.mainExisted = topLevel("main") != nullptr;
        QWidget* flash = topLevel("flash");
        seen.splashVisible = flash != nullptr && flash->isVisible();
    };
    seen.exitCode = runStartup(*qApp, dialogs);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // Checked after runStartup returns: a failed start must leave no main window behind.
    EXPECT_EQ(topLevel("main"), nullptr);
    return seen;
}

} // namespace

TEST(Startup, WithTheRealEncoderTheWindowsAreCreatedAndTheLoopRuns)
{
    ScriptedDialogs dialogs;
    bool checked = false;
    // The check itself runs the event loop, so wait for the main window rather than for the
    // first timer tick.
    QTimer poll;
    // Checks the main window once it exists and is visible, then stops polling so the checks run
    // only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* main = topLevel("main");
        if (main == nullptr || !main->isVisible())
            return;
        poll.stop();
        EXPECT_EQ(main->windowTitle(), "Velmora 1.1.9");
        EXPECT_EQ(QCoreApplication::applicationName(), "Velmora");
        const auto* progress = main->findChild<Tprogress*>("progress");
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->jobs(), 3) << "the command line's number of files at once";
        EXPECT_NE(main->findChild<QWidget*>("about"), nullptr);
        EXPECT_EQ(topLevel("flash"), nullptr) << "the splash is gone before the loop runs";
        checked = true;
        // Closing the main window ends the event loop, which lets runStartup return 0 below.
        main->close();
    });
    poll.start(5);
    // The 3 is the command line's number of files at once, which the poll reads back through
    // progress->jobs().
    EXPECT_EQ(runStartup(*qApp, dialogs, 3), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(Startup, FailuresShowTheCodeAndEndWithoutAnyWindow)
{
    struct Case {
        const char* name;
        const char* script; // nullptr: no encoder at all
        const char* text;
    };
    const Case cases[] = {
        {"no client.exe", nullptr, "Client program error! 002"},
        {"no banner", "out usage: ffmpeg [options]\nexit 1\n", "Client program error! "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEncoder fake(c.script ? c.script : "");
        // A null script means the encoder program must be absent, so the file the fake created is
        // deleted.
        if (!c.script)
            std::filesystem::remove(fake.clientPath());
        // A program that passed no check yet has only the platform's default name.
        QCoreApplication::setApplicationName(QStringLiteral("velmora-default"));
        const Failure seen = startAndFail();
        EXPECT_EQ(seen.exitCode, 0);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.icon, MessageIcon::none);
        EXPECT_EQ(seen.caption, "velmora-default") << "the title is set only after a good check";
        EXPECT_FALSE(seen.mainExisted);
        EXPECT_TRUE(seen.splashVisible) << "the splash stays behind the message";
    }
}
