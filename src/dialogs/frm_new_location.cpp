/*
 * Creates a location with its settings and site-plan picture, or replaces only the picture of the
 * current one. The mode is taken from the model at construction and decides whether the text
 * fields can be edited. Save runs SaveData, which in new mode goes through createLocation first;
 * that makes all its checks before it creates a folder or changes the model. The picture is copied
 * last, when the location's folder is there to receive it. Problems are reported through Messages,
 * and SaveData's result says only whether the dialog may close.
 */
#include "dialogs/frm_new_location.h"

#include "config_store/config_store.h"
#include "dialogs/dialog_support.h"
#include "dialogs/filter_digits.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/picture_file.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The copy takes this name in the location's folder, whatever the chosen file is called.
const QString kPictureName = QStringLiteral("siteplan.jpg");

} // namespace

FrmNewLocation::FrmNewLocation(
    Model &model, Messages &messages, ConfigStore &store, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_messages(messages)
    , m_store(store)
    , m_newLocation(model.NewLocationMode)
{
    setWindowTitle(QStringLiteral("New Location"));

    txtName = new QLineEdit(this);
    txtIPnumber = new QLineEdit(this);
    txtPortNumber = new QLineEdit(this);
    applyDigitFilter(txtPortNumber);
    txtPortNumber->setMaximumWidth(100);
    txtSiteplan = new QLineEdit(this);
    txtSiteplan->setMinimumWidth(320);
    CmdBestand = new QPushButton(QStringLiteral("Browse..."), this);
    CmdBestand->setToolTip(QStringLiteral("Choose the site-plan picture"));
    CmdSave = new QPushButton(QStringLiteral("Save"), this);
    CmdClose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *button : { CmdBestand, CmdSave, CmdClose })
        button->setAutoDefault(false);

    // Each caption is its field's buddy: assistive tools announce the field by
    // its caption. No mnemonics: an underlined letter would change the captions.
    auto *grid = new QGridLayout;
    auto caption = [this, grid](const char *text, QWidget *field, int row) {
        auto *label = new QLabel(QString::fromLatin1(text), this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
    };
    caption("Name:", txtName, 0);
    grid->addWidget(txtName, 0, 1, 1, 2);
    caption("IP address:", txtIPnumber, 1);
    grid->addWidget(txtIPnumber, 1, 1, 1, 2);
    caption("Port Number:", txtPortNumber, 2);
    grid->addWidget(txtPortNumber, 2, 1);
    caption("Site plan (jpg):", txtSiteplan, 3);
    grid->addWidget(txtSiteplan, 3, 1, 1, 2);
    grid->addWidget(CmdBestand, 3, 3);
    grid->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdSave);
    buttons->addWidget(CmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setTabChain(
        { txtName, txtIPnumber, txtPortNumber, txtSiteplan, CmdBestand, CmdSave, CmdClose });

    // For an existing location the three texts are only shown, on a pale yellow ground, since
    // SaveData stores none of them in this mode.
    if (!m_newLocation) {
        txtName->setText(m_model.LocationName);
        txtIPnumber->setText(m_model.IPaddress);
        txtPortNumber->setText(m_model.PortNumber);
        for (QLineEdit *field : { txtName, txtIPnumber, txtPortNumber }) {
            field->setReadOnly(true);
            QPalette palette = field->palette();
            palette.setColor(QPalette::Base, QColor(255, 255, 192));
            field->setPalette(palette);
        }
    }

    connect(CmdBestand, &QPushButton::clicked, this, [this] { CmdBestand_Click(); });
    connect(CmdSave, &QPushButton::clicked, this, [this] { CmdSave_Click(); });
    connect(CmdClose, &QPushButton::clicked, this, [this] { CmdClose_Click(); });
}

void FrmNewLocation::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // 500 twips put the top edge 33 pixels below the screen's top. Spontaneous show events are
    // left out so that a restored window is not moved back.
    if (!event->spontaneous())
        placeOnScreen(this, twipsToPixels(500));
}

