#pragma once

#include "limits/zone_state.h"

#include <QString>
#include <array>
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

// The looks of a panel's zone rows from check to check. A row's look is worked out
// again only when what it depends on changed (its name, state and levels, and its
// total while it is full), which at most checks is nothing at all.
class ZoneLooks
{
public:
    static constexpr int kRows = 25;

    // The look of row `row` (1..kRows) when it differs from the one it had, to be
    // shown; nothing when it is the same, or for a row out of range.
    const ZoneLook *changed(int row, const QString &name, std::optional<ZoneState> state,
        const ZoneLevels &levels, std::optional<std::int64_t> total);
    // Whether any row has a look (the panel has been shown with states).
    bool any() const;
    // The rows were made anew: every look is shown again.
    void clear();

private:
    struct Row
    {
        QString name;
        std::optional<ZoneState> state;
        ZoneLevels levels;
        std::optional<std::int64_t> total;
        ZoneLook look;
    };
    std::array<std::optional<Row>, kRows + 1> m_rows {};
};

} // namespace limits
