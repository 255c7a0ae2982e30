#pragma once

#include <QRect>
#include <QString>

class QWidget;

// The zone panel's seven-segment displays, configured the way the panel shows
// them (six digits, green lit segments, red for negative totals, on the
// button-face colour). The rest of the window knows them only as widgets with
// a value text. Given its place, a display is built once at its own size rather
// than at a new display's default size and again when first shown.
QWidget *CreateZoneDisplay(QWidget *parent, const QRect &geometry = QRect());
void SetZoneDisplayValue(QWidget *display, const QString &value);
QString ZoneDisplayValue(const QWidget *display);
