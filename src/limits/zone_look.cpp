#include "limits/zone_look.h"

#include "limits/zone_rule.h"

#include <QStringBuilder>
#include <algorithm>

namespace limits {

namespace {

constexpr quint32 rgb(int r, int g, int b)
{
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16;
}
constexpr quint32 kSystemButtonFace = 0x8000000F;

// Dark segments on amber, white ones on red, grey ones on grey: the states stand apart
// from each other and from the panel's green also for eyes that tell red from green
// poorly, and No data never shows a green count.
constexpr DisplayColours kNearlyFull { rgb(40, 30, 0), rgb(40, 30, 0), rgb(236, 170, 0),
    rgb(236, 170, 0), rgb(255, 191, 0), rgb(255, 191, 0), rgb(110, 80, 0) };
constexpr DisplayColours kFull { rgb(255, 255, 255), rgb(255, 255, 255), rgb(176, 0, 0),
    rgb(176, 0, 0), rgb(200, 0, 0), rgb(200, 0, 0), rgb(255, 200, 200) };
constexpr DisplayColours kNoData { rgb(96, 96, 96), rgb(96, 96, 96), rgb(176, 176, 176),
    rgb(176, 176, 176), rgb(190, 190, 190), rgb(190, 190, 190), rgb(140, 140, 140) };

} // namespace

DisplayColours panelColours()
{
    return { rgb(0, 192, 0), rgb(255, 0, 0), rgb(0, 64, 0), rgb(64, 0, 0), kSystemButtonFace,
        kSystemButtonFace, rgb(0, 128, 0) };
}

ZoneLook zoneLook(const QString &name, std::optional<ZoneState> state, const ZoneLevels &levels,
    std::optional<std::int64_t> total)
{
    ZoneLook look;
    look.name = name;
    look.display = panelColours();
    if (!state || !levels.any())
        return look;
    look.description = stateWord(*state);
    switch (*state) {
    case ZoneState::Open:
        return look;
    case ZoneState::NearlyFull:
        look.state = QStringLiteral("NEARLY FULL");
        look.captionText = rgb(0, 0, 0);
        look.captionBack = rgb(255, 191, 0);
        look.display = kNearlyFull;
        if (levels.warnAt)
            look.description += QStringLiteral(", from %1 on").arg(*levels.warnAt);
        break;
    case ZoneState::Full:
        look.state = QStringLiteral("FULL");
        if (total && levels.fullAt) {
            // Built at every check of a full zone: numbers joined in one allocation,
            // without a pattern to parse.
            const QString count = QString::number(*total);
            const QString limit = QString::number(*levels.fullAt);
            look.state = count % u" / " % limit % u"  FULL";
            look.description = look.description % u", " % count % u" of " % limit;
        }
        look.captionText = rgb(255, 255, 255);
        look.captionBack = rgb(200, 0, 0);
        look.display = kFull;
        break;
    case ZoneState::NoData:
        look.state = QStringLiteral("NO DATA");
        look.captionText = rgb(255, 255, 255);
        look.captionBack = rgb(96, 96, 96);
        look.display = kNoData;
        break;
    }
    look.coloured = true;
    return look;
}

const ZoneLook *ZoneLooks::changed(int row, const QString &name, std::optional<ZoneState> state,
    const ZoneLevels &levels, std::optional<std::int64_t> total)
{
    if (row < 1 || row > kRows)
        return nullptr;
    // The total shows only in a full zone's caption.
    if (state != ZoneState::Full)
        total.reset();
    std::optional<Row> &kept = m_rows[std::size_t(row)];
    if (kept && kept->state == state && kept->total == total && kept->levels == levels
        && (kept->name.isSharedWith(name) || kept->name == name))
        return nullptr;
    ZoneLook look = zoneLook(name, state, levels, total);
    const bool same = kept && kept->look == look;
    kept = Row { name, state, levels, total, std::move(look) };
    return same ? nullptr : &kept->look;
}

bool ZoneLooks::any() const
{
    return std::any_of(
        m_rows.begin(), m_rows.end(), [](const auto &row) { return row.has_value(); });
}

void ZoneLooks::clear()
{
    m_rows.fill(std::nullopt);
}

} // namespace limits
