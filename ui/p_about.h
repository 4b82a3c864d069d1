#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora
{

class Dialogs;

// The about box: the product's name and links to its web site and its support mailbox.
class Tabout : public QDialog
{
    Q_OBJECT
public:
    explicit Tabout(Dialogs& dialogs, QWidget* parent = nullptr);

    QLabel* Label8; // the name
    QLabel* Label5; // the web site
    QLabel* Label2; // the support address
    QPushButton* Button1;

    void Label5Click();
    void Label2Click();
    void Button1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dialogs& dialogs_;
};

} // namespace velmora
