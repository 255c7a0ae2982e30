#pragma once

#include "config_store/config_store.h"
#include "config_store/model.h"
#include "logger_link/connection.h"
#include "support/no_store_view.h"
#include "support/recording_messages.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>

// A program folder laid out as the dialogs leave one, for tests that start the window on
// real files: the list of locations, and a location's folder with its picture and the
// configuration files of a model.
namespace testfolder {

// The waits of a window on a logger simulator that answers at once: a second each, so a
// test that expects a failure does not wait the program's five.
inline LoggerLimits shortLimits()
{
    LoggerLimits limits;
    limits.connect = std::chrono::milliseconds(1000);
    limits.reply = std::chrono::milliseconds(1000);
    limits.firmware = std::chrono::milliseconds(1000);
    return limits;
}

// A location named `name` on the logger simulator at 127.0.0.1:`port`, without units or
// zones yet.
inline Model locationOn(const QString &name, quint16 port)
{
    Model m;
    ResetUnits(m);
    m.LocationName = name;
    m.IPaddress = QStringLiteral("127.0.0.1");
    m.PortNumber = QString::number(port);
    return m;
}

// A zone row after the model's others, counting channel A of unit `unit`.
inline void addZone(
    Model &m, std::int16_t id, const char *name, std::int16_t unit, const char *type = "0")
{
    ZoneRecord &zone = m.Zones[std::size_t(++m.ZoneCount)];
    zone.ID = id;
    zone.Name = QString::fromLatin1(name);
    zone.CType = QString::fromLatin1(type);
    zone.PlusUnit[0] = 1;
    zone.PlusUnit[1] = unit;
    zone.PlusChannel[1] = QStringLiteral("A");
}

// The program folder's locations.ini listing `locations`; false when it cannot be written.
inline bool writeLocationList(const QString &folder, const QStringList &locations)
{
    QFile list(folder + QStringLiteral("/locations.ini"));
    if (!list.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "[VXQsiteplan locationconfiguration]\r\n\r\n";
    for (const QString &location : locations)
        text += location.toLatin1() + "\r\n";
    return list.write(text) == text.size();
}

// Location folder `folder`/`name` with a plain picture of `picture` size and the
// UnitConfig.ini and Zone.ini of `model`; what the store said while writing them
// (nothing when all went well).
inline QStringList writeLocation(
    const QString &folder, const QString &name, const Model &model, QSize picture)
{
    const QString location = folder + QLatin1Char('/') + name;
    if (!QDir().mkpath(location))
        return { QStringLiteral("cannot make ") + location };
    if (!QImage(picture, QImage::Format_RGB32).save(location + QStringLiteral("/siteplan.jpg")))
        return { QStringLiteral("cannot save the picture in ") + location };
    Model written = model;
    RecordingMessages quiet;
    NoStoreView view;
    ConfigStore store(written, quiet, view, folder);
    store.SaveUnitConfig(location + QLatin1Char('/'));
    store.SaveZoneConfig(location + QLatin1Char('/'));
    return quiet.all;
}

// Points the location's UnitConfig.ini at the logger on loopback port `port`.
inline bool setLoggerPort(const QString &location, quint16 port)
{
    QFile file(location + QStringLiteral("/UnitConfig.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromLatin1(file.readAll());
    file.close();
    text.replace(QRegularExpression(QStringLiteral("PortNumber=\\d+")),
        QStringLiteral("PortNumber=%1").arg(port));
    const QByteArray bytes = text.toLatin1();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace testfolder
