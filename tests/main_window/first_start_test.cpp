// A program folder that has never held a location (a user's first start of the installed
// program) shows no error box: the window offers its first step, "New location...",
// and says where the files will be kept; once the location is made, the window shows it.
#include "config_store/config_store.h"
#include "dialogs/frm_new_location.h"
#include "main_window/frm_siteplan.h"
#include "support/accessibility_support.h"
#include "support/picture_files.h"
#include "support/quiet_views.h"
#include "support/recording_messages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The real new-location dialog, filled in and saved as the operator would; or closed
// without saving when no name is given.
class TypingDialogs : public NoDialogs
{
public:
    TypingDialogs(Model &model, ConfigStore &store, Messages &messages)
        : m_model(model)
        , m_store(store)
        , m_messages(messages)
    { }

    void openNewLocation(QWidget *parent) override
    {
        ++opened;
        if (name.isEmpty())
            return;
        FrmNewLocation dialog(m_model, m_messages, m_store, parent);
        dialog.txtName->setText(name);
        dialog.txtIPnumber->setText(QStringLiteral("127.0.0.1"));
        dialog.txtPortNumber->setText(QString::number(closedPort()));
        dialog.txtSiteplan->setText(picture);
        saved = dialog.SaveData();
    }

    QString name;
    QString picture;
    int opened = 0;
    bool saved = false;

private:
    Model &m_model;
    ConfigStore &m_store;
    Messages &m_messages;
};

class FirstStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(pictures.isValid());
        folder = dir.path();
        // What the user's folder holds after its creation: the default picture.
        QFile fallback(folder + QStringLiteral("/Siteplantmp.jpg"));
        ASSERT_TRUE(fallback.open(QIODevice::WriteOnly));
        fallback.write(testpictures::jpeg(320, 200));
    }

    void open()
    {
        LoggerLimits limits;
        limits.connect = std::chrono::milliseconds(500);
        limits.reply = std::chrono::milliseconds(500);
        limits.firmware = std::chrono::milliseconds(500);
        window = std::make_unique<FrmSiteplan>(model, folder, nullptr, &messages, limits);
        dialogs = std::make_unique<TypingDialogs>(model, window->configStore(), messages);
        window->setDialogFactory(dialogs.get());
        window->Form_Load();
    }

    QAction *entry(const char *name) const
    {
        auto *action = window->findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    QTemporaryDir dir;
    QTemporaryDir pictures;
    QString folder;
    Model model;
    RecordingMessages messages;
    std::unique_ptr<FrmSiteplan> window;
    std::unique_ptr<TypingDialogs> dialogs;
};

TEST_F(FirstStart, OffersTheFirstLocationInsteadOfErrorBoxes)
{
    open();
    EXPECT_EQ(messages.all, QStringList()) << "no error box";
    EXPECT_TRUE(window->showsFirstStep());
    auto *button = window->findChild<QPushButton *>(QStringLiteral("CmdNewLocation"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("New location..."));
    auto *where = window->findChild<QLabel *>(QStringLiteral("lblProgramFolder"));
    ASSERT_NE(where, nullptr);
    EXPECT_TRUE(where->isVisible());
    EXPECT_EQ(where->text(),
        QStringLiteral("The files of your locations will be kept in ")
            + QDir::toNativeSeparators(folder));
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("Frame1"))->isVisible()) << "no plan";

    // What needs a location waits for one; a tick asks no logger.
    for (const char *name : { "mnuUnitConfiguration", "mnuZoneConfiguration", "mnuSiteplanJPG",
             "mnuImportHW", "mnuRefresh", "mnuShowHistory", "mnuExportCsv" })
        EXPECT_FALSE(entry(name)->isEnabled()) << name;
    EXPECT_TRUE(entry("mnuNewLocation")->isEnabled());
    window->TTrefresch_Timer();
    EXPECT_EQ(window->statusText(), QString());

    // The keyboard starts on the button, and assistive tools name both lines.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(widgetNamed(window.get(), QStringLiteral("New location...")), button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->role(), QAccessible::Button);
    bool folderRead = false;
    forEachAccessible(
        QAccessible::queryAccessibleInterface(window.get()), [&](QAccessibleInterface *a) {
            folderRead = folderRead || a->text(QAccessible::Name) == where->text();
        });
    EXPECT_TRUE(folderRead) << "the folder line reaches assistive tools";

    // Closed without a location: still the first step.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(dialogs->opened, 1);
    EXPECT_TRUE(window->showsFirstStep());

    // The location made, the window shows it as every other.
    QFile plan(pictures.filePath(QStringLiteral("plan.jpg")));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write(testpictures::jpeg(400, 300));
    plan.close();
    dialogs->name = QStringLiteral("Depot");
    dialogs->picture = plan.fileName();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(dialogs->opened, 2);
    EXPECT_TRUE(dialogs->saved);
    EXPECT_FALSE(window->showsFirstStep());
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("Frame1"))->isVisible());
    EXPECT_EQ(window->nameText(), QStringLiteral("Depot"));
    EXPECT_EQ(window->sitemapPicture().size(), QSize(400, 300));
    EXPECT_TRUE(entry("mnuUnitConfiguration")->isEnabled());
    EXPECT_TRUE(entry("mnuShowHistory")->isEnabled());
    EXPECT_EQ(window->locationMenuEntry(0)->text(), QStringLiteral("Depot"));
    EXPECT_EQ(messages.all, QStringList());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/locations.ini")));
    window->TTrefresch_Timer();
    EXPECT_EQ(window->statusText(), QStringLiteral("Connection with Kelvo logger failed!"))
        << "the tick asks the new location's logger";
}

// A folder that held locations and lost its list is no first start: the loss is said.
TEST_F(FirstStart, AMissingListBesideLocationFoldersIsStillReported)
{
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("North")));
    QFile unitFile(folder + QStringLiteral("/North/unitconfig.ini"));
    ASSERT_TRUE(unitFile.open(QIODevice::WriteOnly));
    unitFile.write("[VXQsiteplan Configuration]\r\n");
    unitFile.close();
    open();
    EXPECT_FALSE(window->showsFirstStep());
    ASSERT_FALSE(messages.errors.isEmpty());
    EXPECT_TRUE(messages.errors.first().startsWith(QStringLiteral("Cannot open ")))
        << messages.errors.first().toStdString();
    EXPECT_TRUE(messages.errors.first().contains(QStringLiteral("locations.ini")));
    const auto *button = window->findChild<QPushButton *>(QStringLiteral("CmdNewLocation"));
    EXPECT_TRUE(button == nullptr || !button->isVisible());
}

} // namespace
