/*
 * Checks what saving does to the model, the messages and the files on disk, both for a new
 * location and when only the site plan picture of the current location is replaced.
 * NewLocationMode selects between the two, and open() sets it before it builds the dialog. The
 * save tests fill the fields, call SaveData() and then compare messages, model and folder listings
 * with the state that SetUp() prepared. A true result means that the dialog may close, not that
 * everything worked: a full list or a picture with the wrong extension also gives true, together
 * with a message.
 */
#include "dialog_fixture.h"
#include "dialogs/frm_new_location.h"
#include "support/picture_files.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Compared byte for byte, line ends included, so even a rewrite with the same names but other line
// ends would be noticed after a refusal.
const QByteArray kLocations = "[VXQsiteplan locationconfiguration]\r\n\r\nDepot\r\n";
// The size differs from the 20 x 10 pictures used as the old site plan, so the two can be told
// apart by their bytes.
const QByteArray kPicture = testpictures::jpeg(40, 30);

// Each test starts with Depot on disk and one unit in the model. The unit shows whether a save
// emptied the table (count 0) or left it alone (count 1), and the plain text in Depot's
// UnitConfig.ini would not survive a rewrite of that file.
class NewLocation : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        writeFile(tmp.filePath(QStringLiteral("locations.ini")), kLocations);
        writeFile(depot(QStringLiteral("UnitConfig.ini")), "depot units");
        model.LocationName = QStringLiteral("Depot site");
        model.IPaddress = QStringLiteral("10.0.0.20");
        model.PortNumber = QStringLiteral("800");
        addUnit(3, QStringLiteral("Gate"), 0, 1, 2);
    }

    // The mode must be set before construction, because the constructor already fills the fields
    // from the model in picture mode. There name, ip and port are ignored, so the values of the
    // current location stay in the fields.
    std::unique_ptr<FrmNewLocation> open(bool newLocation, const QString &name = {},
        const QString &ip = {}, const QString &port = {})
    {
        model.NewLocationMode = newLocation;
        auto dialog = std::make_unique<FrmNewLocation>(model, messages, store);
        if (newLocation) {
            dialog->txtName->setText(name);
            dialog->txtIPnumber->setText(ip);
            dialog->txtPortNumber->setText(port);
        }
        return dialog;
    }

    // Writes the same JPEG bytes whatever the extension in name, so tests that vary the extension
    // vary nothing else.
    QString picture(const QString &name)
    {
        const QString path = tmp.filePath(name);
        writeFile(path, kPicture);
        return path;
    }

    // Lists files and folders by name, with capitals before small letters: "UnitConfig.ini" comes
    // before "siteplan.jpg", but "Siteplan.JPG" comes before "UnitConfig.ini". Expected lists have
    // to follow that order.
    QStringList entries(const QString &folder = {}) const
    {
        return QDir(tmp.filePath(folder))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(NewLocation, EmptyOrUnwritableFieldsAreReportedInOrder)
{
    struct Case
    {
        const char *name, *ip, *port, *message;
    };
    // The first two rows leave later fields empty as well, yet one message is expected: checking
    // stops at the first problem, in the order name, address, port. Text made only of spaces
    // counts as empty.
    const Case cases[] = {
        { "   ", "", "", "Name field is empty!" },
        { "Hall", " ", "", "IP address field is empty!" },
        { "Hall", "10.0.0.9", "", "Port number field is empty!" },
        { "Hall", "10.0.0.①", "1",
            "The IP address cannot hold \"①\": the configuration files keep only Latin-1 "
            "(Western European) characters!" },
    };
    for (const Case &c : cases) {
        messages.all.clear();
        auto dialog = open(
            true, QString::fromUtf8(c.name), QString::fromUtf8(c.ip), QString::fromUtf8(c.port));
        EXPECT_FALSE(dialog->SaveData());
        EXPECT_EQ(messages.all, QStringList { QString::fromUtf8(c.message) });
    }
    // Neither a Hall folder nor a locations.bak has appeared, so the refusals came before any file
    // was written.
    EXPECT_EQ(entries(), (QStringList { "Depot", "locations.ini" }));
}

TEST_F(NewLocation, SavingCreatesTheLocation)
{
    // The leading space is deliberate: it is kept in the model, in the list, in the folder name
    // and in UnitConfig.ini. The address is free text and need not look like an IP address.
    auto dialog
        = open(true, QStringLiteral(" Hall"), QStringLiteral("any text"), QStringLiteral("4001"));
    ASSERT_TRUE(dialog->SaveData());
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join('|').toStdString();
    // The test never reads locations.ini, so the model's list starts empty and the new name lands
    // at index 1, while on disk it is appended after Depot.
    EXPECT_EQ(model.LocationCount, 1);
    EXPECT_EQ(model.Locations[1], QStringLiteral(" Hall"));
    EXPECT_EQ(model.CurrentLocation, QStringLiteral(" Hall"));
    EXPECT_EQ(model.LocationName, QStringLiteral(" Hall"));
    // The Gate unit from SetUp() belongs to Depot; if it stayed in the table, the new location
    // would take it over.
    EXPECT_EQ(model.UnitCount, 0);
    EXPECT_EQ(model.Units[1].ID, 0);
    EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral("locations.ini"))), kLocations + " Hall\r\n");
    // The backup holds the list as it was before the new name was appended.
    EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral("locations.bak"))), kLocations);
    EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral(" Hall/UnitConfig.ini"))),
        QByteArray("[VXQsiteplan Configuration]\r\n\r\nLocationName= Hall\r\n"
                   "IPaddress=any text\r\nPortNumber=4001\r\n\r\n"));
    EXPECT_EQ(entries(QStringLiteral(" Hall")), QStringList { "UnitConfig.ini" }); // no picture
}

