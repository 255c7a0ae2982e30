#pragma once

#include "config_store/store_view.h"
#include "platform/messages.h"

#include <QString>

// The window and the operator for a program that reads the configuration without
// either (the command line's export, tools): menu entries and markers go nowhere,
// questions are answered No, and the first error is kept to say why a reading
// failed.
class Unattended : public StoreView, public Messages
{
public:
    void setLocationMenuEntry(int, const QString &, bool) override { }
    void removeSensorMarker(int) override { }
    void clearFirmware() override { }
    void setSaveConfigurationEnabled(bool) override { }

    void info(const QString &) override { }
    void error(const QString &text) override
    {
        if (firstError.isEmpty())
            firstError = text;
    }
    bool ask(const QString &) override { return false; }

    QString firstError;
};
