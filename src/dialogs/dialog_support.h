#pragma once

#include <QString>
#include <initializer_list>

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

// The configuration files are 8-bit text: a character beyond Latin-1 would be
// written as "?" and read back as another text. Returns an empty text when every
// character of `text` fits, else the message refusing it as `what` ("The IP
// address"), naming the characters that do not fit.
QString latin1Refusal(const QString &text, const QString &what);

// Unit, zone and location names are written as "Name=..." lines; a reader takes
// a line holding "[" or "]" for a section line and cuts a value at "{", and the
// file keeps only Latin-1. Returns an empty text for a name that survives that,
// else the message that refuses it as a name of `what` ("unit").
QString nameRefusal(const QString &name, const QString &what);

// Makes the Tab key visit `widgets` in the order given: the order they are seen
// in, top to bottom and left to right, whatever order they were created in.
void setTabChain(std::initializer_list<QWidget *> widgets);
