#pragma once

#include "config_store/model.h"

#include <QObject>
#include <QString>

// What a count query does to the main window: the firmware field and the status line.
class LoggerView
{
public:
    virtual ~LoggerView() = default;
    virtual QString firmwareText() const = 0;
    virtual void setFirmwareText(const QString &text) = 0;
    virtual void clearStatus() = 0;
};

// Talks to the counting data logger of the current location (IPaddress,
// PortNumber of the model) and fills CountsHW1/CountsHW2.
class LoggerLink : public QObject
{
    Q_OBJECT
public:
    LoggerLink(Model &model, LoggerView &view, QObject *parent = nullptr);
    ~LoggerLink() override;

    // One complete query of both buses; true when the connection could be opened.
    bool GetCounts(bool CheckAlive, bool NewInterval);

    // True while a query waits for the logger; another query must not start then.
    bool isBusy() const;

    // Ends a running wait at once (the window is closing); the query returns false.
    void abort();
};
