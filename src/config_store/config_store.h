#pragma once

#include "config_store/model.h"

#include <QString>
#include <QStringList>

class Messages;
class StoreView;

// The configuration files of the program folder: locations.ini, and per
// location folder UnitConfig.ini and Zone.ini, each rewritten whole after a
// .bak copy. Failures are reported through Messages with the texts the
// operator knows. File names are matched without regard to case, and every file
// is replaced in one step so that a failed write leaves the old file whole
// (platform/files.h).
//
// A location's name is also its folder name. A name that checkLocationName()
// refuses (say "..", or one holding a "/") is still listed in the location menu,
// but no file is read or written for it: locationFolder() is then empty, and
// the readers and writers given an empty folder path touch no file.
// ReadUnitConfig shows why and returns false, SaveUnitConfig and SaveZoneConfig
// show why and write nothing, ReadZoneConfig leaves the zone table empty without
// a second message.
class ConfigStore
{
public:
    ConfigStore(Model &model, Messages &messages, StoreView &view, QString programFolder);

    const QString &programFolder() const { return m_programFolder; }
    // Program folder + separator + CurrentLocation + separator, the location's
    // folder found without regard to case. Empty when the name is not usable.
    QString locationFolder() const;
    // CurrentLocation passes checkLocationName().
    bool currentLocationUsable() const;

    // locations.ini: fills Locations/LocationCount and the location menu; the
    // first entry becomes CurrentLocation.
    void ReadLocations();
    void SaveLocations();

    // `folderPath` ends in the separator (as locationFolder() gives it).
    void SaveUnitConfig(const QString &folderPath);
    // True when the file was read to its end. The caller clears the units first.
    bool ReadUnitConfig(const QString &folderPath);

    void SaveZoneConfig(const QString &folderPath);
    // Clears the zone table and fills it from Zone.ini; no file, no zones.
    void ReadZoneConfig(const QString &folderPath);

    // The readers above on lines already taken from their file (files::readLines):
    // the same rules, messages and results, without touching the disk.
    void readLocationLines(const QStringList &lines);
    bool readUnitConfigLines(const QStringList &lines);
    void readZoneConfigLines(const QStringList &lines);

    // Drops the current location's markers, units, zones, counts and firmware
    // text before another location is loaded.
    void ResetLocation();

    // True on failure, as its callers expect: empty or too short a path, or a
    // folder that can neither be entered nor created.
    // Folders are tested with QFileInfo; the process's current folder stays as it is.
    static bool MakePath(const QString &path);

    // A location name is also a folder name: refuse what would change what the
    // path does. Returns an empty text for a usable name, else the reason.
    static QString checkLocationName(const QString &name);

private:
    void showUnusableLocation();

    Model &m_model;
    Messages &m_messages;
    StoreView &m_view;
    QString m_programFolder;
};
