/*
 * Gives each dialog test a temporary program folder, an in-memory model and a ConfigStore built on
 * both, plus helpers for files and nested modal dialogs. A test adds the units and zones it needs
 * to the model first and then builds its dialog from `model`, `messages` and, where needed,
 * `store`. Folder and data go when the fixture is destroyed.
 */
#pragma once

#include "config_store/config_store.h"
#include "config_store/store_view.h"
#include "support/no_store_view.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>


inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper, not the calling test. The folder has to exist
    // already, as QFile makes none.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Runs `act` on the next modal dialog once it is shown (a nested exec()).
inline void whenModal(std::function<void(QWidget *)> act)
{
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [act, attempt] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
            act(modal);
        else
            QTimer::singleShot(10, *attempt);
    };
    // Call this before exec(), which blocks: the timer fires in the nested event loop and tries
    // again every 10 ms until a modal is visible.
    QTimer::singleShot(0, *attempt);
}

// A program folder in a temporary folder holding the location "Depot".
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Depot"))));
        ResetUnits(model);
        model.UnitCount = 0;
        model.CurrentLocation = QStringLiteral("Depot");
        model.Locations[0] = QStringLiteral("Depot");
    }

    QString depot(const QString &name) const
    {
        return tmp.filePath(QStringLiteral("Depot/") + name);
    }

    UnitRecord &addUnit(
        std::int16_t id, const QString &name, std::uint8_t type, std::uint8_t a, std::uint8_t b)
    {
        // Slots count from 1: with UnitCount at 0, the first unit goes to Units[1] and gets
        // address 1.
        UnitRecord &unit = model.Units[std::size_t(++model.UnitCount)];
        unit.ID = id;
        unit.Name = name;
        unit.Highway = 1;
        unit.Address = std::uint8_t(model.UnitCount);
        unit.SensorType = type;
        unit.ChannelA = a;
        unit.ChannelB = b;
        return unit;
    }

    ZoneRecord &addZone(
        std::int16_t id, const QString &name, const QString &ctype = QStringLiteral("0"))
    {
        ZoneRecord &zone = model.Zones[std::size_t(++model.ZoneCount)];
        zone = ZoneRecord {};
        zone.ID = id;
        zone.Name = name;
        zone.CType = ctype;
        return zone;
    }

    QTemporaryDir tmp;
    Model model;
    RecordingMessages messages;
    NoStoreView view; // the main window as the store sees it; the dialogs never reach it
    // Declared last because it is built from the members above it; it is destroyed first, while
    // the folder still exists.
    ConfigStore store { model, messages, view, tmp.path() };
};
