/*
 * Points the test process at the shared PostgreSQL cluster before each test, so that connections
 * can be opened by service name alone. The central schema is not made here: a test gets it only by
 * calling setUpSchema.
 */
#pragma once

#include "central/central_schema.h"
#include "central/connection.h"
#include "support/postgres_cluster.h"

#include <QDate>
#include <gtest/gtest.h>

// The test program's cluster with the database "siteplan" made afresh for each test.
class CentralTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cluster.ok()) << cluster.error().toStdString();
        cluster.useInThisProcess();
        ASSERT_TRUE(cluster.resetDatabase()) << cluster.error().toStdString();
    }

    static QString serviceOptions(const QString &service)
    {
        return QStringLiteral("connect_timeout=5;service=") + service;
    }

    // --central-setup's work, as the database's owner.
    central::SetupResult setUpSchema(const QString &role = central::kDefaultMonitorRole)
    {
        central::Connection admin(serviceOptions(pgtest::kAdminService));
        if (!admin.open())
            return { false, 0, 0, admin.errorText() };
        return central::setUp(admin.database(), role, QDate::currentDate());
    }

    // One cluster for the whole program: a test that stops it has to start it again.
    pgtest::Cluster &cluster = pgtest::sharedCluster();
};
