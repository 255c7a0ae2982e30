#pragma once

#include <QStringList>

class QComboBox;

// Drop-down lists whose entries stand for stored numbers: each entry carries
// its number, so a list can also show a stored number it has no entry for.
void fillValues(QComboBox *list, const QStringList &texts, int firstValue);
// Selects the entry of `value`; a value without an entry gets an extra last
// entry "(stored N)", replacing any earlier extra entry.
void selectValue(QComboBox *list, int value);
// The number the chosen entry stands for (-1 when nothing is chosen).
int chosenValue(const QComboBox *list);
