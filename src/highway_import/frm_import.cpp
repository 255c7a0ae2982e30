/*
 * Lets the operator pick a folder and turns its two Highway files into unit rows. A pick runs
 * through Dir1_Change(), which shows the folder and enables Start only when both files can be
 * opened. CmdStart_Click() then handles the files one after the other: ReadHWI() fills
 * HighwayUnits from a file and SetUnits() appends units from it. Both files share that one table,
 * so the units of the first must be made before the second is read. While units are added,
 * UnitCount serves as the index of the next free row.
 */
#include "highway_import/frm_import.h"

#include "config_store/config_lines.h"
#include "platform/checked.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kFolderTip = QStringLiteral("Selectfolder for Highway files");

// A column's value as the import reads it: a number, anything else is 0.
double columnNumber(const QString &text)
{
    // Catching the failure here keeps one odd column from ending the whole import.
    try {
        return checked::parseNumber(text);
    } catch (const Failure &) {
        return 0;
    }
}

// Stores one key of a Highway file into its entry; unknown keys are ignored.
void applyKey(HighwayRecord &entry, const QString &key, const QString &value)
{
    // Keys are compared in capitals, exactly as written here.
    if (key == u"ACTIVE") {
        entry.ACTIVE = checked::toBool(value);
        return;
    }
    if (key == u"HWTYPE") {
        entry.HWTYPE = checked::toInt16(value);
        return;
    }
    if (key == u"HWADDRESS") {
        entry.HWADDRESS = value;
        return;
    }
    // Splits a key into field and group number: "ENTRANCEWIDTH3" sets ENTRANCEWIDTH of Group[3].
    // "COL5" does not match and is ignored. The limit to 1 to 4 also keeps the group index in
    // range, and the anchors keep "COR2" and "CORRTYPE2" apart.
    static const QRegularExpression numbered(
        QStringLiteral("^(COL|ENTRANCEWIDTH|CORRTYPE|COR|NAME|FROM|TO)([1-4])$"));
    const QRegularExpressionMatch match = numbered.match(key);
    if (!match.hasMatch())
        return;
    HighwayGroup &group = entry.Group[std::size_t(match.captured(2).toInt())];
    const QString field = match.captured(1);
    if (field == u"COL")
        group.COL = value;
    else if (field == u"ENTRANCEWIDTH")
        group.ENTRANCEWIDTH = value;
    else if (field == u"COR")
        group.COR = checked::toByte(value);
    else if (field == u"CORRTYPE")
        group.CORRTYPE = value;
    else if (field == u"NAME")
        group.NAME = value;
    else if (field == u"FROM")
        group.FROM = value;
    else
        group.TO = value;
}

} // namespace

