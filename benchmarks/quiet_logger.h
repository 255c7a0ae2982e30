#pragma once

#include "logger_link/logger_link.h"
#include "platform/messages.h"

#include <QString>

// A window and an operator that stay silent, for benchmarks of the logger link.

class QuietView : public LoggerView
{
public:
    QString firmwareText() const override { return firmware; }
    void setFirmwareText(const QString &text) override { firmware = text; }
    void clearStatus() override { }
    QString firmware;
};

class QuietMessages : public Messages
{
public:
    void info(const QString &) override { }
    void error(const QString &) override { ++errors; }
    bool ask(const QString &) override { return false; }
    int errors = 0;
};
