#pragma once

#include <QIcon>

namespace velmora
{

// The pictures of the main window's buttons, painted so that they need no image files.
QIcon addIcon();       // a plus sign
QIcon addFolderIcon(); // a folder with a plus sign
QIcon removeIcon();    // a minus sign
QIcon clearIcon();     // a light bar across a dark square
QIcon processIcon();   // a play triangle

// Verdana 8 pt (11 pixels) where it exists, else the system's sans-serif at that size.
QFont windowFont();

} // namespace velmora
