/*
 * Drives the dialogs through ModalDialogFactory the way a user would and then checks the ini files
 * they leave behind. A factory call returns only after its modal dialog has closed, so a whenModal
 * callback is registered first and does the typing and clicking while the call is running. The
 * steps of the long test share model and store: the location created first becomes the current
 * one, and the unit and zone steps write into its folder. At the end a second Model is filled from
 * those files and compared with the one the dialogs filled.
 */
#include "dialog_fixture.h"
#include "dialogs/frm_lokatie_ini.h"
#include "dialogs/frm_new_location.h"
#include "dialogs/frm_unit_configuration.h"
#include "dialogs/frm_zone_config.h"
#include "dialogs/modal_dialog_factory.h"
#include "highway_import/frm_import.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using FullRound = DialogTest;

TEST_F(FullRound, TheFactoryShowsEachDialogModally)
{
    ModalDialogFactory factory(model, store, messages);
    QStringList titles;
    // The callback captures titles by reference and runs inside the factory calls below, so the
    // list is complete by the time it is compared.
    auto closeIt = [&](QWidget *modal) {
        titles << modal->windowTitle();
        modal->close();
    };
    // Registration has to come before the factory call: once the dialog is open, this function
    // does not continue until something closes it.
    whenModal(closeIt);
    factory.openUnitList(nullptr);
    whenModal(closeIt);
    factory.openZoneConfig(nullptr);
    whenModal(closeIt);
    factory.openNewLocation(nullptr);
    whenModal(closeIt);
    factory.openImport(nullptr);
    // The titles are compared as an ordered list, so a factory method that opened another method's
    // dialog would show up here too.
    EXPECT_EQ(titles,
        (QStringList { "Unit List", "Zone configuration", "New Location", "Import Highway file" }));
    // Closing the unit list wrote the unit file.
    EXPECT_TRUE(fileBytes(depot(QStringLiteral("UnitConfig.ini")))
                    .startsWith("[VXQsiteplan Configuration]"));
}

