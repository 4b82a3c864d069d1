/*
 * Builds a fixed-size about dialog with absolutely placed labels, two of which act as links. The
 * dialog filters their events, and a left-button release opens the web address or a mailto link
 * through Dialogs. OK accepts the dialog, which opens centred on the primary screen.
 */
#include "ui/p_about.h"

#include "rules/product.h"
#include "ui/button_icons.h"
#include "ui/dialogs.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace velmora
{

namespace
{

// Makes an underlined label in the given colour with a pointing-hand cursor; it opens nothing
// itself, eventFilter does.
QLabel* link(QWidget* parent, const char* name, const QString& text, const QColor& colour, int x,
             int y)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont font = l->font();
    font.setUnderline(true);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    l->setCursor(Qt::PointingHandCursor);
    l->move(x, y);
    // Sized after the font change so the underlined text fits.
    l->adjustSize();
    return l;
}

} // namespace

Tabout::Tabout(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("About"));
    setFont(windowFont());
    setFixedSize(418, 122);

    Label8 = new QLabel(QString::fromLatin1(product::title), this);
    Label8->setObjectName(QStringLiteral("Label8"));
    QFont bold = Label8->font();
    bold.setBold(true);
    Label8->setFont(bold);
    QPalette black = Label8->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label8->setPalette(black);
    Label8->move(24, 15);
    Label8->adjustSize();

    Label5 = link(this, "Label5", QString::fromLatin1(product::webAddress), Qt::black, 24, 31);
    Label2 = link(this, "Label2", QString::fromLatin1(product::supportAddress),
                  palette().color(QPalette::WindowText), 192, 31);
    // The dialog watches both labels, since a plain label has no click signal.
    Label5->installEventFilter(this);
    Label2->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(320, 89, 81, 25);
    Button1->setDefault(true);
    Button1->setFocus();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Centres on the primary screen's available area; with no screen the dialog keeps its
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tabout::Label5Click()
{
    dialogs_.openUrl(QUrl(QString::fromLatin1(product::webAddress)));
}

void Tabout::Label2Click()
{
    dialogs_.openUrl(
        QUrl(QStringLiteral("mailto:") + QString::fromLatin1(product::supportAddress)));
}

void Tabout::Button1Click()
{
    accept();
}

bool Tabout::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on one of the two links is consumed; every other event goes on to
    // QDialog's filter.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label5) {
            Label5Click();
            return true;
        }
        if (watched == Label2) {
            Label2Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace velmora