TEST_F(NewLocation, NamesThatWouldMisleadThePathOrRepeatAnEntryAreRefused)
{
    struct Case
    {
        const char *name;
        const char *message;
    };
    // Names are compared without regard to case, since "dePOT" clashes with Depot, and the message
    // quotes the name as it was typed.
    const Case cases[] = {
        { "..",
            "This name cannot be used for a location: \".\" and \"..\" are not folder names of "
            "their own." },
        { "a/b",
            "This name cannot be used for a location: the name may not contain \"/\" or \"\\\"." },
        { "Depot", "Location Depot already exists!" },
        { "dePOT", "Location dePOT already exists!" },
        // UnitConfig.ini would read "LocationName=Hall [east]" as a section line.
        { "Hall [east]", "A location name cannot hold \"[\", \"]\" or \"{\"!" },
        { "Hall {2}", "A location name cannot hold \"[\", \"]\" or \"{\"!" },
        // locations.ini would keep "?ód?", which names no folder.
        { "Łódź",
            "A location name cannot hold \"Ł\" or \"ź\": the configuration files keep "
            "only Latin-1 (Western European) characters!" },
    };
    for (const Case &c : cases) {
        messages.all.clear();
        auto dialog = open(
            true, QString::fromUtf8(c.name), QStringLiteral("10.0.0.9"), QStringLiteral("1"));
        // A usable picture is chosen in every case, so a name check that ran after the copying
        // would leave a siteplan.jpg in Depot's folder, where the listing below would show it.
        dialog->txtSiteplan->setText(picture(QStringLiteral("plan.jpg")));
        EXPECT_FALSE(dialog->SaveData()) << c.name;
        EXPECT_EQ(messages.all, QStringList { QString::fromUtf8(c.message) });
        EXPECT_EQ(model.LocationCount, 0);
        EXPECT_EQ(model.CurrentLocation, QStringLiteral("Depot"));
        // The unit from SetUp() is still there, so a refused name does not empty the table either.
        EXPECT_EQ(model.UnitCount, 1);
    }
    EXPECT_EQ(entries(), (QStringList { "Depot", "locations.ini", "plan.jpg" }));
    EXPECT_EQ(entries(QStringLiteral("Depot")), QStringList { "UnitConfig.ini" });
    EXPECT_EQ(fileBytes(depot(QStringLiteral("UnitConfig.ini"))), QByteArray("depot units"));
    EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral("locations.ini"))), kLocations);
}

