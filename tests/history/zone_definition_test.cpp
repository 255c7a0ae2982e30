#include "history/store.h"
#include "history_fixture.h"
#include "support/history_builders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What a zone adds and subtracts is kept once per configuration of the zone, from the
// first reading that had it, so that reports far from the site know it.
TEST(ZoneDefinitions, KeptOncePerZoneConfiguration)
{
    QTemporaryDir dir;
    history::Writer writer({}, {});
    const QDateTime nine(QDate(2026, 3, 2), QTime(9, 0));
    const auto reading = [&](int minute, const QString &members, const QString &name) {
        history::Reading r = testhistory::gateReading(nine.addSecs(60 * minute), minute, 0);
        r.zones[0].members = members;
        r.zones[0].name = name;
        return r;
    };
    writer.write(dir.path(), reading(0, QStringLiteral("+1A -1B"), QStringLiteral("Inside")));
    writer.write(dir.path(), reading(1, QStringLiteral("+1A -1B"), QStringLiteral("Inside")));
    writer.write(dir.path(), reading(2, QStringLiteral("+1A"), QStringLiteral("Inside")));
    // A renamed zone is another configuration, with the same members.
    writer.write(dir.path(), reading(3, QStringLiteral("+1A"), QStringLiteral("Hall")));
    writer.close();

    history::Store store;
    ASSERT_TRUE(store.open(history::sqliteTarget(dir.path()), history::Store::Access::ReadOnly));
    EXPECT_EQ(historytest::rows(store,
                  QStringLiteral("SELECT z.name, d.members, d.first_at FROM zone_definition d "
                                 "JOIN zone_info z ON z.ref = d.zone_ref ORDER BY d.first_at")),
        (QList<QVariantList> {
            { QStringLiteral("Inside"), QStringLiteral("+1A -1B"), nine.toSecsSinceEpoch() },
            { QStringLiteral("Inside"), QStringLiteral("+1A"), nine.toSecsSinceEpoch() + 120 },
            { QStringLiteral("Hall"), QStringLiteral("+1A"), nine.toSecsSinceEpoch() + 180 } }));
}

} // namespace
