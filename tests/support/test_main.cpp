#include "encoder/checkclient.h"
#include "encoder/janitor.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/velmora_application.h"

#include <gtest/gtest.h>

// Every test binary runs with the program's application object (offscreen), as the program does.
// An error that reaches the general error display unasked fails the test that caused it.
int main(int argc, char* argv[])
{
    // As the program does, before any thread exists.
    velmora::janitor::start();
    velmora::VelmoraApplication app(argc, argv);
    velmora::test::ScriptedDialogs unexpected;
    unexpected.onMessage = [](const velmora::test::ScriptedDialogs::Message& m) {
        ADD_FAILURE() << "general error display: " << m.text.toStdString();
    };
    app.setDialogs(&unexpected);
    // The encoder's version, which the batch consults, as start-up reads it from the banner.
    std::string code;
    velmora::checkclient(code);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
