#pragma once

#include <QString>

class QWidget;

// The zone panel's seven-segment displays, configured the way the panel shows
// them (six digits, green lit segments, red for negative totals, on the
// button-face colour). The rest of the window knows them only as widgets with
// a value text.
QWidget *CreateZoneDisplay(QWidget *parent);
void SetZoneDisplayValue(QWidget *display, const QString &value);
QString ZoneDisplayValue(const QWidget *display);
