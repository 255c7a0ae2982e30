#pragma once

#include "central/central_settings.h"
#include "central_fixture.h"
#include "history/store.h"
#include "history/writer.h"
#include "support/history_builders.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

// A central schema made afresh, and local histories to send to it.
class ForwardingTest : public CentralTest
{
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        const central::SetupResult made = setUpSchema();
        ASSERT_TRUE(made.ok) << made.message.toStdString();
    }

    static central::Settings site(
        const QString &name, const QString &service = pgtest::kSiteAService)
    {
        central::Settings settings;
        settings.configured = true;
        settings.site = name;
        settings.service = service;
        return settings;
    }

    // A location folder named `name` in a folder of the test's own.
    QString location(const QString &name = QStringLiteral("Hall"))
    {
        QDir(m_dir.path()).mkpath(name);
        return QDir(m_dir.path()).filePath(name);
    }

    // `count` readings of the gate a minute apart from `first`, counting on from `in`.
    static void write(history::Writer &writer, const QString &folder, const QDateTime &first,
        int count, int in = 0)
    {
        for (int i = 0; i < count; ++i)
            writer.write(folder, testhistory::gateReading(first.addSecs(60 * i), in + 3 * i, i));
    }

    // The readings the centre holds for `site`.
    QString centralReadings(const QString &site)
    {
        return cluster.value(
            QStringLiteral("SELECT count(*) FROM siteplan.reading r JOIN "
                           "siteplan.location l ON l.id = r.location_id JOIN "
                           "siteplan.site s ON s.id = l.site_id WHERE s.name = '%1'")
                .arg(site));
    }

    // The rows of `sql` in the local history of `folder`, each as "a|b|c".
    static QStringList localRows(const QString &folder, const QString &sql)
    {
        history::Store store;
        QStringList rows;
        if (!store.open(history::sqliteTarget(folder), history::Store::Access::ReadOnly))
            return { QStringLiteral("cannot open: ") + store.errorText() };
        QSqlQuery query(store.database());
        query.exec(sql);
        while (query.next()) {
            QStringList fields;
            for (int i = 0; i < query.record().count(); ++i)
                fields << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }

    // The rows of `sql` in the centre, each as "a|b|c".
    QStringList centralRows(const QString &sql)
    {
        QString error;
        const auto rows = cluster.query(sql, &error);
        if (!rows)
            return { QStringLiteral("error: ") + error };
        QStringList result;
        for (const auto &row : *rows) {
            QStringList fields;
            for (const auto &field : row)
                fields << field.value_or(QStringLiteral("NULL"));
            result << fields.join(QLatin1Char('|'));
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
};
