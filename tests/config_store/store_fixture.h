/*
 * Gives the ConfigStore tests a store that works in a temporary program folder and reports to
 * recorders instead of a window. The fixture owns the model, the messages and the view that the
 * store is built on, so a test prepares the model or the files, calls the store and then looks at
 * all of them. The two byte helpers pass over text conversion, so line ends and 8-bit characters
 * are compared exactly.
 */
#pragma once

#include "config_store/config_store.h"
#include "config_store/store_view.h"
#include "support/recording_messages.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

// Records what the store does to the main window.
class FakeStoreView : public StoreView
{
public:
    // Setting an index again replaces its entry, so the size of the map is the number of different
    // indexes set.
    void setLocationMenuEntry(int index, const QString &caption, bool checked) override
    {
        menu[index] = { caption, checked };
    }
    void removeSensorMarker(int unit) override { removedMarkers.push_back(unit); }
    void clearFirmware() override { ++firmwareCleared; }
    void setSaveConfigurationEnabled(bool enabled) override { saveEnabled.push_back(enabled); }

    std::map<int, std::pair<QString, bool>> menu;
    std::vector<int> removedMarkers;
    int firmwareCleared = 0;
    std::vector<bool> saveEnabled;
};

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT leaves just this helper: the failure is recorded, but the calling test goes
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A program folder in a temporary folder, with one location folder "Depot".
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/Depot")));
        model.CurrentLocation = QStringLiteral("Depot");
        // Asked for after CurrentLocation is set, since the result depends on it. It ends with a
        // separator, so inFolder just appends the name.
        folder = store.locationFolder();
    }

    QString inFolder(const QString &name) const { return folder + name; }
    QString inProgram(const QString &name) const { return program + QStringLiteral("/") + name; }
    QStringList folderEntries() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The order of the members matters: program is built from tmp, and store from model, messages,
    // view and program, so each must be declared before it is used.
    QTemporaryDir tmp;
    QString program = tmp.path() + QStringLiteral("/prog");
    QString folder;
    Model model;
    RecordingMessages messages;
    FakeStoreView view;
    ConfigStore store { model, messages, view, program };
};
