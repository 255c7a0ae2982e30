/*
 * Pins down how the program folder is chosen and then made ready, by calling the functions
 * directly instead of starting the program. FolderInputs gathers the option, the variable, the
 * build's rule and two default places; chooseProgramFolder turns them into a path and the source
 * it came from. That source then steers prepareProgramFolder, which creates and fills a user data
 * folder but takes one given by name as it stands. It answers std::nullopt when the folder can be
 * used and a one-line problem otherwise.
 */
#include "app/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// One row of the table: what is given and what must be chosen. A `{}` for the option or the
// variable means it was not given.
struct ChooseCase
{
    // Becomes the last part of the test's name through the lambda below, so it must be unique and
    // hold no spaces or dashes.
    const char *name;
    QString option;
    QString environment;
    FolderRule rule;
    QString path; // expected, relative ones against the current folder
    FolderSource source;
};

class ChooseProgramFolder : public ::testing::TestWithParam<ChooseCase>
{
};

// The order is option, variable, then the place the build's rule names: with "/srv/b" as option
// and "/srv/a" as variable, "/srv/b" wins under either rule's default.
TEST_P(ChooseProgramFolder, TakesTheFirstGivenInOrder)
{
    const ChooseCase &c = GetParam();
    // Filled by position, so the order follows the members of FolderInputs. The two defaults are
    // the same for every row and differ from each other, so the resulting path shows which one was
    // taken.
    const FolderInputs inputs { c.option, c.environment, c.rule,
        QStringLiteral("/home/op/.local/share/siteplan"), QStringLiteral("/usr/lib/siteplan") };
    const ProgramFolder folder = chooseProgramFolder(inputs);
    // absoluteFilePath leaves ".." in place, so cleanPath must follow: from /work/build,
    // "../sites" becomes /work/build/../sites and then /work/sites. An absolute path passes the
    // first step unchanged.
    EXPECT_EQ(folder.path, QDir::cleanPath(QDir::current().absoluteFilePath(c.path)));
    EXPECT_EQ(folder.source, c.source);
}

constexpr FolderRule own = FolderRule::ProgramOwnFolder;
constexpr FolderRule user = FolderRule::UserDataFolder;

// The rows try each default alone, then what overrides it, then the forms a path may have. In the
// last one "/srv//b/../c/" loses the doubled slash, the "b/.." pair and the closing slash, which
// leaves "/srv/c".
INSTANTIATE_TEST_SUITE_P(Cases, ChooseProgramFolder,
    ::testing::Values(
        ChooseCase { "ProgramOwn", {}, {}, own, "/usr/lib/siteplan", FolderSource::ProgramOwn },
        ChooseCase {
            "UserData", {}, {}, user, "/home/op/.local/share/siteplan", FolderSource::UserData },
        ChooseCase {
            "VariableBeforeProgramOwn", {}, "/srv/a", own, "/srv/a", FolderSource::Environment },
        ChooseCase {
            "VariableBeforeUserData", {}, "/srv/a", user, "/srv/a", FolderSource::Environment },
        ChooseCase {
            "OptionBeforeVariable", "/srv/b", "/srv/a", user, "/srv/b", FolderSource::Option },
        ChooseCase { "OptionBeforeProgramOwn", "/srv/b", {}, own, "/srv/b", FolderSource::Option },
        ChooseCase { "RelativeOption", "sites/hall", {}, own, "sites/hall", FolderSource::Option },
        ChooseCase {
            "RelativeVariable", {}, "../sites", user, "../sites", FolderSource::Environment },
        ChooseCase { "UncleanPath", "/srv//b/../c/", {}, own, "/srv/c", FolderSource::Option }),
    [](const auto &info) { return std::string(info.param.name); });

// Both values are passed in as arguments, so the table needs no change to the environment of the
// test process.
TEST(UserDataFolderOf, FollowsHomeAndTheXdgRules)
{
    const struct
    {
        const char *home;
        const char *xdgDataHome;
        const char *folder; // empty: none can be chosen
    } cases[] = {
        { "/home/op", "", "/home/op/.local/share/siteplan" },
        { "/home/op", "/srv/data", "/srv/data/siteplan" },
        { "/home/op/", "/srv/data/", "/srv/data/siteplan" },
        // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
        { "/home/op", "data", "/home/op/.local/share/siteplan" },
        { "/home/op", "./.local/share", "/home/op/.local/share/siteplan" },
        // Without HOME there is no folder, not one at the file system's root; nor for
        // root, whatever XDG_DATA_HOME says.
        { "", "", "" },
        { "", "/srv/data", "" },
        { "home/op", "", "" },
    };
    // An empty expected text matches a null QString as well as an empty one, so either counts as
    // "no folder".
    for (const auto &c : cases)
        EXPECT_EQ(userDataFolderOf(QLatin1String(c.home), QLatin1String(c.xdgDataHome)),
            QLatin1String(c.folder))
            << "HOME=" << c.home << " XDG_DATA_HOME=" << c.xdgDataHome;
}

// A file that cannot be opened reads as empty. The tests compare with bytes that are not empty, so
// a missing file fails them too.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary folder with an "installed" default picture in it.
class PrepareProgramFolder : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test's body from running. The picture is closed, and its
    // buffered bytes written out, when `file` goes out of scope, before a test copies it.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("installed")));
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pictureBytes);
    }

    // Only builds the absolute path below the temporary folder; nothing is created there.
    QString path(const char *name) const { return root.filePath(QLatin1String(name)); }

    // Must stay declared before `picture`, whose initializer calls root.filePath: members are
    // initialized in the order of their declaration.
    QTemporaryDir root;
    const QString picture = root.filePath(QStringLiteral("installed/Siteplantmp.jpg"));
    // The space after \xd8 ends the hex escape; without it the "de" of "default" would be read as
    // further hex digits.
    const QByteArray pictureBytes = QByteArrayLiteral("\xff\xd8 default picture \xff\xd9");
};

