#pragma once

#include <QString>

// What the configuration store does to the main window. FrmSiteplan implements
// it; tests fake it.
class StoreView
{
public:
    virtual ~StoreView() = default;
    // Location menu entry `index` (0-based, like the location list): created if
    // missing, given `caption` and the check mark `checked`.
    virtual void setLocationMenuEntry(int index, const QString &caption, bool checked) = 0;
    // Removes the sensor marker of unit row `unit`; a missing marker is skipped.
    virtual void removeSensorMarker(int unit) = 0;
    virtual void clearFirmware() = 0;
    virtual void setSaveConfigurationEnabled(bool enabled) = 0;
};