FrmImport::FrmImport(Model &model, Messages &messages, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_messages(messages)
{
    setWindowTitle(QStringLiteral("Import Highway file"));

    Drive1 = new QComboBox(this);
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // A root that is mounted twice is listed once. The item shows the native spelling, while
        // its data keeps the path with forward slashes that the folder model and findData() work
        // with.
        if (volume.isValid() && volume.isReady() && Drive1->findData(volume.rootPath()) < 0)
            Drive1->addItem(QDir::toNativeSeparators(volume.rootPath()), volume.rootPath());
    }
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The tree is for picking only: folders cannot be renamed or moved in it.
    m_folders->setReadOnly(true);
    Dir1 = new QTreeView(this);
    Dir1->setModel(m_folders);
    // Column 0, the name, is the only one left visible.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        Dir1->hideColumn(column);
    Dir1->header()->hide();
    Dir1->setMinimumSize(260, 220);
    lblFilename = new QLabel(QStringLiteral("File path:"), this);
    lblPath = new QLabel(this);
    lblPath->setTextFormat(Qt::PlainText); // a folder name is shown as it is
    lblPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPath->setWordWrap(true);
    for (QWidget *widget : { static_cast<QWidget *>(Drive1), static_cast<QWidget *>(Dir1),
             static_cast<QWidget *>(lblFilename), static_cast<QWidget *>(lblPath) })
        widget->setToolTip(kFolderTip);

    ChkHW01 = new QCheckBox(QStringLiteral("HW01.ini found:"), this);
    ChkHW02 = new QCheckBox(QStringLiteral("HW02.ini found:"), this);
    for (QCheckBox *box : { ChkHW01, ChkHW02 }) {
        // Set by the program only: the operator cannot tick them.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        box->setLayoutDirection(Qt::RightToLeft);
    }
    CmdStart = new QPushButton(QStringLiteral("Start"), this);
    // Stays off until Dir1_Change() has found both files; showing the start folder does not enable
    // it.
    CmdStart->setEnabled(false);
    CmdClose = new QPushButton(QStringLiteral("Close"), this);
    txtResult = new QPlainTextEdit(this);
    txtResult->setReadOnly(true);
    txtResult->setMinimumWidth(240);
    // The progress can be read with the keyboard too; Tab moves on instead of
    // staying in the text.
    txtResult->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtResult->setTabChangesFocus(true);

    // The drive list, the folder list and the progress have no caption of their
    // own: their names say what they hold.
    Drive1->setAccessibleName(QStringLiteral("Drive"));
    Dir1->setAccessibleName(QStringLiteral("Folder"));
    txtResult->setAccessibleName(QStringLiteral("Import progress"));
    lblPath->setAccessibleDescription(lblFilename->text());

    auto *left = new QVBoxLayout;
    left->addWidget(Drive1);
    left->addWidget(Dir1, 1);
    auto *path = new QHBoxLayout;
    path->addWidget(lblFilename);
    path->addWidget(lblPath, 1);
    left->addLayout(path);

    auto *right = new QVBoxLayout;
    right->addWidget(ChkHW01, 0, Qt::AlignLeft);
    right->addWidget(ChkHW02, 0, Qt::AlignLeft);
    right->addWidget(txtResult, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdStart);
    buttons->addWidget(CmdClose);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    // Tab follows the columns as they are read: the folder on the left, then the
    // progress and the buttons on the right.
    QWidget::setTabOrder(Drive1, Dir1);
    QWidget::setTabOrder(Dir1, txtResult);
    QWidget::setTabOrder(txtResult, CmdStart);
    QWidget::setTabOrder(CmdStart, CmdClose);

    // Start at the process's current volume and folder, without checking it:
    // the operator picks a folder first.
    const QString current = QDir::currentPath();
    // Gives -1 when the current volume is not in the list; no drive is then selected and
    // showFolder() falls back to the system's root folder.
    const int drive = Drive1->findData(QStorageInfo(current).rootPath());
    Drive1->setCurrentIndex(drive);
    showFolder(current);

    // The folder model loads in the background: show the folder once its
    // parents are there.
    // The folder model loads and sorts in the background: bring the folder into
    // view again as its parents arrive, until the operator picks one himself.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this] {
        if (m_revealPending)
            revealFolder();
    });
    connect(m_folders, &QFileSystemModel::layoutChanged, this, [this] {
        if (m_revealPending)
            revealFolder();
    });
    // Connected only after the start folder is set. Earlier, choosing the drive above would have
    // run Drive1_Change() and moved to the drive's root.
    connect(Drive1, &QComboBox::currentIndexChanged, this, [this] { Drive1_Change(); });
    // The flag is cleared after Dir1_Change(), because showFolder() sets it again for a new
    // folder. A folder picked in the tree is already in view, and later loading must not scroll
    // the tree back to it.
    auto picked = [this](const QModelIndex &index) {
        Dir1_Change(m_folders->filePath(index));
        m_revealPending = false;
    };
    connect(Dir1, &QTreeView::clicked, this, picked);
    connect(Dir1, &QTreeView::activated, this, picked);
    connect(CmdStart, &QPushButton::clicked, this, [this] { CmdStart_Click(); });
    connect(CmdClose, &QPushButton::clicked, this, [this] { CmdClose_Click(); });
}

