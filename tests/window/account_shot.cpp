// Runs a real batch that goes on past two files that are not audio, opens its account from the
// end message's "Details..." and saves a picture of it, for a person to look at:
// account_shot <png>. Meant to run under Xvfb or headless.
#include "tests/support/scripted_dialogs.h"
#include "ui/account_dialog.h"
#include "ui/forms.h"
#include "ui/p_progress.h"
#include "ui/velmora_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    velmora::VelmoraApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: account_shot <png>\n");
        return 2;
    }
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QTemporaryDir dir;
    const QString music = dir.filePath(QStringLiteral("Music"));
    QDir().mkpath(music);
    // Talks with half a second of silence at each end, and two files that are not audio.
    const struct {
        const char* name;
        int seconds;
    } talks[] = {
        {"Interview, part 1.wav", 12}, {"Interview, part 2.wav", 9}, {"Interview, part 3.wav", 15}};
    QStringList paths;
    for (const auto& talk : talks) {
        const QString path = music + QLatin1Char('/') + QString::fromLatin1(talk.name);
        const QString source =
            QStringLiteral(
                "aevalsrc=exprs='if(between(t,0.5,%1),0.4*sin(2*PI*220*t),0)':s=44100:d=%2")
                .arg(talk.seconds - 0.5)
                .arg(talk.seconds);
        if (QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                              {"-v", "error", "-f", "lavfi", "-i", source, "-y", path}) != 0)
            return 1;
        paths << path;
    }
    for (const char* name : {"notes.wav", "cover.mp3"}) {
        QFile file(music + QLatin1Char('/') + QString::fromLatin1(name));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("not audio\n");
        paths.insert(paths.size() - 1, file.fileName());
    }

    velmora::test::ScriptedDialogs dialogs;
    app.setDialogs(&dialogs);
    velmora::Forms<> forms(dialogs);
    velmora::Tmain& main = forms.main;
    main.show();
    for (const QString& path : paths)
        main.add_file_b(path.toStdString());
    main.radio_beginend->setChecked(true);
    main.cbk_goon->setChecked(true);
    const QString out = dir.filePath(QStringLiteral("Trimmed"));
    QDir().mkpath(out);
    dialogs.folderAnswers.push_back(out);
    dialogs.detailsAnswers.push_back(true);
    int status = 1;
    dialogs.onMessage = [&](const velmora::test::ScriptedDialogs::Message&) {
        QTimer::singleShot(300, [&] {
            QWidget* account = QApplication::activeModalWidget();
            if (dynamic_cast<velmora::AccountDialog*>(account) == nullptr)
                return;
            status = account->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
            account->close();
        });
    };
    main.BitBtn1Click();
    return status;
}
