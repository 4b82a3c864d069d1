// Prints the accessibility tree of the main window and of the about box as a screen reader
// sees it: one line per accessible with its object name, role and name, marked when it takes
// the keyboard focus. accessibility_dump [<file>]; without a file it prints to standard output.
#include "tests/support/accessible_tree.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/velmora_application.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    velmora::VelmoraApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    velmora::QtDialogs dialogs;
    velmora::Forms<> forms(dialogs);
    forms.main.show();
    forms.about.show();
    QCoreApplication::processEvents();

    QFile file;
    if (argc > 1) {
        file.setFileName(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
    } else if (!file.open(stdout, QIODevice::WriteOnly | QIODevice::Text)) {
        return 1;
    }
    QTextStream out(&file);
    out << "# object | role | name | marks\n";
    for (QWidget* window :
         {static_cast<QWidget*>(&forms.main), static_cast<QWidget*>(&forms.about)}) {
        out << "\n";
        for (const auto& a : velmora::test::accessibleTree(window))
            out << velmora::test::describe(a) << "\n";
    }
    return 0;
}