void FrmImport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Moves the dialog only when the program shows it, not when the window system does, as after
    // minimising. The integer division gives 133, so it opens 133 pixels right of and below the
    // screen's corner.
    if (!event->spontaneous() && screen())
        move(screen()->geometry().topLeft() + QPoint(2000 / 15, 2000 / 15));
}

void FrmImport::showFolder(const QString &folder)
{
    // Showing the same folder again leaves the flag alone, so the tree does not jump after the
    // operator has scrolled.
    if (folder != m_folder)
        m_revealPending = true;
    m_folder = folder;
    const QString root
        = Drive1->currentIndex() >= 0 ? Drive1->currentData().toString() : QDir::rootPath();
    // The root must belong to the chosen volume, since the tree shows nothing outside it.
    m_folders->setRootPath(root);
    Dir1->setRootIndex(m_folders->index(root));
    if (m_revealPending)
        revealFolder();
    lblPath->setText(QDir::toNativeSeparators(folder));
}

void FrmImport::revealFolder()
{
    // The index is invalid when the model cannot find the folder; the tree then stays as it is.
    const QModelIndex index = m_folders->index(m_folder);
    if (!index.isValid())
        return;
    // Opening the parents makes the model load them. Each finished load calls this method again
    // while m_revealPending is set, so a deep folder comes into view step by step.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        Dir1->expand(parent);
    Dir1->setCurrentIndex(index);
    Dir1->scrollTo(index);
}

void FrmImport::Drive1_Change()
{
    // No drive is selected, so there is no root to move to.
    if (Drive1->currentIndex() < 0)
        return;
    Dir1_Change(Drive1->currentData().toString());
}

void FrmImport::Dir1_Change(const QString &folder)
{
    showFolder(folder);
    // Cleared before the checks so that a folder without the files never keeps the marks, or an
    // enabled Start, of the one before.
    ChkHW01->setChecked(false);
    ChkHW02->setChecked(false);
    CmdStart->setEnabled(false);
    // HW02.INI is looked for only once HW01.INI is found, so a folder with just the second file
    // shows neither mark.
    if (Checkfile(QStringLiteral("HW01.INI"))) {
        ChkHW01->setChecked(true);
        if (Checkfile(QStringLiteral("HW02.INI"))) {
            ChkHW02->setChecked(true);
            CmdStart->setEnabled(true);
        }
    }
}

QString FrmImport::fileInFolder(const QString &fileName) const
{
    return files::resolve(m_folder, fileName);
}

bool FrmImport::Checkfile(const QString &fileName) const
{
    // Opens the file rather than asking whether it exists, so one without read permission counts
    // as not found. It is closed again when the method returns.
    QFile file(fileInFolder(fileName));
    return file.open(QIODevice::ReadOnly);
}

void FrmImport::ResetHWI()
{
    m_model.HighwayUnits.fill(HighwayRecord {});
}

// After false, HighwayUnits is already emptied, but the unit table has not been touched.
bool FrmImport::ReadHWI(const QString &filePath)
{
    // Without this, addresses of HW01 that HW02 does not describe would be imported a second time
    // as units of bus 2.
    ResetHWI();
    QStringList lines;
    try {
        lines = files::readLines(filePath);
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
        return false;
    }
    ConfigLineReader reader(lines);
    ConfigLine line;
    // A file without a first line has no header either.
    if (!reader.next(line) || !line.hasHeader(u"[DATALOGGER CONFIGURATION HW")) {
        m_messages.error(QStringLiteral("Fout in lezen HW"));
        return false;
    }
    // Keys before the first ADDRESS go to entry 0, which SetUnits() leaves out.
    int current = 0;
    try {
        while (reader.next(line)) {
            if (line.kind != ConfigLine::Kind::KeyValue)
                continue; // sections play no part; a "{" before the "=" hides the key
            // Addresses in the file count from 0 and entries from 1: ADDRESS 4 sends the keys
            // after it to entry 5, until the next ADDRESS.
            if (line.key == u"ADDRESS")
                current = checked::toInt16(line.value) + 1;
            else
                applyKey(checked::at(m_model.HighwayUnits, current), line.key, line.value);
        }
    } catch (const Failure &failure) {
        // What was read before the failure is imported.
        m_messages.error(failure.description());
    }
    // Also reached after a failure inside the loop: the message has been shown, the lines after
    // the bad one are not read, and the caller goes on with the entries so far.
    return true;
}