TEST_F(PrepareProgramFolder, CreatesTheUserDataFolderWithTheDefaultPicture)
{
    // None of the folders from "home" down exists yet, so the whole chain has to be created, not
    // just the last one.
    const QString folder = path("home/.local/share/siteplan");
    EXPECT_EQ(prepareProgramFolder({ folder, FolderSource::UserData }, picture), std::nullopt);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(contents(folder + QStringLiteral("/Siteplantmp.jpg")), pictureBytes);
}

// The folder exists with a subfolder in it: the missing picture is added and what was there stays.
TEST_F(PrepareProgramFolder, GivesAnExistingUserDataFolderThePictureItLacks)
{
    const QString folder = path("data");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Hall")));
    EXPECT_EQ(prepareProgramFolder({ folder, FolderSource::UserData }, picture), std::nullopt);
    EXPECT_EQ(contents(folder + QStringLiteral("/Siteplantmp.jpg")), pictureBytes);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Hall")).isDir());
}

// On a file system that tells case apart, looking for the exact name would miss this file and put
// a second picture beside it. The listing with a single entry rules that out, the contents rule
// out overwriting.
TEST_F(PrepareProgramFolder, KeepsTheUsersOwnDefaultPictureWhateverItsCase)
{
    const QString folder = path("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile own(folder + QStringLiteral("/SITEPLANTMP.JPG"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the operator's own");
    // Closed before the call, so that the bytes are on disk when the folder is examined.
    own.close();

    EXPECT_EQ(prepareProgramFolder({ folder, FolderSource::UserData }, picture), std::nullopt);
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("SITEPLANTMP.JPG") });
    EXPECT_EQ(contents(own.fileName()), QByteArray("the operator's own"));
}

TEST_F(PrepareProgramFolder, UsesANamedFolderAsItIs)
{
    const QString folder = path("named");
    ASSERT_TRUE(QDir().mkpath(folder));
    // One folder serves all three sources in turn, so it must still be empty after each of them.
    for (const FolderSource source :
        { FolderSource::Option, FolderSource::Environment, FolderSource::ProgramOwn }) {
        EXPECT_EQ(prepareProgramFolder({ folder, source }, picture), std::nullopt);
        EXPECT_TRUE(QDir(folder).isEmpty()) << "nothing is copied into a folder given by name";
    }
}

TEST_F(PrepareProgramFolder, RefusesWhatCannotBeUsedInOneLine)
{
    // A plain file stands in the way of a folder both at its own path and below it. This stops
    // root as well, whom missing permissions would not.
    QFile file(path("a-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const struct
    {
        const char *name;
        ProgramFolder folder;
        // Every part must occur in the message, so the user learns the cause and, for a missing
        // named folder, which setting named it.
        QStringList parts; // of the line
    } cases[] = {
        { "missing option folder", { path("missing"), FolderSource::Option },
            { "does not exist", "--folder", path("missing") } },
        { "missing variable folder", { path("missing"), FolderSource::Environment },
            { "does not exist", "SITEPLAN_FOLDER" } },
        { "option names a file", { path("a-file"), FolderSource::Option }, { "is not a folder" } },
        { "data folder under a file", { path("a-file/siteplan"), FolderSource::UserData },
            { "cannot create", path("a-file/siteplan") } },
        { "data folder is a file", { path("a-file"), FolderSource::UserData },
            { "is not a folder" } },
        { "no data folder known", { QString(), FolderSource::UserData },
            { "HOME is not set", "--folder", "SITEPLAN_FOLDER" } },
    };
    for (const auto &c : cases) {
        const std::optional<QString> problem = prepareProgramFolder(c.folder, picture);
        // Has to be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(problem.has_value()) << c.name;
        for (const QString &part : c.parts)
            EXPECT_TRUE(problem->contains(part)) << c.name << ": " << problem->toStdString();
        EXPECT_FALSE(problem->contains(QLatin1Char('\n'))) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(path("missing"))) << "a named folder is never created";
}

TEST(FolderInputsOfThisProcess, ReadsTheVariableAndTheBuildsRule)
{
    // The variable belongs to the whole test process, so its value is kept and put back once both
    // inputs are read. A null value means it was not set, and it then stays unset.
    const QByteArray saved = qgetenv(kFolderVariable);
    qputenv(kFolderVariable, "/srv/from-variable");
    const FolderInputs withVariable = folderInputsOfThisProcess(QStringLiteral("/srv/opt"));
    qunsetenv(kFolderVariable);
    const FolderInputs without = folderInputsOfThisProcess(QString());
    if (!saved.isNull())
        qputenv(kFolderVariable, saved);

    EXPECT_EQ(withVariable.option, QStringLiteral("/srv/opt"));
    EXPECT_EQ(withVariable.environment, QStringLiteral("/srv/from-variable"));
    EXPECT_TRUE(without.environment.isEmpty());
    EXPECT_EQ(without.rule, buildFolderRule());
    // These two depend on the machine and the user running the test, so they are only checked for
    // being filled.
    EXPECT_FALSE(without.programDir.isEmpty());
    EXPECT_FALSE(without.userDataFolder.isEmpty());
}

} // namespace
