/*
 * Moves settings between the text files and the shared Model: the list of locations, the units of
 * one location and its zones. The Read methods fetch lines from disk and hand them to a line
 * reader that fills the model, while the Save methods build the complete list of lines and replace
 * the file in one call. ReadLocations comes first, since it sets CurrentLocation, from which
 * locationFolder() derives the folder for the other two files. Before another location is read,
 * ResetLocation has to empty the unit rows, because the unit reader resets only the count.
 */
#include "config_store/config_store.h"

#include "config_store/config_lines.h"
#include "config_store/store_view.h"
#include "platform/checked.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/messages.h"

#include <QDir>
#include <algorithm>

namespace {

const QString kLocationsFile = QStringLiteral("locations.ini");
const QString kLocationsBackup = QStringLiteral("locations.bak");
const QString kUnitFile = QStringLiteral("UnitConfig.ini");
const QString kUnitBackup = QStringLiteral("UnitConfig.bak");
const QString kZoneFile = QStringLiteral("Zone.ini");
const QString kZoneBackup = QStringLiteral("Zone.bak");

QString number(long long value)
{
    return QString::number(value);
}

// Element 0 of PlusUnit and MinusUnit is the entry count, so filling with 0 also empties both
// lists. addZoneEntry relies on the cleared elements: it leaves a unit or letter it cannot read
// untouched.
void clearZone(ZoneRecord &zone)
{
    zone.ID = 0;
    zone.Name.clear();
    zone.PlusChannel.fill(QString());
    zone.MinusChannel.fill(QString());
    zone.PlusUnit.fill(0);
    zone.MinusUnit.fill(0);
}

} // namespace

// Model, messages and view are kept as references, so they must outlive the store.
ConfigStore::ConfigStore(Model &model, Messages &messages, StoreView &view, QString programFolder)
    : m_model(model)
    , m_messages(messages)
    , m_view(view)
    , m_programFolder(std::move(programFolder))
{ }

bool ConfigStore::currentLocationUsable() const
{
    return checkLocationName(m_model.CurrentLocation).isEmpty();
}

QString ConfigStore::locationFolder() const
{
    // The name becomes part of a path, so it is checked before the path is built; a name such as
    // ".." would lead out of the program folder.
    if (!currentLocationUsable())
        return QString();
    return files::resolve(m_programFolder, m_model.CurrentLocation) + QDir::separator();
}

// Called when a writer or reader got an empty folder path. The name is checked again here to find
// the reason; if the name itself is fine, the caller passed no folder, and the message says that
// instead.
void ConfigStore::showUnusableLocation()
{
    QString reason = checkLocationName(m_model.CurrentLocation);
    if (reason.isEmpty())
        reason = QStringLiteral("no folder was given.");
    // Both texts go into one arg() call, so a "%2" inside the location name is shown as it stands
    // and not replaced by the reason.
    m_messages.error(QStringLiteral("The files of location \"%1\" cannot be used: %2")
                         .arg(m_model.CurrentLocation, reason));
}

// ---------------------------------------------------------------------------
// locations.ini

void ConfigStore::ReadLocations()
{
    QStringList lines;
    try {
        lines = files::readLines(files::resolve(m_programFolder, kLocationsFile));
    } catch (const Failure &failure) {
        // Only the count is reset when the file cannot be read; the Locations entries,
        // CurrentLocation and the menu keep what they had.
        m_model.LocationCount = 0;
        m_messages.error(failure.description());
        return;
    }
    readLocationLines(lines);
}

// Fills Locations from index 0, without gaps, and adds a menu entry for each name. The count
// starts at 0, so a refused header leaves it there.
void ConfigStore::readLocationLines(const QStringList &lines)
{
    m_model.LocationCount = 0;
    int n = 0;
    try {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString line = lines.at(i);
            if (i == 0) {
                // The title is searched for in upper case and without its brackets, so the
                // mixed-case line that SaveLocations writes is accepted. Only the first line is
                // tested.
                if (!line.toUpper().contains(u"VXQSITEPLAN LOCATIONCONFIGURATION")) {
                    m_messages.error(QStringLiteral("location.ini file not correct"));
                    return;
                }
                continue;
            }
            if (line.isEmpty())
                continue;
            line.remove(QLatin1Char('\t'));
            // The checked access comes before the menu call, so a name beyond index 100 ends the
            // loop without getting a menu entry. The names stored until then stay and are counted
            // below.
            checked::at(m_model.Locations, n) = line;
            m_view.setLocationMenuEntry(n, line, n == 0);
            if (n == 0)
                m_model.CurrentLocation = line;
            ++n;
        }
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
    // LocationCount is the highest index, not the number of names: three names end with n = 3 and
    // give 2. The max() keeps an empty list at 0 instead of -1.
    m_model.LocationCount = static_cast<std::int16_t>(std::max(n - 1, 0));
}