void FrmImport::addUnit(int highway, int address, const QString &name, int channelA, int channelB)
{
    // Row 0 is never written, so a count below 1 adds nothing either.
    if (m_model.UnitCount < 1 || m_model.UnitCount >= kUnitRows)
        return; // the table is full: further units are dropped
    UnitRecord &unit = m_model.Units[std::size_t(m_model.UnitCount)];
    // The ID is the row number: with UnitCount 1 the unit goes to row 1 with ID 1, and the next
    // one to row 2.
    unit.ID = m_model.UnitCount;
    unit.Highway = std::uint8_t(highway);
    unit.Address = std::uint8_t(address);
    unit.Name = name;
    unit.ChannelA = std::uint8_t(channelA);
    unit.ChannelB = std::uint8_t(channelB);
    ++m_model.UnitCount;
}

void FrmImport::SetUnits(int highway)
{
    // The entry number becomes the unit's address. An active entry 5 of HWTYPE 2 with non-zero
    // COL1 and COL3 gives two units at address 5, one on channels 1 and 2, the other on 3 and 4.
    for (int i = 1; i < kCountRows; ++i) {
        const HighwayRecord &entry = m_model.HighwayUnits[std::size_t(i)];
        if (!entry.ACTIVE)
            continue;
        if (columnNumber(entry.Group[1].COL) != 0)
            addUnit(highway, i, entry.Group[1].NAME, 1, 2);
        // The second unit depends on HWTYPE but not on the first: COL1 may be 0 while COL3 still
        // gives a unit.
        if (columnNumber(entry.Group[3].COL) != 0 && entry.HWTYPE == 2)
            addUnit(highway, i, entry.Group[3].NAME, 3, 4);
    }
}

void FrmImport::appendResult(const QString &line)
{
    // m_result keeps CR LF for resultText(); the text box gets a copy with plain line feeds.
    m_result += QStringLiteral("\r\n") + line;
    txtResult->setPlainText(
        QString(m_result).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void FrmImport::CmdStart_Click()
{
    if (!m_messages.ask(QStringLiteral("Are you sure to import the HW configuration files?")))
        return;
    // Assigned, not appended: a second import starts a new progress text.
    m_result = QStringLiteral("Start reading HW01");
    txtResult->setPlainText(m_result);
    if (!ReadHWI(fileInFolder(QStringLiteral("HW01.INI")))) {
        appendResult(QStringLiteral("Reading HW01 faild"));
        appendResult(QStringLiteral("Import stopped: the units are unchanged"));
        return;
    }
    appendResult(QStringLiteral("Reading HW01 ready"));
    // The old units are dropped only here, once HW01 has been read; SetUnits() only appends and
    // would otherwise add to them.
    ResetUnits(m_model);
    SetUnits(1);
    appendResult(QStringLiteral("Import HW01 ready"));

    // UnitCount is the next free row until here.
    appendResult(QStringLiteral("Start reading HW02"));
    if (ReadHWI(fileInFolder(QStringLiteral("HW02.INI")))) {
        appendResult(QStringLiteral("Reading HW02 ready"));
        // Carries on at the row after the last HW01 unit, so IDs run on across both buses.
        SetUnits(2);
        appendResult(QStringLiteral("Import HW02 ready"));
        // Turns the next free row into the highest row in use: after three units UnitCount is 4
        // and becomes 3.
        if (m_model.UnitCount > 0)
            --m_model.UnitCount;
    } else {
        appendResult(QStringLiteral("Reading HW02 faild"));
    }
    // A full table can leave UnitCount at kUnitRows, one past the last row; the cap keeps it a
    // valid row number.
    if (m_model.UnitCount > kUnitRows - 1)
        m_model.UnitCount = kUnitRows - 1;
}

void FrmImport::CmdClose_Click()
{
    // Closes the dialog without undoing anything: imported units stay in the model.
    reject();
}
