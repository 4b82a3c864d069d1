// The probe's description in edit1, the main window's field: all of it, within its limit, and
// without the earlier text kept for undo.
#include "batch/getfileinfo.h"
#include "tests/support/fake_encoder.h"
#include "ui/probe_edit1.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>

namespace velmora
{
namespace
{

TEST(ProbeEdit1, KeepsTextBeyondQLineEditsDefaultLimit)
{
    // 40000 characters of metadata before the duration line.
    test::FakeEncoder fake("repeat 4000 0123456789\nout \\n  Duration: 01:00:00.00, bitrate: 1 "
                           "kb/s\\n\n");
    QLineEdit edit1;
    Tffinfo info;
    std::string reason;
    ASSERT_TRUE(getfileinfo(reason, fake.file("in.mp3"), info, edit1)) << reason;
    std::string expected;
    for (int i = 0; i < 4000; ++i)
        expected += "0123456789";
    expected += "\n  Duration: 01:00:00.00, bitrate: 1 kb/s\n";
    EXPECT_EQ(edit1.text().toStdString(), expected);
    EXPECT_EQ(info.duration.text, "01:00:00.00");
}

TEST(ProbeEdit1, AnEndlessDescriptionShowsItsFirstPartWithoutUndo)
{
    // 2 MB of metadata, the duration, then far more than the probe keeps.
    test::FakeEncoder fake("repeat 200000 0123456789\nout \\n  Duration: 01:00:00.00, bitrate: 1 "
                           "kb/s\\n\nrepeat 1000000 0123456789\n");
    QLineEdit edit1;
    edit1.setText("an earlier description");
    Tffinfo info;
    std::string reason;
    ASSERT_TRUE(getfileinfo(reason, fake.file("in.mp3"), info, edit1)) << reason;
    EXPECT_EQ(static_cast<std::size_t>(edit1.text().size()), edit1Limit);
    EXPECT_TRUE(edit1.text().startsWith("0123456789"));
    EXPECT_FALSE(edit1.isUndoAvailable()) << "the earlier text was kept for undo";
}

} // namespace
} // namespace velmora