// Create a location, add two units, compose a zone, close: the files are as
// expected, and reading them back gives the same tables.
TEST_F(FullRound, ALocationWithTwoUnitsAndAZone)
{
    // Depot is already listed, so the final check of this file can tell an appended name from a
    // rewritten list.
    writeFile(tmp.filePath(QStringLiteral("locations.ini")),
        "[VXQsiteplan locationconfiguration]\r\n\r\nDepot\r\n");
    ModalDialogFactory factory(model, store, messages);

    // General > New location
    model.NewLocationMode = true;
    whenModal([](QWidget *modal) {
        auto *dialog = qobject_cast<FrmNewLocation *>(modal);
        QTest::keyClicks(dialog->txtName, QStringLiteral("Harbour"));
        QTest::keyClicks(dialog->txtIPnumber, QStringLiteral("127.0.0.1"));
        QTest::keyClicks(dialog->txtPortNumber, QStringLiteral("4001"));
        QTest::mouseClick(dialog->CmdSave, Qt::LeftButton);
    });
    factory.openNewLocation(nullptr);
    // The later steps write their files to the current location's folder, so the test stops here
    // if Harbour did not become current.
    ASSERT_EQ(model.CurrentLocation, QStringLiteral("Harbour"));

    // Configuration > Unit Configuration: two units through the unit dialog.
    auto addUnitThroughDialog
        = [](QWidget *list, const QString &name, const QString &address, const QString &type,
              const QString &channelA, const QString &cor1) {
              // Runs while the unit list is itself inside a whenModal callback, so two modal
              // dialogs are nested here. The strings are captured by value, which keeps the
              // callback independent of the caller's arguments.
              whenModal([=](QWidget *modal) {
                  auto *unit = qobject_cast<FrmUnitConfiguration *>(modal);
                  QTest::keyClicks(unit->txtName, name);
                  unit->CmdAddress->setCurrentText(address);
                  unit->CboType->setCurrentText(type);
                  unit->CmdChannelA->setCurrentText(channelA);
                  // Channel B can be chosen only for a bi-directional unit. For Shed it stays at
                  // "-", which the file shows as ChannelB=0.
                  if (type == u"Bi-directional")
                      unit->CmdChannelB->setCurrentText(QStringLiteral("2-B"));
                  // A new unit starts with 100 in this field; without clearing it, typing 95 would
                  // add to that text instead of replacing it.
                  unit->txtCor1->clear();
                  QTest::keyClicks(unit->txtCor1, cor1);
                  QTest::mouseClick(unit->CmdSave, Qt::LeftButton);
              });
              // This click opens the unit dialog and returns after the callback above has saved
              // it, so the two units are added strictly one after the other.
              QTest::mouseClick(qobject_cast<FrmLokatieINI *>(list)->CmdNieuw, Qt::LeftButton);
          };
    whenModal([&](QWidget *modal) {
        addUnitThroughDialog(modal, QStringLiteral("Quay"), QStringLiteral("4"),
            QStringLiteral("Bi-directional"), QStringLiteral("1-A"), QStringLiteral("95"));
        addUnitThroughDialog(modal, QStringLiteral("Shed"), QStringLiteral("12"),
            QStringLiteral("Omni-directional"), QStringLiteral("3-A"), QStringLiteral("100"));
        auto *list = qobject_cast<FrmLokatieINI *>(modal);
        EXPECT_EQ(list->LsvLokatie->topLevelItemCount(), 2);
        QTest::mouseClick(list->CmdSluiten, Qt::LeftButton);
    });
    factory.openUnitList(nullptr);

    // Configuration > Zone Configuration: a zone of Quay's channel B minus Shed.
    whenModal([](QWidget *modal) {
        auto *zones = qobject_cast<FrmZoneConfig *>(modal);
        QTest::mouseClick(zones->CmdZoneNew, Qt::LeftButton);
        QTest::keyClicks(zones->txtNewZone, QStringLiteral("Net"));
        QTest::mouseClick(zones->CmdOK, Qt::LeftButton);
        // The first click puts a channel on the plus side and the second puts one on the minus
        // side; in Zone.ini they come out as CH=+B1 for unit 1 and CH=-C2 for unit 2.
        zones->LsvSensor_Click(2, 4);
        zones->LsvSensor_Click(3, 5);
        QTest::mouseClick(zones->CmdSave, Qt::LeftButton);
        QTest::mouseClick(zones->CmdClose, Qt::LeftButton);
    });
    factory.openZoneConfig(nullptr);
    // What the main window does once the zone dialog has closed.
    store.SaveZoneConfig(store.locationFolder());

    // An empty message list shows that no step was refused; otherwise the joined texts are printed
    // with the failure.
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join('|').toStdString();
    EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral("locations.ini"))),
        QByteArray("[VXQsiteplan locationconfiguration]\r\n\r\nDepot\r\nHarbour\r\n"));
    // Addresses are stored one higher than shown: 4 becomes 5 and 12 becomes 13. Cor2 was never
    // typed, so both units carry its default of 100.
    EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral("Harbour/UnitConfig.ini"))),
        QByteArray("[VXQsiteplan Configuration]\r\n\r\n"
                   "LocationName=Harbour\r\nIPaddress=127.0.0.1\r\nPortNumber=4001\r\n\r\n"
                   "[Location]\r\nID=1\r\nName=Quay\r\nHighway=1\r\nAddress=5\r\nSensorType=0\r\n"
                   "ChannelA=1\r\nChannelB=2\r\nXpos=0\r\nYpos=0\r\nCor1=95\r\nCor2=100\r\n\r\n"
                   "[Location]\r\nID=2\r\nName=Shed\r\nHighway=1\r\nAddress=13\r\nSensorType=1\r\n"
                   "ChannelA=3\r\nChannelB=0\r\nXpos=0\r\nYpos=0\r\nCor1=100\r\nCor2=100\r\n\r\n"));
    EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral("Harbour/Zone.ini"))),
        QByteArray("[VXQsiteplan zoneconfiguration]\r\n\r\n"
                   "[Zone]\r\nID=1\r\nName=Net\r\nCtype=0\r\nCH=+B1\r\nCH=-C2\r\n\r\n"));

    // Reading the files back gives the same tables.
    Model reread;
    // The second store gets its own model and view and shares only the folder, so whatever it
    // holds must have come from the files.
    NoStoreView otherView;
    ConfigStore other(reread, messages, otherView, tmp.path());
    other.ReadLocations();
    other.ResetLocation();
    // Set before locationFolder() is called, because both reads below need the Harbour folder.
    reread.CurrentLocation = QStringLiteral("Harbour");
    ASSERT_TRUE(other.ReadUnitConfig(other.locationFolder()));
    other.ReadZoneConfig(other.locationFolder());
    // The file lists Depot and then Harbour, yet the count is 1 and index 1 holds Harbour.
    EXPECT_EQ(reread.LocationCount, 1);
    EXPECT_EQ(reread.Locations[1], QStringLiteral("Harbour"));
    EXPECT_EQ(reread.LocationName, model.LocationName);
    EXPECT_EQ(reread.IPaddress, model.IPaddress);
    EXPECT_EQ(reread.PortNumber, model.PortNumber);
    ASSERT_EQ(reread.UnitCount, model.UnitCount);
    // Unit rows count from 1. The assertion above guarantees equal counts, so no row of either
    // table is left out.
    for (int row = 1; row <= model.UnitCount; ++row) {
        const UnitRecord &a = model.Units[row], &b = reread.Units[row];
        EXPECT_EQ(std::tie(a.ID, a.Name, a.Highway, a.Address, a.SensorType, a.ChannelA, a.ChannelB,
                      a.Xpos, a.Ypos, a.Cor1, a.Cor2),
            std::tie(b.ID, b.Name, b.Highway, b.Address, b.SensorType, b.ChannelA, b.ChannelB,
                b.Xpos, b.Ypos, b.Cor1, b.Cor2))
            << row;
    }
    ASSERT_EQ(reread.ZoneCount, model.ZoneCount);
    const ZoneRecord &a = model.Zones[1], &b = reread.Zones[1];
    EXPECT_EQ(std::tie(a.ID, a.Name, a.CType), std::tie(b.ID, b.Name, b.CType));
    EXPECT_EQ(a.PlusUnit, b.PlusUnit);
    EXPECT_EQ(a.PlusChannel, b.PlusChannel);
    EXPECT_EQ(a.MinusUnit, b.MinusUnit);
    EXPECT_EQ(a.MinusChannel, b.MinusChannel);
}

} // namespace
