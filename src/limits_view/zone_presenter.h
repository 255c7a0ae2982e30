#pragma once

#include "limits/zone_look.h"

#include <QFont>

class QLabel;
class QWidget;

// Puts a zone's look on its caption and display: the state's word beside the name
// (the caption's font made smaller down to 9 pixels, then the name shortened, so the
// word always shows whole), the state's colours, and the display's accessible
// description; a description that changed is announced to assistive tools.
// `captionFont` and `captionColour` are the caption's own, for a zone that shows no state.
void presentZone(QLabel *caption, QWidget *display, const limits::ZoneLook &look,
    const QFont &captionFont, const QColor &captionColour);

// The display's colours (a MorphDisplay's).
void applyDisplayColours(QWidget *display, const limits::DisplayColours &colours);

// A colour reference (red in the low byte) as a colour.
QColor colourOf(quint32 reference);