void ConfigStore::SaveLocations()
{
    try {
        QStringList lines { QStringLiteral("[VXQsiteplan locationconfiguration]"), QString() };
        // The bound is inclusive because LocationCount is an index: with 2, the entries 0, 1 and 2
        // are written.
        for (int i = 0; i <= m_model.LocationCount; ++i)
            lines << checked::at(m_model.Locations, i);
        files::replaceWithBackup(m_programFolder, kLocationsFile, kLocationsBackup, lines);
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
}

// ---------------------------------------------------------------------------
// UnitConfig.ini

void ConfigStore::SaveUnitConfig(const QString &folderPath)
{
    // locationFolder() gives an empty path for a name it refuses, so this test keeps the file from
    // being written anywhere else.
    if (folderPath.isEmpty()) {
        showUnusableLocation();
        return;
    }
    try {
        QStringList lines { QStringLiteral("[VXQsiteplan Configuration]"), QString(),
            QStringLiteral("LocationName=") + m_model.LocationName,
            QStringLiteral("IPaddress=") + m_model.IPaddress,
            QStringLiteral("PortNumber=") + m_model.PortNumber, QString() };
        // Rows start at 1; row 0 is not written.
        for (int r = 1; r <= m_model.UnitCount; ++r) {
            UnitRecord &unit = checked::at(m_model.Units, r);
            // Free rows are left out, and the reader numbers sections in file order. Units in rows
            // 1 and 3 therefore come back in rows 1 and 2 after a save and a read.
            if (unit.ID == 0)
                continue;
            // A correction of 0 percent counts as not set and becomes 100. The row is a reference
            // into the model, so the change stays there as well as going into the file, even if
            // the write then fails.
            if (unit.Cor1 == 0)
                unit.Cor1 = 100;
            if (unit.Cor2 == 0)
                unit.Cor2 = 100;
            lines << QStringLiteral("[Location]") << QStringLiteral("ID=") + number(unit.ID)
                  << QStringLiteral("Name=") + unit.Name
                  << QStringLiteral("Highway=") + number(unit.Highway)
                  << QStringLiteral("Address=") + number(unit.Address)
                  << QStringLiteral("SensorType=") + number(unit.SensorType)
                  << QStringLiteral("ChannelA=") + number(unit.ChannelA)
                  << QStringLiteral("ChannelB=") + number(unit.ChannelB)
                  << QStringLiteral("Xpos=") + number(unit.Xpos)
                  << QStringLiteral("Ypos=") + number(unit.Ypos)
                  << QStringLiteral("Cor1=") + number(unit.Cor1)
                  << QStringLiteral("Cor2=") + number(unit.Cor2) << QString();
        }
        files::replaceWithBackup(folderPath, kUnitFile, kUnitBackup, lines);
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return;
    }
    // Reached only after the file was replaced; the return in the handler leaves saving enabled,
    // so the operator can try again.
    m_view.setSaveConfigurationEnabled(false);
}

bool ConfigStore::ReadUnitConfig(const QString &folderPath)
{
    if (folderPath.isEmpty()) {
        showUnusableLocation();
        return false;
    }
    QStringList lines;
    try {
        lines = files::readLines(files::resolve(folderPath, kUnitFile));
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return false;
    }
    return readUnitConfigLines(lines);
}

// Fills unit rows as the sections come, starting at row 1. When it returns false, the rows,
// settings and count read up to that point stay in the model; nothing is rolled back.
bool ConfigStore::readUnitConfigLines(const QStringList &lines)
{
    try {
        ConfigLineReader reader(lines);
        // Only the count is reset here. A key missing from a section leaves that field as the
        // caller's reset set it.
        m_model.UnitCount = 0;
        int row = 0;
        ConfigLine line;
        while (reader.next(line)) {
            // Inside this switch, continue fetches the next line, while break leaves only the
            // switch and goes on to the key tests below. Only KeyValue lines get that far.
            switch (line.kind) {
            case ConfigLine::Kind::Header:
                if (!line.hasHeader(u"VXQSITEPLAN")) {
                    m_messages.error(QStringLiteral("UnitConfig.ini file not correct"));
                    return false;
                }
                continue;
            case ConfigLine::Kind::Section:
                // Sections with another name do not advance the row, so keys below them still go
                // to the current row.
                if (line.isSection(u"[LOCATION]")) {
                    ++row;
                    // Past the last row the count stays put; the section's first
                    // unit key then fails on the row index.
                    if (row < kUnitRows)
                        m_model.UnitCount = static_cast<std::int16_t>(row);
                }
                continue;
            case ConfigLine::Kind::Ignored:
                continue;
            case ConfigLine::Kind::Malformed:
                // Thrown inside the try block, so it ends the reading through the handler below,
                // with the line number in the message. The zone reader skips such lines instead.
                throw Failure(
                    QStringLiteral("UnitConfig.ini line %1: \"{\" before \"=\"").arg(line.number));
            case ConfigLine::Kind::KeyValue:
                break;
            }
            const QString &key = line.key;
            const QString &value = line.value;
            // These three settings belong to the whole location and need no row. The names are
            // compared in capitals although SaveUnitConfig writes mixed case, so the match depends
            // on the reader delivering keys in capitals.
            if (key == u"LOCATIONNAME") {
                m_model.LocationName = value;
            } else if (key == u"IPADDRESS") {
                m_model.IPaddress = value;
            } else if (key == u"PORTNUMBER") {
                m_model.PortNumber = value;
            } else if (key == u"ID") {
                // Row is still 0 until the first [Location], so a unit key placed above it lands
                // in row 0, which SaveUnitConfig does not write. A value the conversion refuses
                // ends the reading with a message.
                checked::at(m_model.Units, row).ID = checked::toInt16(value);
            } else if (key == u"NAME") {
                checked::at(m_model.Units, row).Name = value;
            } else if (key == u"HIGHWAY") {
                checked::at(m_model.Units, row).Highway = checked::toByte(value);
            } else if (key == u"ADDRESS") {
                checked::at(m_model.Units, row).Address = checked::toByte(value);
            } else if (key == u"SENSORTYPE") {
                checked::at(m_model.Units, row).SensorType = checked::toByte(value);
            } else if (key == u"CHANNELA") {
                checked::at(m_model.Units, row).ChannelA = checked::toByte(value);
            } else if (key == u"CHANNELB") {
                checked::at(m_model.Units, row).ChannelB = checked::toByte(value);
            } else if (key == u"XPOS") {
                checked::at(m_model.Units, row).Xpos = checked::toInt16(value);
            } else if (key == u"YPOS") {
                checked::at(m_model.Units, row).Ypos = checked::toInt16(value);
            } else if (key == u"COR1") {
                checked::at(m_model.Units, row).Cor1 = checked::toByte(value);
            } else if (key == u"COR2") {
                checked::at(m_model.Units, row).Cor2 = checked::toByte(value);
            }
        }
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Zone.ini

void ConfigStore::SaveZoneConfig(const QString &folderPath)
{
    if (folderPath.isEmpty()) {
        showUnusableLocation();
        return;
    }
    try {
        QStringList lines { QStringLiteral("[VXQsiteplan zoneconfiguration]"), QString() };
        for (int z = 1; z <= m_model.ZoneCount; ++z) {
            const ZoneRecord &zone = checked::at(m_model.Zones, z);
            // A zone with ID 0 is a free row and is left out, so later zones move up when the file
            // is read again.
            if (zone.ID == 0)
                continue;
            lines << QStringLiteral("[Zone]") << QStringLiteral("ID=") + number(zone.ID)
                  << QStringLiteral("Name=") + zone.Name << QStringLiteral("Ctype=") + zone.CType;
            // Element 0 holds the number of entries, and the entries themselves start at 1.
            // Channel "A" with unit 12 is written as "CH=+A12" here and as "CH=-A12" by the loop
            // below.
            for (int j = 1; j <= zone.PlusUnit[0]; ++j) {
                const QString &channel = checked::at(zone.PlusChannel, j);
                // An entry without a letter is not written, so it disappears with the next save
                // and read.
                if (!trimSpaces(channel).isEmpty())
                    lines << QStringLiteral("CH=+") + channel
                            + number(checked::at(zone.PlusUnit, j));
            }
            for (int j = 1; j <= zone.MinusUnit[0]; ++j) {
                const QString &channel = checked::at(zone.MinusChannel, j);
                if (!trimSpaces(channel).isEmpty())
                    lines << QStringLiteral("CH=-") + channel
                            + number(checked::at(zone.MinusUnit, j));
            }
            lines << QString();
        }
        files::replaceWithBackup(folderPath, kZoneFile, kZoneBackup, lines);
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
}

namespace {

// One CH value: sign, channel letter, unit ID. An entry beyond the 100th is dropped.
void addZoneEntry(ZoneRecord &zone, const QString &value)
{
    if (value.isEmpty())
        return;
    const QChar sign = value.at(0);
    // The sign picks one pair of arrays, and the rest of the function works on that pair. A value
    // with another first character is ignored.
    std::array<std::int16_t, kMaxZoneEntries + 1> *units = nullptr;
    std::array<QString, kMaxZoneEntries + 1> *channels = nullptr;
    if (sign == QLatin1Char('+')) {
        units = &zone.PlusUnit;
        channels = &zone.PlusChannel;
    } else if (sign == QLatin1Char('-')) {
        units = &zone.MinusUnit;
        channels = &zone.MinusChannel;
    } else {
        return;
    }
    // The new entry goes behind the last one: with 4 entries stored, k is 5. The count in element
    // 0 is raised only at the end, once the entry is filled in.
    const int k = (*units)[0] + 1;
    if (k > kMaxZoneEntries)
        return;
    try {
        // Skips the sign and the letter: "+A12" gives "12".
        checked::at(*units, k) = checked::toInt16(value.mid(2));
    } catch (const Failure &) {
        // Not a number: the entry stays, with unit 0.
    }
    // Letters other than a capital A to D leave the channel empty, yet the entry still counts and
    // takes up one of the 100 places.
    const QString letter = value.mid(1, 1);
    if (letter == u"A" || letter == u"B" || letter == u"C" || letter == u"D")
        checked::at(*channels, k) = letter;
    (*units)[0] = static_cast<std::int16_t>(k);
}

} // namespace

void ConfigStore::ReadZoneConfig(const QString &folderPath)
{
    QStringList lines;
    if (!folderPath.isEmpty()) {
        try {
            lines = files::readLines(files::resolve(folderPath, kZoneFile));
        } catch (const Failure &) {
            // No Zone.ini: the location has no zones.
        }
    }
    // Called even without lines, because this call is what clears the zones of the location shown
    // before.
    readZoneConfigLines(lines);
}

void ConfigStore::readZoneConfigLines(const QStringList &lines)
{
    // Clears the rows before the header is looked at, so a refused file leaves an empty table
    // rather than the old zones. CType is set here because clearZone leaves it alone.
    for (ZoneRecord &zone : m_model.Zones) {
        clearZone(zone);
        zone.CType = QStringLiteral("0");
    }
    m_model.ZoneCount = 0;

    ConfigLineReader reader(lines);
    ConfigLine line;
    while (reader.next(line)) {
        switch (line.kind) {
        case ConfigLine::Kind::Header:
            if (!line.hasHeader(u"[VXQSITEPLAN ZONECONFIGURATION]")) {
                m_messages.error(QStringLiteral("Zone.ini file not correct"));
                return;
            }
            continue;
        case ConfigLine::Kind::Section:
            if (line.isSection(u"[ZONE]")) {
                // Tested before the count is raised, so ZoneCount never passes 25. The 26th
                // section ends the reading, and the 25 zones before it stay.
                if (m_model.ZoneCount >= kMaxZones) {
                    m_messages.error(QStringLiteral("More the 25 zones found!!"));
                    return;
                }
                ++m_model.ZoneCount;
            }
            continue;
        case ConfigLine::Kind::Ignored:
        case ConfigLine::Kind::Malformed:
            continue;
        case ConfigLine::Kind::KeyValue:
            break;
        }
        // The index needs no range check: the count stays within 0 to 25 and the table has 32
        // rows. Keys above the first [Zone] go to row 0, which SaveZoneConfig skips.
        ZoneRecord &zone = m_model.Zones[static_cast<std::size_t>(m_model.ZoneCount)];
        if (line.key == u"ID") {
            // Caught here so that one bad ID does not end the reading. The row was cleared to ID
            // 0, and a zone left with that value is not written by SaveZoneConfig.
            try {
                zone.ID = checked::toInt16(line.value);
            } catch (const Failure &) {
                // Not a number: the ID stays as it was.
            }
        } else if (line.key == u"NAME") {
            zone.Name = line.value;
        } else if (line.key == u"CTYPE") {
            zone.CType = line.value;
        } else if (line.key == u"CH") {
            addZoneEntry(zone, line.value);
        }
    }
}

// ---------------------------------------------------------------------------
// Location folders

void ConfigStore::ResetLocation()
{
    // The markers have to go first, while UnitCount still tells how many rows the old location
    // used; it is set to 0 further down. The limit of 128 keeps the row numbers inside the table.
    const int lastUnit = std::min<int>(m_model.UnitCount, kUnitRows - 1);
    for (int unit = 1; unit <= lastUnit; ++unit)
        m_view.removeSensorMarker(unit);

    for (ZoneRecord &zone : m_model.Zones)
        clearZone(zone); // CType stays: the zone reader sets it again.
    m_model.ZoneCount = 0;

    // ResetUnits leaves positions at 100 and UnitCount at 1, so the zeros below must be set after
    // this call, not before it.
    ResetUnits(m_model);
    for (UnitRecord &unit : m_model.Units) {
        unit.Xpos = 0;
        unit.Ypos = 0;
    }
    m_model.UnitCount = 0;

    m_model.CountsHW1.fill(CountRecord {});
    m_model.CountsHW2.fill(CountRecord {});

    m_view.clearFirmware();
}

// Walks the path from its root and creates each missing folder in turn. Folders made before a
// failure are not removed again.
bool ConfigStore::MakePath(const QString &path)
{
    if (path.size() < 2)
        return true;
    // Qt takes "/" on every platform; on Windows "\" is turned into it as well.
    QString p = QDir::fromNativeSeparators(path);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');

    qsizetype rootEnd = 0;
#ifdef Q_OS_WIN
    // For "//srv/share/x/" the slash after the server is at 5 and the one after the share at 11,
    // so rootEnd is 12 and the root is "//srv/share/". A missing or empty server or share name is
    // refused.
    if (p.startsWith(QLatin1String("//"))) {
        // A network share: //server/share/ must be reachable.
        const qsizetype server = p.indexOf(QLatin1Char('/'), 2);
        const qsizetype share = server < 0 ? -1 : p.indexOf(QLatin1Char('/'), server + 1);
        if (server <= 2 || share <= server + 1)
            return true;
        rootEnd = share + 1;
    } else
#endif
    {
        // The drive ("C:/") on Windows, "/" for an absolute path elsewhere, or the
        // first folder of a relative path.
        rootEnd = p.indexOf(QLatin1Char('/')) + 1;
    }
    // The root has to exist already and is not created: "C:/" for "C:/a/b/", "/" for "/a/b/", and
    // "a/" for the relative path "a/b/".
    QString prefix = p.left(rootEnd);
    if (!files::isEnterableFolder(prefix))
        return true;

    const QStringList names = p.mid(rootEnd).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        prefix += name;
        // Creation is tried only if the folder cannot be entered, and the folder is then tested
        // again, since one that was made but cannot be entered counts as a failure too.
        if (!files::isEnterableFolder(prefix)
            && (!files::makeFolder(prefix) || !files::isEnterableFolder(prefix)))
            return true;
        prefix += QLatin1Char('/');
    }
    return false;
}

// Returns the first reason that applies, so the order of the tests decides which text the operator
// sees.
QString ConfigStore::checkLocationName(const QString &name)
{
    // The trimmed copy serves only the tests for empty and dot names; the loop below looks at the
    // name as given.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("the name is empty.");
    if (trimmed == u"." || trimmed == u"..")
        return QStringLiteral("\".\" and \"..\" are not folder names of their own.");
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\')
            return QStringLiteral("the name may not contain \"/\" or \"\\\".");
        // Covers the codes below 0x20 and the range 0x7F to 0x9F. Tabs fall under this too, but
        // readLocationLines has already removed them from names in the file.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return QStringLiteral("the name may not contain a control character.");
        if (QStringView(u"<>:\"|?*").contains(c))
            return QStringLiteral("the name may not contain < > : \" | ? or *.");
    }
    return QString();
}
