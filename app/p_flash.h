#pragma once

#include <QWidget>

class QLabel;

namespace velmora
{

// The borderless start-up window, on screen while the encoder is checked.
class Tflash : public QWidget
{
    Q_OBJECT
public:
    explicit Tflash(QWidget* parent = nullptr);

private:
    QLabel* Image1;
};

} // namespace velmora
