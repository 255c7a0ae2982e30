#pragma once

#include "dialogs/dialog_factory.h"
#include "support/no_store_view.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

// Stand-ins for the windows a test does not look at.


// The configuration dialogs, which open and close at once having changed nothing.
class NoDialogs : public DialogFactory
{
public:
    void openUnitList(QWidget *) override { }
    void openZoneConfig(QWidget *) override { }
    void openNewLocation(QWidget *) override { }
    void openImport(QWidget *) override { }
    void openZoneLimits(QWidget *) override { }
};

// A port of this computer on which nothing listens.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
