#pragma once

#include <QString>

class QWidget;

// Lengths of the dialogs' own measures are twips: 15 to a pixel at 96 dots per inch.
constexpr int twipsToPixels(int twips)
{
    return twips / 15;
}

// Centres the window horizontally on its screen; vertically too when `top` is
// negative, else puts its top edge `top` pixels from the screen's top. `raise`
// lifts the centred position that many pixels.
void placeOnScreen(QWidget *window, int top = -1, int raise = 0);

// Unit and zone names are written as "Name=..." lines; a reader takes a line
// holding "[" or "]" for a section line and cuts a value at "{". Returns an
// empty text for a name that survives that, else the message that refuses it.
QString nameRefusal(const QString &name, const QString &what);
