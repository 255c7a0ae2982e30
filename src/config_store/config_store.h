#pragma once

#include "config_store/model.h"

#include <QString>

class Messages;
class StoreView;

// The configuration files of the program folder: locations.ini, and per
// location folder UnitConfig.ini and Zone.ini, each rewritten whole after a
// .bak copy. Failures are reported through Messages with the texts the
// operator knows.
class ConfigStore
{
public:
    ConfigStore(Model &model, Messages &messages, StoreView &view, QString programFolder);

    const QString &programFolder() const { return m_programFolder; }
    // Program folder + separator + CurrentLocation + separator.
    QString locationFolder() const;

    void ReadLocations();
    void SaveLocations();

    void SaveUnitConfig(const QString &folderPath);
    bool ReadUnitConfig(const QString &folderPath);

    void SaveZoneConfig(const QString &folderPath);
    void ReadZoneConfig(const QString &folderPath);

    void ResetLocation();

    // True on failure, as its callers expect: empty or too short a path, or a
    // folder that can neither be entered nor created.
    static bool MakePath(const QString &path);

    // A location name is also a folder name: refuse what would change what the
    // path does. Returns an empty text for a usable name, else the reason.
    static QString checkLocationName(const QString &name);

private:
    Model &m_model;
    Messages &m_messages;
    StoreView &m_view;
    QString m_programFolder;
};
