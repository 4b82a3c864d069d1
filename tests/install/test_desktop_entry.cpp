// The desktop entry that file managers read for "Open With": it hands over the selected files and
// folders, and offers Velmora for every audio format that the list takes.
#include "rules/product.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QString>
#include <QStringList>

#include <fstream>
#include <string>

namespace
{

// The value of a key of the [Desktop Entry] group, as written.
std::string entryValue(const std::string& key)
{
    std::ifstream in(VELMORA_DESKTOP_ENTRY);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (line.starts_with("["))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return {};
}

} // namespace

TEST(DesktopEntry, HandsOverFilesAndFolders)
{
    // %F: a list of local files and folders, as the command line takes them.
    EXPECT_EQ(entryValue("Exec"), "velmora %F");
}

TEST(DesktopEntry, OffersEveryAudioFormatTheListTakes)
{
    const QStringList listed =
        QString::fromStdString(entryValue("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_FALSE(listed.isEmpty());
    const QMimeDatabase mime;
    const QStringList extensions = QString::fromLatin1(velmora::product::AudioExtList)
                                       .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& pattern : extensions) {
        const QString name = QStringLiteral("file") + pattern.mid(1).toLower();
        // The type a file manager gives a file of that name, and every type it derives from.
        bool offered = false;
        for (const QMimeType& type : mime.mimeTypesForFileName(name)) {
            QStringList names = type.aliases() << type.name() << type.allAncestors();
            for (const QString& n : names)
                offered = offered || listed.contains(n);
        }
        EXPECT_TRUE(offered) << name.toStdString() << " is offered for no listed type";
    }
    // Each listed type is one the system knows, and an audio one.
    for (const QString& name : listed) {
        const QMimeType type = mime.mimeTypeForName(name);
        EXPECT_TRUE(type.isValid()) << name.toStdString();
        EXPECT_TRUE(name.startsWith(QStringLiteral("audio/"))) << name.toStdString();
    }
}