// With a picture chosen too: the save ends at the failure, so the current location's
// picture is not replaced by it.
TEST_F(NewLocation, AFullListCreatesAndCopiesNothing)
{
    const QByteArray oldPicture = testpictures::jpeg(20, 10);
    writeFile(depot(QStringLiteral("siteplan.jpg")), oldPicture);
    // With 100 locations the list is full, and the next one would need index 101.
    model.LocationCount = 100;
    auto dialog
        = open(true, QStringLiteral("Hall"), QStringLiteral("10.0.0.9"), QStringLiteral("1"));
    dialog->txtSiteplan->setText(picture(QStringLiteral("plan.jpg")));
    EXPECT_TRUE(dialog->SaveData()); // the dialog closes
    EXPECT_EQ(messages.all, QStringList { QStringLiteral("Subscript out of range") });
    EXPECT_EQ(model.LocationCount, 100);
    EXPECT_EQ(model.CurrentLocation, QStringLiteral("Depot"));
    // No Hall folder and no locations.bak: the failure comes before either is created.
    EXPECT_EQ(entries(), (QStringList { "Depot", "locations.ini", "plan.jpg" }));
    EXPECT_EQ(entries(QStringLiteral("Depot")), (QStringList { "UnitConfig.ini", "siteplan.jpg" }));
    EXPECT_EQ(fileBytes(depot(QStringLiteral("siteplan.jpg"))), oldPicture);
    EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral("locations.ini"))), kLocations);
}

TEST_F(NewLocation, PictureNamesMustEndInJpg)
{
    struct Case
    {
        const char *file;
        bool copied;
    };
    // The extension is compared without regard to case, but it has to be jpg: "a.jpeg" is turned
    // down although it holds the same bytes as the accepted files.
    const Case cases[]
        = { { "a.jpeg", false }, { "b.Jpg", true }, { "c.JPG", true }, { "d.png", false } };
    int n = 0;
    for (const Case &c : cases) {
        messages.all.clear();
        // Each pass needs a new name, Site1 to Site4, because the location is created even when
        // the picture is not copied and a repeated name would be refused.
        const QString name = QStringLiteral("Site%1").arg(++n);
        auto dialog = open(true, name, QStringLiteral("10.0.0.9"), QStringLiteral("1"));
        dialog->txtSiteplan->setText(picture(QString::fromLatin1(c.file)));
        EXPECT_TRUE(dialog->SaveData()) << c.file; // the location exists either way
        EXPECT_EQ(model.CurrentLocation, name);
        // An uncopied picture shows as "<missing>", the text fileBytes gives for a file that does
        // not exist.
        EXPECT_EQ(fileBytes(tmp.filePath(name + QStringLiteral("/siteplan.jpg"))),
            c.copied ? kPicture : QByteArray("<missing>"))
            << c.file;
        EXPECT_EQ(messages.all,
            c.copied ? QStringList {} : QStringList { "Siteplan file is not a JPG file" });
    }
}

TEST_F(NewLocation, PictureModeReplacesThePictureWhateverItsCase)
{
    // The existing picture differs in case from the usual siteplan.jpg. The replacement has to go
    // into this very file; a second file beside it would show in the listing below.
    writeFile(depot(QStringLiteral("Siteplan.JPG")), "old picture");
    auto dialog = open(false);
    EXPECT_EQ(dialog->txtName->text(), QStringLiteral("Depot site"));
    EXPECT_EQ(dialog->txtIPnumber->text(), QStringLiteral("10.0.0.20"));
    EXPECT_EQ(dialog->txtPortNumber->text(), QStringLiteral("800"));
    // In picture mode the location's details are for reading only, which the coloured background
    // also shows.
    for (QLineEdit *field : { dialog->txtName, dialog->txtIPnumber, dialog->txtPortNumber }) {
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(255, 255, 192));
    }
    // The path is given with the platform's own separators, the form in which the file chooser
    // fills this field.
    dialog->txtSiteplan->setText(QDir::toNativeSeparators(picture(QStringLiteral("new plan.jpg"))));
    EXPECT_TRUE(dialog->SaveData());
    EXPECT_TRUE(messages.all.isEmpty()) << messages.all.join('|').toStdString();
    EXPECT_EQ(entries(QStringLiteral("Depot")), (QStringList { "Siteplan.JPG", "UnitConfig.ini" }));
    EXPECT_EQ(fileBytes(depot(QStringLiteral("Siteplan.JPG"))), kPicture);
    EXPECT_EQ(model.LocationCount, 0);
    EXPECT_EQ(model.UnitCount, 1); // nothing else changes
}

TEST_F(NewLocation, PictureModeWithoutAPictureJustCloses)
{
    auto dialog = open(false);
    dialog->show();
    // The click below is meant for a visible dialog, so the test waits until the window is on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::mouseClick(dialog->CmdSave, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.all.isEmpty());
    EXPECT_EQ(entries(QStringLiteral("Depot")), QStringList { "UnitConfig.ini" });
}

