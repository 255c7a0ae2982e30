#pragma once

#include "config_store/store_view.h"

#include <QString>

// Writes configuration files without a main window to tell.
class NoStoreView : public StoreView
{
public:
    void setLocationMenuEntry(int, const QString &, bool) override { }
    void removeSensorMarker(int) override { }
    void clearFirmware() override { }
    void setSaveConfigurationEnabled(bool) override { }
};
