#pragma once

#include "config_store/model.h"
#include "logger_link/connection.h"
#include "platform/failure.h"
#include "platform/messages.h"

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
// Failures the operator must see (a port that is no number, a unit address beyond the
// count tables) go to `messages`; a logger that cannot be reached or answers badly is only
// reported through the results.
class LoggerLink : public QObject
{
    Q_OBJECT
public:
    LoggerLink(Model &model, LoggerView &view, Messages &messages, LoggerLimits limits = {},
        QObject *parent = nullptr);
    ~LoggerLink() override;

    // One complete query of both buses; true when the connection could be opened.
    // One query at a time: asked for while another one waits (a timer tick or a click
    // handled during the wait), it is skipped: false at once, nothing touched.
    // After abort() it returns false without touching the view or the model again.
    bool GetCounts(bool CheckAlive, bool NewInterval);

    // The logger's version text; "?" when it does not answer within the firmware limit,
    // "0" after an unexpected failure. Used by GetCounts.
    QString GetFirmwareVersion();

    // True while a query waits for the logger; another query must not start then.
    bool isBusy() const;

    // True when the last query stored the reply of `bus` (1 or 2) into its count table.
    // A bus whose reply failed keeps its old counts, which must not pass for new ones.
    bool busRead(int bus) const;

    // Ends a running wait at once (the window is closing); the query returns false.
    // Without a running query it does nothing.
    void abort();

    LoggerConnection &connection() { return m_connection; }

protected:
    // The version text of a firmware reply; a seam for tests that need it to fail.
    virtual QString firmwareFromReply(const QByteArray &reply) const;

private:
    enum class BusResult
    {
        Stored,
        Unchanged,
        Stop
    };
    BusResult queryBus(int start, int count, int width, std::array<CountRecord, kCountRows> &table,
        bool firstBus, bool CheckAlive, bool NewInterval, BusyCursor &cursor);

    Model &m_model;
    LoggerView &m_view;
    Messages &m_messages;
    LoggerConnection m_connection;
    std::array<bool, 2> m_busRead {};
};

// The number shown with the description of an unexpected failure.
int failureNumber(const Failure &failure);