// A picture the main window could not show is refused with the reason before anything
// is copied or created; the dialog stays open for another choice.
TEST_F(NewLocation, APictureThatCannotBeShownIsRefusedBeforeAnythingHappens)
{
    const QByteArray oldPicture = testpictures::jpeg(20, 10);
    writeFile(depot(QStringLiteral("siteplan.jpg")), oldPicture);
    const struct
    {
        const char *file;
        QByteArray bytes; // null: no such file
        QString problem; // one ending in ": " is followed by the decoder's reason
    } cases[] = {
        { "missing.jpg", QByteArray(), QStringLiteral("it does not exist.") },
        { "bomb.jpg", testpictures::declaringSize(60000, 60000),
            QStringLiteral("it is too large: 60000 x 60000 pixels, more than the 268 million "
                           "(16384 x 16384) a site plan may have.") },
        { "notes.JPG", "minutes of the meeting", QStringLiteral("it is not a JPEG picture.") },
        { "damaged.jpg", testpictures::damagedJpeg(), QStringLiteral("it is damaged: ") },
    };
    // Both modes must refuse alike. In picture mode open() ignores the Hall values, and the
    // current picture is the one at risk.
    for (const bool newLocation : { true, false }) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.file) + (newLocation ? " new" : " picture"));
            const QString path = tmp.filePath(QString::fromLatin1(c.file));
            if (!c.bytes.isNull())
                writeFile(path, c.bytes);
            // Starts every pass with an empty recorder, so the count of one below covers this save
            // alone.
            messages = RecordingMessages();
            auto dialog = open(newLocation, QStringLiteral("Hall"), QStringLiteral("10.0.0.9"),
                QStringLiteral("1"));
            dialog->txtSiteplan->setText(path);
            EXPECT_FALSE(dialog->SaveData());
            // An assertion rather than an expectation, because first() below needs at least one
            // message.
            ASSERT_EQ(messages.all.size(), 1);
            const QString expected = QString::fromLatin1(c.file)
                + QStringLiteral(" cannot be used as the site plan: ") + c.problem;
            // The text after the colon comes from the image decoder, so only the part before it is
            // compared.
            if (c.problem.endsWith(u": ")) {
                EXPECT_TRUE(messages.all.first().startsWith(expected))
                    << messages.all.first().toStdString();
            } else {
                EXPECT_EQ(messages.all.first(), expected);
            }
            EXPECT_EQ(model.LocationCount, 0);
            EXPECT_EQ(model.CurrentLocation, QStringLiteral("Depot"));
            EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("Hall"))));
            EXPECT_EQ(fileBytes(tmp.filePath(QStringLiteral("locations.ini"))), kLocations);
            EXPECT_EQ(fileBytes(depot(QStringLiteral("siteplan.jpg"))), oldPicture);
            EXPECT_EQ(entries(QStringLiteral("Depot")),
                (QStringList { "UnitConfig.ini", "siteplan.jpg" }));
        }
    }
}

TEST_F(NewLocation, PortFieldTakesDigitsOnly)
{
    auto dialog = open(true);
    // Typed key by key so that the field's filter sees each character: the "a" and the ":" are
    // dropped and 8, 0 and 1 remain.
    QTest::keyClicks(dialog->txtPortNumber, QStringLiteral("8a0:1"));
    EXPECT_EQ(dialog->txtPortNumber->text(), QStringLiteral("801"));
}

TEST_F(NewLocation, FileChooserFillsThePathOrLeavesIt)
{
    const QString path = picture(QStringLiteral("plan.jpg"));
    auto dialog = open(true);
    dialog->txtSiteplan->setText(QStringLiteral("kept"));
    // Cancelling the chooser must leave the earlier text in the field.
    whenModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    dialog->CmdBestand_Click();
    EXPECT_EQ(dialog->txtSiteplan->text(), QStringLiteral("kept"));

    QStringList filters;
    whenModal([&](QWidget *modal) {
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(chooser, nullptr);
        filters = chooser->nameFilters();
        chooser->setDirectory(tmp.path());
        chooser->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. Calling it through the base
        // type compiles and, being virtual, still runs the file dialog's own version.
        static_cast<QDialog *>(chooser)->accept();
    });
    QTest::mouseClick(dialog->CmdBestand, Qt::LeftButton);
    EXPECT_EQ(filters, QStringList { "Jpeg Files (*.jpg)" });
    EXPECT_EQ(dialog->txtSiteplan->text(), QDir::toNativeSeparators(path));
}

} // namespace