void FrmNewLocation::CmdBestand_Click()
{
    QFileDialog chooser(this, QString(), QDir::homePath(), QStringLiteral("Jpeg Files (*.jpg)"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancelling leaves the typed path as it was. The path is shown with the platform's separators
    // and converted back before the file is opened.
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        txtSiteplan->setText(QDir::toNativeSeparators(chooser.selectedFiles().constFirst()));
}

void FrmNewLocation::CmdSave_Click()
{
    if (SaveData())
        accept();
}

void FrmNewLocation::CmdClose_Click()
{
    reject();
}

// True means the dialog can close, not that everything was stored: a full location list and a
// failed picture copy also end in true, after their message.
bool FrmNewLocation::SaveData()
{
    // In new mode createLocation makes this check itself, after those of the texts, so it is not
    // run twice.
    if (!m_newLocation && !pictureUsable())
        return false;
    if (m_newLocation) {
        switch (createLocation()) {
        case Outcome::Refused:
            return false;
        case Outcome::Ended:
            return true;
        case Outcome::Created:
            break;
        }
    }
    if (!txtSiteplan->text().trimmed().isEmpty())
        copyPicture();
    return true;
}

// Refused keeps the dialog open for another try, Ended closes it with nothing created, and Created
// lets the picture follow. The steps that change the model or the disk come after the last check.
FrmNewLocation::Outcome FrmNewLocation::createLocation()
{
    const QString name = txtName->text();
    const auto refuse = [this](const QString &message) {
        m_messages.error(message);
        return Outcome::Refused;
    };
    // Trimming serves only the test for emptiness; the name is used further on exactly as typed.
    if (name.trimmed().isEmpty())
        return refuse(QStringLiteral("Name field is empty!"));
    if (txtIPnumber->text().trimmed().isEmpty())
        return refuse(QStringLiteral("IP address field is empty!"));
    if (txtPortNumber->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Port number field is empty!"));
    const QString pathRefusal = ConfigStore::checkLocationName(name);
    if (!pathRefusal.isEmpty())
        return refuse(
            QStringLiteral("This name cannot be used for a location: %1").arg(pathRefusal));
    // The name is also written into the location's UnitConfig.ini and locations.ini.
    for (const QString &refusal : { nameRefusal(name, QStringLiteral("location")),
             latin1Refusal(txtIPnumber->text(), QStringLiteral("The IP address")) }) {
        if (!refusal.isEmpty())
            return refuse(refusal);
    }
    // Case is ignored, so "Depot" is refused when "depot" is listed. The second bound keeps the
    // index inside the table even when the count is too high.
    for (int index = 0; index <= m_model.LocationCount && index < kLocationRows; ++index) {
        if (m_model.Locations[index].compare(name, Qt::CaseInsensitive) == 0)
            return refuse(QStringLiteral("Location %1 already exists!").arg(name));
    }
    // The new name goes into row LocationCount + 1, which must not exceed kLocationRows - 1. With
    // a table of 10 rows, a count of 8 still fits in row 9 and a count of 9 is full.
    if (m_model.LocationCount < 0 || m_model.LocationCount >= kLocationRows - 1) {
        // The list has no room: the save ends here, before anything is created or
        // copied, and the dialog closes.
        m_messages.error(QStringLiteral("Subscript out of range"));
        return Outcome::Ended;
    }
    // Checked before the folder is made, so an unreadable picture leaves no half-made location
    // behind. The message has already been shown by then.
    if (!pictureUsable())
        return Outcome::Refused;
    // MakePath returns true when it fails. The model is still untouched here, so the user can try
    // again.
    if (ConfigStore::MakePath(files::join(m_store.programFolder(), name)))
        return refuse(QStringLiteral("Configuration saved failed!"));
    // The count is raised first because it is also the index of the new row, and the list is saved
    // only once the name is in it.
    ++m_model.LocationCount;
    m_model.Locations[m_model.LocationCount] = name;
    m_store.SaveLocations();
    // Comes before the new texts are set, so that nothing it resets can overwrite them. The unit
    // file is written last, from the finished model.
    m_store.ResetLocation();
    m_model.IPaddress = txtIPnumber->text();
    m_model.PortNumber = txtPortNumber->text();
    m_model.LocationName = name;
    m_model.CurrentLocation = name;
    m_store.SaveUnitConfig(m_store.locationFolder());
    return Outcome::Created;
}

bool FrmNewLocation::pictureNamedJpg(const QString &source)
{
    // Compares the last three characters without regard to case: "plan.Jpg" passes, while
    // "plan.jpeg" ends in "peg" and does not.
    return source.right(3).toUpper() == u"JPG";
}

bool FrmNewLocation::pictureUsable()
{
    // A picture named otherwise is refused by its name later, as it always was.
    const QString source = txtSiteplan->text().trimmed();
    // An empty field means that no picture is wanted, which is no reason to stop the save.
    if (source.isEmpty() || !pictureNamedJpg(source))
        return true;
    // An empty `problem` means the picture could be read; otherwise its text completes the message
    // below.
    const PictureRead picture = readPicture(QDir::fromNativeSeparators(source));
    if (picture.problem.isEmpty())
        return true;
    m_messages.error(QStringLiteral("%1 cannot be used as the site plan: %2.")
                         .arg(QFileInfo(source).fileName(), picture.problem));
    return false;
}

void FrmNewLocation::copyPicture()
{
    const QString source = txtSiteplan->text().trimmed();
    if (!pictureNamedJpg(source)) {
        m_messages.error(QStringLiteral("Siteplan file is not a JPG file"));
        return;
    }
    const QString folder = m_store.locationFolder();
    // An empty folder text means the location's name gives no usable folder; checkLocationName
    // supplies the reason for the message.
    if (folder.isEmpty()) {
        m_messages.error(QStringLiteral("The files of location \"%1\" cannot be used: %2")
                             .arg(m_model.CurrentLocation,
                                 ConfigStore::checkLocationName(m_model.CurrentLocation)));
        return;
    }
    const QString target = files::resolve(folder, kPictureName);
    // Copy beside the old picture first, so a failed copy leaves it in place
    // (and a picture chosen from this very folder is read before it is replaced).
    const QString part = files::join(folder, QStringLiteral("siteplan.jpg.part"));
    // QFile::copy does not overwrite, so a part file left by an earlier attempt would make it
    // fail.
    QFile::remove(part);
    QFile input(QDir::fromNativeSeparators(source));
    if (!input.copy(part)) {
        m_messages.error(input.errorString());
        return;
    }
    QFile old(target);
    // QFile::rename does not replace an existing file either, so the old picture has to go first.
    // By now the new one is completely copied to the part file.
    if (old.exists() && !old.remove()) {
        m_messages.error(old.errorString());
        QFile::remove(part);
        return;
    }
    QFile copied(part);
    if (!copied.rename(target)) {
        m_messages.error(copied.errorString());
        QFile::remove(part);
    }
}
