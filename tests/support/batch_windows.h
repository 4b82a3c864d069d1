#pragma once

#include "tests/support/scripted_dialogs.h"
#include "ui/forms.h"
#include "ui/list_preview.h"
#include "ui/p_progress.h"
#include "ui/velmora_application.h"

#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::test
{

inline const QString completed = QStringLiteral("The process completed successfully");

// The three windows wired as start-up wires them, with a person answering through the seam.
template <typename Main = Tmain> struct Windows {
    ScriptedDialogs dialogs;
    Forms<Main> forms{dialogs};
    Main& main = forms.main;
    Tprogress& progress = forms.progress;
    QTemporaryDir dir;
    std::vector<int> fileindexes; // distinct values seen while the batch ran

    Windows()
    {
        qobject_cast<VelmoraApplication*>(qApp)->setDialogs(&dialogs);
        // The batch's tests count the encoder's runs and children: the preview's own decoding
        // (tested on its own) stays out of them.
        main.preview->setEnabled(false);
        // A conversion is one encoder run, as a fake encoder's script plays it: trim all reads the
        // file's levels in a run of its own first, which its own tests cover.
        main.radio_begin->setChecked(true);
        // Every showing moves the gauge before the dialog takes its file's index: a gauge change
        // tells which file the showing before it belonged to, and process() adds the last one's.
        QObject::connect(progress.Gauge1, &QProgressBar::valueChanged, [this] {
            if (progress.isVisible())
                noteFileShown();
        });
    }
    ~Windows() { qobject_cast<VelmoraApplication*>(qApp)->setDialogs(nullptr); }

    // Adds a row as the person would; a file that cannot be opened stays as a row without a size.
    void add(const std::string& file)
    {
        try {
            main.add_file_b(file);
        } catch (const std::exception&) {
        }
    }

    std::string path(const std::string& name) const
    {
        return dir.path().toStdString() + "/" + name;
    }

    // Presses Process, answers the folder chooser with `out`, and waits for the completion timer.
    void process(const std::string& out)
    {
        dialogs.folderAnswers.push_back(QString::fromStdString(out));
        main.BitBtn1Click();
        EXPECT_FALSE(progress.isVisible());
        // Timer_endmsg fires 2 ms after the dialog has gone, when the batch enabled it; on a busy
        // machine that can take longer than any fixed pause.
        for (int waited = 0; main.Timer_endmsg->isActive() && waited < 10000; waited += 5)
            QTest::qWait(5);
        QTest::qWait(5);
        if (!fileindexes.empty())
            noteFileShown();
    }

    void noteFileShown()
    {
        if (fileindexes.empty() || fileindexes.back() != progress.fileindex)
            fileindexes.push_back(progress.fileindex);
    }

    int count(const QString& text) const
    {
        int n = 0;
        for (const auto& m : dialogs.messages)
            n += m.text == text;
        return n;
    }
};

} // namespace velmora::test
