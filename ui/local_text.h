#pragma once

#include <QString>

#include <string>

namespace velmora
{

// A widget's text as the 8-bit text that the batch and the encoder receive.
inline std::string local8(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

} // namespace velmora
