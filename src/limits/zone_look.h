#pragma once

#include "limits/zone_state.h"

#include <QString>
#include <optional>

namespace limits {

// Colours of a zone display as 32-bit colour references (red in the low byte), as
// the display takes them.
struct DisplayColours
{
    quint32 lit, litNeg, burnIn, burnInNeg, back, seg3D1, seg3D2;
    bool operator==(const DisplayColours &) const = default;
};

// The zone panel's own colours: green segments, red for a negative total, on the
// button face.
DisplayColours panelColours();

// How a zone shows its state: the caption's text and colours, the display's colours
// and what assistive tools read as its description. A zone without state (no levels)
// and an open zone look as the panel always did; the other states have a colour of
// their own on caption and display, and their word beside the name, so that colour
// is never all there is to go by.
struct ZoneLook
{
    QString name; // the zone's name
    QString state; // beside the name: "NEARLY FULL", "34 / 30  FULL", "NO DATA"; empty when open
    bool coloured = false; // false: the caption's and display's own colours
    quint32 captionText = 0, captionBack = 0;
    DisplayColours display {};
    QString description; // empty for a zone without levels
    bool operator==(const ZoneLook &) const = default;
};

ZoneLook zoneLook(const QString &name, std::optional<ZoneState> state, const ZoneLevels &levels,
    std::optional<std::int64_t> total);

} // namespace limits
