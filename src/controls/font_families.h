#pragma once

#include <QStringList>

// `families` (a font's wanted family first, its stand-ins after) cut to the first family
// installed, or left whole when none is. The font draws the same either way, since the
// first installed family is the one matched; but for a missing family Qt first has
// fontconfig sort every font by closeness to it, about 1 ms of the start for each font
// that names one (Arial and Tahoma are missing from most Linux systems).
QStringList installedFamily(const QStringList &families);

// The families of the window's fonts, each cut by installedFamily once: Arial, where it
// is missing its metric twin Liberation Sans, so that text fits as it was laid out for
// Arial; Tahoma, where it is missing DejaVu Sans, of Tahoma's open build and width.
const QStringList &arialFamilies();
const QStringList &tahomaFamilies();
