// A save whose last step fails, or that dies at that step, must leave the old
// configuration file whole. The last step of every save is the rename of the
// fully written new file over the old one; this test program takes the place of
// the C library's rename() to make exactly that step fail or crash.
#include "config_store/store_fixture.h"
#include "platform/files.h"

#if defined(__linux__) && defined(__GLIBC__)
#define SITEPLAN_RENAME_HOOK 1
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class RenameFault
{
    None,
    Fail, // rename() fails with EBUSY, as when something holds the target
    Crash // the process dies at the rename, as in a power cut
};

RenameFault g_renameFault = RenameFault::None;
int g_renameCalls = 0;
constexpr int kCrashStatus = 42;

} // namespace

// Takes the place of the C library's rename() for this program and the Qt
// libraries it loads.
extern "C" int rename(const char *from, const char *to)
{
    ++g_renameCalls;
    switch (g_renameFault) {
    case RenameFault::Fail:
        errno = EBUSY;
        return -1;
    case RenameFault::Crash:
        _exit(kCrashStatus);
    case RenameFault::None:
        break;
    }
    using RenameFunction = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

namespace {

const QByteArray kOldUnits("[VXQsiteplan Configuration]\r\n\r\nLocationName=Old depot\r\n"
                           "IPaddress=10.0.0.20\r\nPortNumber=800\r\n\r\n");
const QByteArray kOldZones("[VXQsiteplan zoneconfiguration]\r\n\r\n[Zone]\r\nID=1\r\n"
                           "Name=Old hall\r\nCtype=0\r\n\r\n");
const QByteArray kOldLocations("[VXQsiteplan locationconfiguration]\r\n\r\nDepot\r\n");

// One writer of the store, the file it replaces and how to give it new content.
struct Writer
{
    const char *name;
    QString fileName;
    QString backupName;
    QByteArray oldBytes;
    bool inProgramFolder;
    QByteArray newText; // a piece of what the save writes
    void (*changeAndSave)(Model &, ConfigStore &, const QString &folder);
};

const Writer kWriters[] = {
    { "UnitConfig.ini", QStringLiteral("UnitConfig.ini"), QStringLiteral("UnitConfig.bak"),
        kOldUnits, false, "LocationName=New depot\r\n",
        [](Model &model, ConfigStore &store, const QString &folder) {
            model.LocationName = QStringLiteral("New depot");
            store.SaveUnitConfig(folder);
        } },
    { "Zone.ini", QStringLiteral("Zone.ini"), QStringLiteral("Zone.bak"), kOldZones, false,
        "Name=New hall\r\n",
        [](Model &model, ConfigStore &store, const QString &folder) {
            model.ZoneCount = 1;
            model.Zones[1].ID = 1;
            model.Zones[1].Name = QStringLiteral("New hall");
            store.SaveZoneConfig(folder);
        } },
    { "locations.ini", QStringLiteral("locations.ini"), QStringLiteral("locations.bak"),
        kOldLocations, true, "Depot\r\nHarbour\r\n",
        [](Model &model, ConfigStore &store, const QString &) {
            model.Locations[0] = QStringLiteral("Depot");
            model.Locations[1] = QStringLiteral("Harbour");
            model.LocationCount = 1;
            store.SaveLocations();
        } },
};

void PrintTo(const Writer &writer, std::ostream *os)
{
    *os << writer.name;
}

} // namespace

class SaveFailure : public StoreTest, public ::testing::WithParamInterface<Writer>
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        g_renameFault = RenameFault::None;
        g_renameCalls = 0;
        writeBytes(target(), GetParam().oldBytes);
    }
    void TearDown() override { g_renameFault = RenameFault::None; }

    QString where() const { return GetParam().inProgramFolder ? program : folder; }
    QString target() const { return files::join(where(), GetParam().fileName); }
    QString backup() const { return files::join(where(), GetParam().backupName); }
    QStringList entries() const
    {
        return QDir(where()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    void save() { GetParam().changeAndSave(model, store, folder); }
};

TEST_P(SaveFailure, AFailedRenameKeepsTheOldFileWholeAndReportsWhy)
{
    g_renameFault = RenameFault::Fail;
    save();
    g_renameFault = RenameFault::None;

    EXPECT_GE(g_renameCalls, 1) << "the save never reached its rename";
    EXPECT_EQ(readBytes(target()), GetParam().oldBytes);
    EXPECT_EQ(readBytes(backup()), GetParam().oldBytes);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(
        QStringLiteral("Cannot write ") + QDir::toNativeSeparators(target())))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains(QString::fromLocal8Bit(std::strerror(EBUSY))))
        << messages.errors[0].toStdString();
    // The half-done new file is cleaned away.
    EXPECT_EQ(entries(), QStringList({ GetParam().backupName, GetParam().fileName }));
    if (!GetParam().inProgramFolder) {
        EXPECT_TRUE(view.saveEnabled.empty()) << "a failed save still counts as unsaved";
    }

    // The next save, with the obstacle gone, goes through.
    messages.errors.clear();
    save();
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_NE(readBytes(target()), GetParam().oldBytes);
    EXPECT_EQ(readBytes(backup()), GetParam().oldBytes);
}

TEST_P(SaveFailure, ACrashAtTheRenameLeavesTheOldFileWholeAndReadable)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        g_renameFault = RenameFault::Crash;
        save();
        _exit(0); // not reached when the save renames
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), kCrashStatus) << "the save never reached its rename";

    EXPECT_EQ(readBytes(target()), GetParam().oldBytes);
    // The complete new text was left beside it under a temporary name, and a later
    // save is not disturbed by it.
    QStringList left = entries();
    left.removeAll(GetParam().fileName);
    left.removeAll(GetParam().backupName);
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    EXPECT_TRUE(readBytes(files::join(where(), left[0])).contains(GetParam().newText));
    save();
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_NE(readBytes(target()), GetParam().oldBytes);
    EXPECT_EQ(readBytes(backup()), GetParam().oldBytes);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, SaveFailure, ::testing::ValuesIn(kWriters),
    [](const ::testing::TestParamInfo<Writer> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (c == '.')
                c = '_';
        return name;
    });

TEST_F(StoreTest, ACrashedSaveLeavesTheOldUnitsToBeRead)
{
    writeBytes(inFolder(QStringLiteral("UnitConfig.ini")), kOldUnits);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        g_renameFault = RenameFault::Crash;
        model.LocationName = QStringLiteral("New depot");
        store.SaveUnitConfig(folder);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), kCrashStatus);

    EXPECT_TRUE(store.ReadUnitConfig(store.locationFolder()));
    EXPECT_EQ(model.LocationName, QStringLiteral("Old depot"));
    EXPECT_TRUE(messages.errors.isEmpty());
}

#endif
