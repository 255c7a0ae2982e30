#include "main_window/frm_siteplan.h"

#include "controls/font_families.h"
#include "controls/sensor.h"
#include "dialogs/dialog_factory.h"
#include "history_window/export_dialog.h"
#include "history_window/history_view.h"
#include "limits/limits_file.h"
#include "limits/zone_look.h"
#include "limits_view/alarm_strip.h"
#include "limits_view/desktop_notifier.h"
#include "limits_view/zone_presenter.h"
#include "main_window/counts_display.h"
#include "main_window/screen_layout.h"
#include "main_window/sitemap_view.h"
#include "main_window/zone_display.h"
#include "main_window/zone_totals.h"
#include "platform/checked.h"
#include "platform/files.h"
#include "platform/picture_file.h"
#include "platform/plugin_module.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

static void initMainWindowResources()
{
    Q_INIT_RESOURCE(main_window);
}

namespace {

const QString kStartFailure = QStringLiteral("Connection with Kelvologger Failed!");
const QString kRefreshFailure = QStringLiteral("Connection with Kelvo logger failed!");
const QString kNoPicture = QStringLiteral("No siteplan.jpg found, loading a default picture!");
// The History window's module, in the program's module folder (SITEPLAN_MODULE_DIR,
// relative to the program's own).
const QString kHistoryModule = QStringLiteral(SITEPLAN_MODULE_DIR "/siteplan-history-window.so");

// How long the start-up query may run before the window is shown without its counts.
constexpr std::chrono::milliseconds kShowDuringStartUpQuery(100);
// The width the window is centred with at start-up, before the layout sizes it.
constexpr int kDesignWidthTwips = 8000;
// A marker fresh from the template: 450 x 480 twips.
constexpr QSize kTemplateMarkerSize(30, 32);
const QColor kCaptionColour(64, 64, 64);

QFont faceFont(const QStringList &families, int pixelSize, bool bold = false)
{
    // Sizes in pixels keep text in proportion to the fixed pixel layout on every
    // screen; the stand-ins for missing families are arialFamilies' and tahomaFamilies'.
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont arial(int pixelSize)
{
    return faceFont(arialFamilies(), pixelSize);
}

QFont tahomaBold(int pixelSize)
{
    return faceFont(tahomaFamilies(), pixelSize, true);
}

// One of the program's own PNG pictures. Read by Qt's built-in PNG reader alone: left to
// find the format itself, Qt loads and asks every image format plugin first.
QImage builtInPng(const QString &path)
{
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The History window's maker. Empty, with `problem` set, when the module is missing or
// unfit.
HistoryViewFactory *historyViewFactory(QString &problem)
{
    return pluginFactory<HistoryViewFactory>(
        kHistoryModule, QStringLiteral("it is no History window module"), problem);
}

// A program folder that has never held a location: neither a location list (nor its
// backup) nor a folder with a location's files. Only then is a missing locations.ini
// expected rather than lost.
bool holdsNoLocation(const QString &programFolder)
{
    for (const char *list : { "locations.ini", "locations.bak" }) {
        if (files::findEntry(programFolder, QString::fromLatin1(list)))
            return false;
    }
    const QDir folder(programFolder);
    for (const QString &entry :
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        for (const char *file : { "UnitConfig.ini", "Zone.ini", "siteplan.jpg" }) {
            if (files::findEntry(folder.filePath(entry), QString::fromLatin1(file)))
                return false;
        }
    }
    return true;
}

QString versionText()
{
    return QStringLiteral("Version: %1.%2.%3")
        .arg(SITEPLAN_VERSION_MAJOR)
        .arg(SITEPLAN_VERSION_MINOR)
        .arg(SITEPLAN_VERSION_PATCH);
}

void setColors(QWidget *widget, const QColor &text, const QColor &background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    if (background.isValid()) {
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Base, background);
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

} // namespace

FrmSiteplan::FrmSiteplan(Model &model, QString programFolder, DialogFactory *dialogs,
    Messages *messages, LoggerLimits limits, QWidget *parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_programFolder(std::move(programFolder))
    , m_dialogs(dialogs)
    , m_ownMessages(messages ? nullptr : std::make_unique<MessageBoxes>(this))
    , m_messages(messages ? *messages : *m_ownMessages)
    , m_store(model, m_messages, *this, m_programFolder)
    , m_logger(model, *this, m_messages, limits)
    , m_history(model, m_store, m_logger, [this](int zone) { return zoneDisplayValue(zone); },
          ZoneTotal)
{
    initMainWindowResources();
    m_history.hold(); // until the first paint
    setObjectName(QStringLiteral("FrmSiteplan"));
    setWindowTitle(QStringLiteral("Siteplan"));
    // The window's own texts at the size its fixed layout was drawn for.
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);

    buildMenus();
    buildWidgets();

    m_TTrefresch = new QTimer(this);
    m_TTrefresch->setObjectName(QStringLiteral("TTrefresch"));
    m_TTrefresch->setTimerType(Qt::PreciseTimer);
    m_TTrefresch->setInterval(60000);
    connect(m_TTrefresch, &QTimer::timeout, this, &FrmSiteplan::TTrefresch_Timer);
    m_TTrefresch->start();

    m_checkTimer = new QTimer(this);
    m_checkTimer->setObjectName(QStringLiteral("CheckTimer"));
    connect(m_checkTimer, &QTimer::timeout, this, &FrmSiteplan::CheckTimer_Timer);
}

FrmSiteplan::~FrmSiteplan()
{
    m_ending = true;
    if (m_logger.isBusy())
        m_logger.abort();
    delete m_historyWindow.data();
}

void FrmSiteplan::buildMenus()
{
    // A checkable entry toggles itself before its handler runs; the handlers set
    // their check marks themselves, so the toggle is undone first.
    const auto forward = [this](QAction *action, void (FrmSiteplan::*handler)()) {
        connect(action, &QAction::triggered, this, [this, action, handler](bool checked) {
            if (action->isCheckable())
                action->setChecked(!checked);
            (this->*handler)();
        });
    };
    const auto entry = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    QMenu *general = menuBar()->addMenu(QStringLiteral("General"));
    general->setObjectName(QStringLiteral("mnuGereral"));
    m_mnuNewLocation = entry(general, "mnuNewLocation", QStringLiteral("New location"));
    m_mnuLocations = general->addMenu(QStringLiteral("Locations"));
    m_mnuLocations->setObjectName(QStringLiteral("mnuLocations"));
    setLocationMenuEntry(0, QStringLiteral("Location01"), false);
    m_mnuSiteplanJPG = entry(general, "mnuSiteplanJPG", QStringLiteral("Import Siteplan JPG"));
    m_mnuSaveConfiguration
        = entry(general, "mnuSaveConfiguration", QStringLiteral("Save Configuration"));
    m_mnuSaveConfiguration->setEnabled(false);
    m_mnuImportHW = entry(general, "mnuImportHW", QStringLiteral("Import Highway file"));
    m_mnuRefresh = entry(general, "mnuRefresh", QStringLiteral("Refresh location"));
    m_mnuClose = entry(general, "mnuClose", QStringLiteral("Close"));

    QMenu *configuration = menuBar()->addMenu(QStringLiteral("Configuration"));
    configuration->setObjectName(QStringLiteral("mnuConfiguration"));
    m_mnuUnitConfiguration
        = entry(configuration, "mnuUnitConfiguration", QStringLiteral("Unit Configuration"));
    m_mnuZoneConfiguration
        = entry(configuration, "mnuZoneConfiguration", QStringLiteral("Zone Configuration"));
    m_mnuZoneLimits = entry(configuration, "mnuZoneLimits", QStringLiteral("Zone Limits..."));
    m_mnuDragDrop = entry(configuration, "mnuDragDrop", QStringLiteral("Drag-Drop Enabled"));
    m_mnuDragDrop->setCheckable(true);

    QMenu *countType = menuBar()->addMenu(QStringLiteral("CountType"));
    countType->setObjectName(QStringLiteral("mnuCountType"));
    m_mnuDayTotals = entry(countType, "mnuDayTotals", QStringLiteral("DayTotals"));
    m_mnuDayTotals->setCheckable(true);
    m_mnuLastMinute = entry(countType, "mnuLastMinute", QStringLiteral("Last Minute"));
    m_mnuLastMinute->setCheckable(true);

    // The count history's menu, after the window's own three.
    QMenu *history = menuBar()->addMenu(QStringLiteral("History"));
    history->setObjectName(QStringLiteral("mnuHistory"));
    m_mnuShowHistory = entry(history, "mnuShowHistory", QStringLiteral("Show History..."));
    m_mnuExportCsv = entry(history, "mnuExportCsv", QStringLiteral("Export CSV..."));

    forward(m_mnuNewLocation, &FrmSiteplan::mnuNewLocation_Click);
    forward(m_mnuSiteplanJPG, &FrmSiteplan::mnuSiteplanJPG_Click);
    forward(m_mnuSaveConfiguration, &FrmSiteplan::mnuSaveConfiguration_Click);
    forward(m_mnuImportHW, &FrmSiteplan::mnuImportHW_Click);
    forward(m_mnuRefresh, &FrmSiteplan::mnuRefresh_Click);
    forward(m_mnuClose, &FrmSiteplan::mnuClose_Click);
    forward(m_mnuUnitConfiguration, &FrmSiteplan::mnuUnitConfiguration_Click);
    forward(m_mnuZoneConfiguration, &FrmSiteplan::mnuZoneConfiguration_Click);
    forward(m_mnuZoneLimits, &FrmSiteplan::mnuZoneLimits_Click);
    forward(m_mnuDragDrop, &FrmSiteplan::mnuDragDrop_Click);
    forward(m_mnuDayTotals, &FrmSiteplan::mnuDayTotals_Click);
    forward(m_mnuLastMinute, &FrmSiteplan::mnuLastMinute_Click);
    forward(m_mnuShowHistory, &FrmSiteplan::mnuShowHistory_Click);
    forward(m_mnuExportCsv, &FrmSiteplan::mnuExportCsv_Click);

    setDialogFactory(m_dialogs);
}

void FrmSiteplan::setDialogFactory(DialogFactory *dialogs)
{
    m_dialogs = dialogs;
    // Without a dialog factory the configuration dialogs cannot open.
    for (QAction *action : { m_mnuNewLocation, m_mnuSiteplanJPG, m_mnuImportHW,
             m_mnuUnitConfiguration, m_mnuZoneConfiguration, m_mnuZoneLimits })
        action->setEnabled(
            m_dialogs != nullptr && (action == m_mnuNewLocation || !m_showsFirstStep));
}

void FrmSiteplan::buildWidgets()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    m_Frame1 = new QFrame(client);
    m_Frame1->setObjectName(QStringLiteral("Frame1"));
    m_Frame1->setFrameShape(QFrame::StyledPanel);
    m_Frame1->setFrameShadow(QFrame::Sunken);

    m_Sitemap = new SitemapView(m_Frame1);
    m_Sitemap->setObjectName(QStringLiteral("Sitemap"));
    m_Sitemap->onMouseMove = [this] { Sitemap_MouseMove(); };
    m_Sitemap->onDrop = [this](float X, float Y) { Sitemap_DragDrop(X, Y); };
    m_Sitemap->hide();

    m_Logo = new QLabel(m_Frame1);
    m_Logo->setObjectName(QStringLiteral("Logo"));
    m_Logo->setPixmap(QPixmap::fromImage(builtInPng(QStringLiteral(":/main_window/logo.png"))));
    m_Logo->hide();

    // Names come from files anyone may edit: every label showing one shows it as
    // plain text, so markup in a name is neither interpreted nor lost.
    m_lblNaam = new QLabel(m_Frame1);
    m_lblNaam->setObjectName(QStringLiteral("lblNaam"));
    m_lblNaam->setTextFormat(Qt::PlainText);
    m_lblNaam->setFont(arial(19)); // 14.25 pt
    setColors(m_lblNaam, Qt::black, Qt::white);

    m_lblUpdate = new QLabel(m_Frame1);
    m_lblUpdate->setObjectName(QStringLiteral("lblUpdate"));
    m_lblUpdate->setFont(arial(9)); // 6.75 pt
    setColors(m_lblUpdate, Qt::black, Qt::white);
    m_lblUpdate->hide(); // no empty white bar on the plan before the first update

    m_lblinfo = new QLabel(m_Frame1);
    m_lblinfo->setObjectName(QStringLiteral("lblinfo"));
    m_lblinfo->setTextFormat(Qt::PlainText);
    setColors(m_lblinfo, Qt::black, QColor(255, 255, 225));
    m_lblinfo->hide();

    m_FraZones = new QFrame(client);
    m_FraZones->setObjectName(QStringLiteral("FraZones"));
    m_FraZones->setFrameShape(QFrame::StyledPanel);
    m_FraZones->setFrameShadow(QFrame::Sunken);
    m_FraZones->hide();

    m_CmdRefresh = new QPushButton(QStringLiteral("Refresh Counts"), client);
    m_CmdRefresh->setObjectName(QStringLiteral("CmdRefresh"));
    connect(m_CmdRefresh, &QPushButton::clicked, this, &FrmSiteplan::CmdRefresh_Click);

    m_CmdClose = new QPushButton(QStringLiteral("Close"), client);
    m_CmdClose->setObjectName(QStringLiteral("CmdClose"));
    connect(m_CmdClose, &QPushButton::clicked, this, &FrmSiteplan::CmdClose_Click);

    m_lblFirmware = new QLabel(QStringLiteral("Firmware:"), client);
    m_lblFirmware->setObjectName(QStringLiteral("lblFirmware"));

    m_txtFirmware = new QLineEdit(client);
    m_txtFirmware->setObjectName(QStringLiteral("txtFirmware"));
    m_txtFirmware->setReadOnly(true);
    m_txtFirmware->setFocusPolicy(Qt::NoFocus);
    m_lblFirmware->setBuddy(m_txtFirmware); // assistive tools name the field by its caption
    setColors(m_txtFirmware, Qt::black, QColor(255, 255, 192));

    m_lblStatus = new QLabel(client);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setTextFormat(Qt::PlainText);
    m_lblStatus->setWordWrap(true);
    m_lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The history's one line: a status bar of its own, shown while there is something
    // to say. The window grows by it, so the fixed layout and lblStatus's texts stay.
    m_lblHistory = new QLabel;
    m_lblHistory->setObjectName(QStringLiteral("lblHistory"));
    m_lblHistory->setTextFormat(Qt::PlainText);
    m_lblHistory->setAccessibleName(QStringLiteral("History status"));
    setColors(m_lblHistory, QColor(160, 0, 0), QColor());
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(m_lblHistory, 1);
    // What the zone limits file could not give, beside it.
    m_lblLimits = new QLabel;
    m_lblLimits->setObjectName(QStringLiteral("lblLimits"));
    m_lblLimits->setTextFormat(Qt::PlainText);
    m_lblLimits->setAccessibleName(QStringLiteral("Zone limits status"));
    setColors(m_lblLimits, QColor(160, 0, 0), QColor());
    statusBar()->addWidget(m_lblLimits, 1);
    // Why the web view is not served, beside them.
    m_lblWeb = new QLabel;
    m_lblWeb->setObjectName(QStringLiteral("lblWeb"));
    m_lblWeb->setTextFormat(Qt::PlainText);
    m_lblWeb->setAccessibleName(QStringLiteral("Web view status"));
    setColors(m_lblWeb, QColor(160, 0, 0), QColor());
    statusBar()->addWidget(m_lblWeb, 1);
    // How far behind the central history is, beside them.
    m_lblCentral = new QLabel;
    m_lblCentral->setObjectName(QStringLiteral("lblCentral"));
    m_lblCentral->setTextFormat(Qt::PlainText);
    m_lblCentral->setAccessibleName(QStringLiteral("Central history status"));
    setColors(m_lblCentral, QColor(160, 0, 0), QColor());
    statusBar()->addWidget(m_lblCentral, 1);
    const auto showHistoryStatus = [this](const QString &text) {
        m_lblHistory->setText(text);
        m_lblHistory->setToolTip(text);
        showStatusBar();
    };
    showHistoryStatus(m_history.statusText());
    connect(&m_history, &history::Recorder::statusChanged, m_lblHistory, showHistoryStatus);
}

// What a new program folder shows instead of a plan: the one way to a first location,
// and where its files will be kept. Made when first shown: a folder with locations never
// needs it, and its fonts and selectable text cost the start a few milliseconds.
void FrmSiteplan::buildFirstStep(QWidget *client)
{
    m_firstStep = new QFrame(client);
    m_firstStep->setObjectName(QStringLiteral("FraFirstStep"));
    m_firstStep->setAccessibleName(QStringLiteral("First step"));
    m_firstStep->hide();
    // Read before anything else is there: larger than the plan's small fixed texts.
    QFont panelFont = font();
    panelFont.setPixelSize(13);
    m_firstStep->setFont(panelFont);

    auto *heading = new QLabel(QStringLiteral("No location has been set up yet."), m_firstStep);
    heading->setObjectName(QStringLiteral("lblFirstStep"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(19);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto *explanation = new QLabel(
        QStringLiteral("A location is one site: the address of its counting logger, its units "
                       "and zones, and the picture of its plan. Create one to start counting."),
        m_firstStep);
    explanation->setWordWrap(true);

    auto *button = new QPushButton(QStringLiteral("New location..."), m_firstStep);
    button->setObjectName(QStringLiteral("CmdNewLocation"));
    button->setAccessibleDescription(QStringLiteral(
        "Opens the New Location dialog: the name, the logger's IP address and port, and the plan"));
    button->setDefault(true);
    button->setMinimumSize(170, 32);
    connect(button, &QPushButton::clicked, this, &FrmSiteplan::mnuNewLocation_Click);

    auto *where = new QLabel(QStringLiteral("The files of your locations will be kept in %1")
                                 .arg(QDir::toNativeSeparators(m_programFolder)),
        m_firstStep);
    where->setObjectName(QStringLiteral("lblProgramFolder"));
    where->setTextFormat(Qt::PlainText);
    where->setWordWrap(true);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(m_firstStep);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    layout->addWidget(heading);
    layout->addWidget(explanation);
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addWidget(where);
    layout->addStretch(1);
}

void FrmSiteplan::showFirstStep(bool shown)
{
    m_showsFirstStep = shown;
    for (QWidget *plan : std::initializer_list<QWidget *> {
             m_Frame1, m_CmdRefresh, m_lblFirmware, m_txtFirmware, m_lblStatus, m_CmdClose })
        plan->setVisible(!shown);
    if (shown)
        m_FraZones->hide();
    // What needs a location waits for the first one.
    for (QAction *action : { m_mnuRefresh, m_mnuDragDrop, m_mnuShowHistory, m_mnuExportCsv,
             m_mnuLocations->menuAction() })
        action->setEnabled(!shown);
    setDialogFactory(m_dialogs);
    if (shown && m_firstStep == nullptr)
        buildFirstStep(centralWidget());
    if (m_firstStep != nullptr)
        m_firstStep->setVisible(shown);
    if (!shown)
        return;
    constexpr int kFirstStepWidth = 620;
    const QSize kFirstStepSize(kFirstStepWidth, m_firstStep->layout()->heightForWidth(kFirstStepWidth));
    m_firstStep->setGeometry(QRect(QPoint(0, 0), kFirstStepSize));
    m_outerSize = kFirstStepSize + QSize(0, menuBar()->sizeHint().height());
    applyOuterSize();
    m_firstStep->findChild<QPushButton *>(QStringLiteral("CmdNewLocation"))->setFocus();
}

// ---------------------------------------------------------------------------
// Start-up and refresh

void FrmSiteplan::Form_Load()
{
    const QScreen *display = screen() ? screen() : QGuiApplication::primaryScreen();
    const int screenWidth = display ? display->geometry().width() : 0;
    move((screenWidth - twipsToPixels(kDesignWidthTwips)) / 2, twipsToPixels(300));

    ResetUnits(m_model);
    m_mnuDayTotals->setChecked(true);
    m_mnuLastMinute->setChecked(false);
    if (holdsNoLocation(m_programFolder)) {
        // A first start: reading the missing files would only give error boxes.
        showFirstStep(true);
        m_mnuDragDrop->setChecked(false);
        m_Logo->setToolTip(versionText());
        m_model.DialogOpen = false;
        show();
        return;
    }
    m_store.ReadLocations();
    if (m_store.ReadUnitConfig(locationFolder())) {
        try {
            SetSensors();
        } catch (const Failure &failure) {
            m_messages.error(failure.description());
        }
    }
    m_store.ReadZoneConfig(locationFolder());
    loadLimits();
    m_lblNaam->setText(m_model.LocationName);
    SetScherm();
    m_mnuDragDrop->setChecked(false);

    // A logger that is slow or does not answer must not keep the window away (up to
    // 12 s): once the start-up query has waited a moment, the window comes up with its
    // picture, markers and zones and the query's busy pointer, and the counts follow.
    // A logger that answers at once gives a first picture that has its counts already.
    QTimer showWhileWaiting;
    showWhileWaiting.setSingleShot(true);
    connect(&showWhileWaiting, &QTimer::timeout, this, [this] { show(); });
    showWhileWaiting.start(kShowDuringStartUpQuery);
    m_starting = true;
    refresh(history::QueryKind::StartUp);
    m_starting = false;
    showWhileWaiting.stop();
    if (!m_ending)
        show();

    m_Logo->setToolTip(versionText());
    m_grabTaken = false;
    m_model.DialogOpen = false;
}

std::optional<bool> FrmSiteplan::runQuery(bool CheckAlive, bool NewInterval)
{
    // Two exchanges on the one connection would spoil each other: a refresh
    // that comes while a query waits is dropped.
    if (m_ending || m_logger.isBusy())
        return std::nullopt;
    const bool connected = m_logger.GetCounts(CheckAlive, NewInterval);
    if (m_ending)
        return std::nullopt; // the window closed while the query waited
    return connected;
}

void FrmSiteplan::TTrefresch_Timer()
{
    if (m_model.DialogOpen || m_messages.isOpen()) {
        // A dialog, or the last refresh's message, is still on screen.
        checkLimits(false, false);
        return;
    }
    if (m_checking) {
        m_tickDue = true; // the check between ticks ends first; the tick follows at once
        return;
    }
    refresh(history::QueryKind::Tick);
}

void FrmSiteplan::CheckTimer_Timer()
{
    if (m_ending)
        return;
    // Skipped while a dialog or message is open or another query runs, and just before
    // a tick, which asks the logger anyway.
    if (m_model.DialogOpen || m_messages.isOpen() || m_logger.isBusy()
        || m_TTrefresch->remainingTime() < 1000) {
        checkLimits(false, false, true);
        return;
    }
    keepIntervalBase();
    m_checking = true;
    QElapsedTimer took;
    took.start();
    const std::optional<bool> connected = runQuery(false, false);
    m_checking = false;
    if (!connected)
        return;
    if (*connected)
        SetCounts();
    else
        m_lblStatus->setText(kRefreshFailure);
    // The checks between ticks leave no reading in the history: only the changes of
    // state they find are kept (see checkLimits), which keeps its size that of a
    // minute's readings at any check setting.
    m_lastReached = *connected && m_countsShown;
    m_lastBusRead = { m_logger.busRead(1), m_logger.busRead(2) };
    checkLimits(true, false, true);
    Q_EMIT queryEnded(*connected, took.nsecsElapsed() / 1e9);
    if (m_tickDue && !m_ending) {
        m_tickDue = false;
        QTimer::singleShot(0, this, &FrmSiteplan::TTrefresch_Timer);
    }
}

void FrmSiteplan::keepIntervalBase()
{
    if (!m_intervalBase)
        m_intervalBase.reset(new IntervalBase { m_model.CountsHW1, m_model.CountsHW2 });
}

// A check between ticks stored newer counters; a tick takes the counters it finds as
// the start of its interval, so it gets back those of the last query before the checks.
void FrmSiteplan::restoreIntervalBase()
{
    if (!m_intervalBase)
        return;
    const auto restore = [](std::array<CountRecord, kCountRows> &table,
                             const std::array<CountRecord, kCountRows> &base) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i].Counter1 = base[i].Counter1;
            table[i].Counter2 = base[i].Counter2;
            table[i].Counter3 = base[i].Counter3;
            table[i].Counter4 = base[i].Counter4;
        }
    };
    restore(m_model.CountsHW1, m_intervalBase->hw1);
    restore(m_model.CountsHW2, m_intervalBase->hw2);
    m_intervalBase.reset();
}

void FrmSiteplan::CmdRefresh_Click()
{
    refresh(history::QueryKind::ManualRefresh);
}

// Start-up, a tick, a manual refresh or the reload after the unit list: the counts
// on success, then kept in the history; the failure text of start-up or a refresh
// when the logger could not be reached; nothing when the query was skipped.
void FrmSiteplan::refresh(history::QueryKind kind)
{
    if (m_showsFirstStep)
        return; // no location, no logger to ask
    const bool startUp = kind == history::QueryKind::StartUp;
    const bool tick = kind == history::QueryKind::Tick;
    if (!m_ending && !m_logger.isBusy())
        restoreIntervalBase();
    QElapsedTimer took;
    took.start();
    const std::optional<bool> connected = runQuery(startUp || tick, tick);
    if (!connected)
        return;
    if (*connected) {
        SetCounts();
        if (m_countsShown)
            m_history.record(kind);
    } else if (kind != history::QueryKind::AfterUnitList) {
        m_lblStatus->setText(startUp ? kStartFailure : kRefreshFailure);
    }
    m_lastReached = *connected && m_countsShown;
    m_lastBusRead = { m_logger.busRead(1), m_logger.busRead(2) };
    checkLimits(true, tick);
    Q_EMIT queryEnded(*connected, took.nsecsElapsed() / 1e9);
}

void FrmSiteplan::mnuRefresh_Click()
{
    CmdRefresh_Click();
}

void FrmSiteplan::mnuDayTotals_Click()
{
    m_mnuDayTotals->setChecked(true);
    m_mnuLastMinute->setChecked(false);
    SetCounts();
}

void FrmSiteplan::mnuLastMinute_Click()
{
    m_mnuLastMinute->setChecked(true);
    m_mnuDayTotals->setChecked(false);
    SetCounts();
}

// ---------------------------------------------------------------------------
// Locations and configuration

QString FrmSiteplan::locationFolder() const
{
    return m_store.locationFolder();
}

void FrmSiteplan::mnulocation1_Click(int Index)
{
    try {
        for (int i = 0; i <= m_model.LocationCount; ++i) {
            QAction *entry = locationMenuEntry(i);
            if (!entry)
                throw Failure::subscriptOutOfRange();
            entry->setChecked(false);
        }
        QAction *chosen = locationMenuEntry(Index);
        if (!chosen)
            throw Failure::subscriptOutOfRange();
        chosen->setChecked(true);
        m_model.CurrentLocation = checked::at(m_model.Locations, Index);
        m_store.ResetLocation();
        if (m_store.ReadUnitConfig(locationFolder()))
            SetSensors();
        m_store.ReadZoneConfig(locationFolder());
        loadLimits();
        m_lblNaam->setText(m_model.LocationName);
        SetScherm();
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
    if (m_historyWindow)
        m_historyWindow->showLocation(locationFolder(), m_model.LocationName);
}

// The window is modeless, so the plan stays in view and keeps counting while the
// operator reads the history; it follows the location the main window shows.
void FrmSiteplan::mnuShowHistory_Click()
{
    if (!m_historyWindow) {
        QString problem;
        HistoryViewFactory *factory = historyViewFactory(problem);
        if (!factory) {
            m_messages.error(
                QStringLiteral("The History window cannot be shown: %1").arg(problem));
            return;
        }
        HistoryView *window = factory->createHistoryView(m_messages);
        m_historyWindow = window;
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(&m_history, &history::Recorder::readingWritten, window,
            [window](const QString &folder) { window->readingWritten(folder); });
        window->showLocation(locationFolder(), m_model.LocationName);
    }
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

HistoryView *FrmSiteplan::historyWindow() const
{
    return m_historyWindow.data();
}

int FrmSiteplan::currentLocationIndex() const
{
    for (int i = 0; i < kLocationRows; ++i) {
        if (m_mnulocation1[std::size_t(i)] && m_mnulocation1[std::size_t(i)]->isChecked())
            return i;
    }
    return m_model.LocationCount;
}

void FrmSiteplan::mnuNewLocation_Click()
{
    if (!m_dialogs)
        return;
    m_model.NewLocationMode = true;
    const std::int16_t before = m_model.LocationCount;
    m_dialogs->openNewLocation(this);
    if (m_model.LocationCount != before) {
        if (m_showsFirstStep)
            showFirstStep(false);
        m_store.ReadLocations();
        mnulocation1_Click(m_model.LocationCount);
    }
}

void FrmSiteplan::mnuSiteplanJPG_Click()
{
    if (!m_dialogs)
        return;
    m_model.NewLocationMode = false;
    // The picture belongs to the location that is current now; that location is
    // reloaded afterwards, not the last one of the list.
    const int current = currentLocationIndex();
    m_dialogs->openNewLocation(this);
    mnulocation1_Click(current);
}

void FrmSiteplan::mnuImportHW_Click()
{
    if (!m_dialogs)
        return;
    m_dialogs->openImport(this);
    SetScherm();
    try {
        SetSensors();
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
}

void FrmSiteplan::mnuUnitConfiguration_Click()
{
    if (!m_dialogs)
        return;
    m_model.DialogOpen = true;
    try {
        m_dialogs->openUnitList(this);
    } catch (const Failure &) {
        m_model.DialogOpen = false;
        return;
    }
    // From here on a failing step is passed over and the next one runs.
    for (int i = 1; i <= m_model.UnitCount && i < kUnitRows; ++i)
        removeSensorMarker(i);
    try {
        m_store.ReadUnitConfig(locationFolder());
    } catch (const Failure &) { }
    SetScherm();
    try {
        SetSensors();
    } catch (const Failure &) { }
    refresh(history::QueryKind::AfterUnitList);
    m_lblNaam->setText(m_model.LocationName);
    m_model.DialogOpen = false;
}

void FrmSiteplan::mnuZoneConfiguration_Click()
{
    if (!m_dialogs)
        return;
    m_model.DialogOpen = true;
    try {
        m_dialogs->openZoneConfig(this);
        m_store.SaveZoneConfig(locationFolder());
        m_store.ReadZoneConfig(locationFolder());
        // A zone that is gone takes its limits along; a new zone of its ID starts without.
        try {
            limits::dropRemovedZones(locationFolder(), m_model);
        } catch (const Failure &failure) {
            m_messages.error(failure.description());
        }
        m_limits.setLimits(limits::readLimits(locationFolder()).limits);
        SetScherm();
        BerekenZones();
        checkLimits(true, false);
    } catch (const Failure &) { }
    m_model.DialogOpen = false;
}

void FrmSiteplan::mnuZoneLimits_Click()
{
    if (!m_dialogs)
        return;
    m_model.DialogOpen = true;
    try {
        m_dialogs->openZoneLimits(this);
    } catch (const Failure &) { }
    m_model.DialogOpen = false;
    const limits::LimitsRead read = limits::readLimits(locationFolder());
    m_limits.setLimits(read.limits);
    showLimitsStatus(read.problem);
    startCheckTimer();
    // The new levels are held against the totals shown now.
    checkLimits(true, false);
}

// ---------------------------------------------------------------------------
// Zone limits

void FrmSiteplan::loadLimits()
{
    const limits::LimitsRead read = limits::readLimits(locationFolder());
    m_limits.reset(read.limits);
    m_historyLog.reset();
    m_intervalBase.reset();
    if (m_alarms != nullptr)
        m_alarms->clearAlarms();
    showLimitsStatus(read.problem);
    startCheckTimer();
}

void FrmSiteplan::showLimitsStatus(const QString &problem)
{
    m_lblLimits->setText(problem);
    m_lblLimits->setToolTip(problem);
    showStatusBar();
}

void FrmSiteplan::setWebStatus(const QString &text)
{
    m_lblWeb->setText(text);
    m_lblWeb->setToolTip(text);
    showStatusBar();
}

void FrmSiteplan::setCentralStatus(const QString &text)
{
    m_lblCentral->setText(text);
    m_lblCentral->setToolTip(text);
    showStatusBar();
}

QString FrmSiteplan::webStatusText() const
{
    return statusBar()->isHidden() ? QString() : m_lblWeb->text();
}

void FrmSiteplan::showStatusBar()
{
    statusBar()->setHidden(m_lblHistory->text().isEmpty() && m_lblLimits->text().isEmpty()
        && m_lblWeb->text().isEmpty() && m_lblCentral->text().isEmpty());
    applyOuterSize();
}

void FrmSiteplan::startCheckTimer()
{
    const int seconds = m_limits.limits().checkEverySeconds;
    if (seconds < limits::LocationLimits::kMaxCheckEvery)
        m_checkTimer->start(seconds * 1000);
    else
        m_checkTimer->stop();
}

QString FrmSiteplan::limitsStatusText() const
{
    return statusBar()->isHidden() ? QString() : m_lblLimits->text();
}

void FrmSiteplan::setNotifier(DesktopNotifier *notifier)
{
    m_notifier = notifier;
}

void FrmSiteplan::checkLimits(bool asked, bool tick, bool betweenTicks)
{
    if (m_limits.limits().zones.isEmpty())
        return; // no levels, no states: the panel looks as it always did
    QVector<limits::ZoneSeen> &seen = m_zonesSeen;
    limits::zonesSeen(seen, m_model, asked && m_lastReached, m_lastBusRead,
        [this](int row) { return limits::shownTotal(zoneDisplayValue(row)); });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QVector<limits::StateChange> changes = m_limits.check(seen, now, asked, tick);
    showZoneStates();
    // Each change once; of the checks between ticks (which leave no reading) at most
    // about one a zone and minute, so the history keeps its size at any check setting.
    m_history.recordStateChanges(m_historyLog.take(changes, m_limits, seen, now, betweenTicks));
    for (const limits::StateChange &change : changes) {
        if (!AlarmStrip::alarms(change) || !alarmStripMade().add(change))
            continue;
        if (!m_notifier) {
            m_ownNotifier = std::make_unique<DesktopNotifier>();
            m_notifier = m_ownNotifier.get();
        }
        m_notifier->notify(change.zoneName + QStringLiteral(": ") + limits::stateWord(change.to),
            m_model.LocationName + QStringLiteral(": ") + AlarmStrip::lineText(change),
            change.to == limits::ZoneState::Full);
    }
}

void FrmSiteplan::showZoneStates()
{
    static_assert(limits::ZoneLooks::kRows == kMaxZones);
    if (m_limits.limits().zones.isEmpty() && !m_zoneLooks.any())
        return;
    const int zones = std::clamp(int(m_model.ZoneCount), 0, kMaxZones);
    for (int z = 1; z <= zones; ++z) {
        const ZoneRecord &zone = m_model.Zones[std::size_t(z)];
        const limits::ZoneTrack *track = m_limits.track(zone.ID);
        const limits::ZoneLook *look = m_zoneLooks.changed(z, zone.Name,
            track ? track->shown : std::nullopt, m_limits.levels(zone.ID),
            track ? track->lastTotal : std::nullopt);
        if (look)
            presentZone(zoneCaption(z), zoneDisplay(z), *look, tahomaBold(13), kCaptionColour);
    }
}

// Zones that became full or lost their data, above the zone panel while it has any. Made
// at the first alarm: a list widget brings Qt's item views, which a location without
// limits never needs.
AlarmStrip &FrmSiteplan::alarmStripMade()
{
    if (m_alarms == nullptr) {
        m_alarms = new AlarmStrip(centralWidget());
        connect(m_alarms, &AlarmStrip::linesChanged, this, [this] { placeZonePanel(); });
    }
    return *m_alarms;
}

// The zone panel and what stands below it, moved down by the alarm strip while it has lines.
void FrmSiteplan::placeZonePanel()
{
    const ScreenLayout &l = m_layout;
    const int strip = m_alarms != nullptr ? m_alarms->neededHeight() : 0;
    const int shift = strip > 0 ? strip + 4 : 0;
    if (m_alarms != nullptr) {
        const QRect panel = twipsToPixels(l.fraZones);
        m_alarms->setGeometry(panel.left(), panel.top(), twipsToPixels(l.frame1).width(), strip);
        m_alarms->setVisible(strip > 0);
    }
    const auto place = [shift](QWidget *widget, const QRect &twips) {
        widget->setGeometry(twipsToPixels(twips).translated(0, shift));
    };
    place(m_FraZones, l.fraZones);
    place(m_CmdClose, l.cmdClose);
    place(m_CmdRefresh, l.cmdRefresh);
    place(m_lblFirmware, l.lblFirmware);
    place(m_txtFirmware, l.txtFirmware);
    place(m_lblStatus, l.lblStatus);
    m_outerSize = QSize(twipsToPixels(l.windowWidth), twipsToPixels(l.windowHeight) + shift);
    applyOuterSize();
}

void FrmSiteplan::mnuSaveConfiguration_Click()
{
    m_store.SaveUnitConfig(locationFolder());
}

void FrmSiteplan::mnuDragDrop_Click()
{
    if (m_mnuDragDrop->isChecked()) {
        m_mnuDragDrop->setChecked(false);
        for (int i = 1; i <= m_model.UnitCount && i < kUnitRows; ++i) {
            if (Sensor *marker = sensorMarker(i))
                marker->setDragArmed(false);
        }
    } else {
        m_mnuDragDrop->setChecked(true);
    }
}

void FrmSiteplan::mnuExportCsv_Click()
{
    openExportDialog(this, m_model.CurrentLocation, m_store.locationFolder(), m_messages);
}

// ---------------------------------------------------------------------------
// Ending

void FrmSiteplan::Form_QueryUnload()
{
    if (m_mnuSaveConfiguration->isEnabled())
        m_store.SaveUnitConfig(locationFolder());
}

void FrmSiteplan::closeEvent(QCloseEvent *event)
{
    m_ending = true;
    if (m_logger.isBusy())
        m_logger.abort();
    m_TTrefresch->stop();
    Form_QueryUnload();
    if (m_historyWindow)
        m_historyWindow->close();
    event->accept();
    // The last window closing ends the program's event loop, but during the start-up
    // query that loop has not started yet.
    if (m_starting)
        endProgram();
}

void FrmSiteplan::endProgram()
{
    // exit() ends the event loops without asking the windows to close, so the
    // close request (and its save) does not run. It ends only loops that run now:
    // during the start-up query the program's own loop has yet to start, and the
    // queued exit ends it as soon as it does.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void FrmSiteplan::CmdClose_Click()
{
    m_ending = true;
    m_TTrefresch->stop();
    if (m_logger.isBusy())
        m_logger.abort();
    endProgram();
}

void FrmSiteplan::mnuClose_Click()
{
    CmdClose_Click();
}

// ---------------------------------------------------------------------------
// Display

void FrmSiteplan::SetCounts()
{
    m_countsShown = false;
    const bool dayTotals = m_mnuDayTotals->isChecked();
    for (int i = 1; i <= m_model.UnitCount; ++i) {
        Sensor *marker = sensorMarker(i);
        if (!marker) {
            m_messages.error(Failure::subscriptOutOfRange().description());
            return;
        }
        MarkerFace face { marker->Value1(), marker->Value2(), marker->BackColor1(),
            marker->ForeColor1(), marker->BackColor2(), marker->ForeColor2() };
        bool failed = false;
        QString failure;
        try {
            ShowUnitCounts(m_model, i, dayTotals, face);
        } catch (const Failure &f) {
            failed = true;
            failure = f.description();
        }
        marker->setValue1(face.Value1);
        marker->setValue2(face.Value2);
        marker->setBackColor1(face.BackColor1);
        marker->setForeColor1(face.ForeColor1);
        marker->setBackColor2(face.BackColor2);
        marker->setForeColor2(face.ForeColor2);
        if (failed) {
            m_messages.error(failure);
            return;
        }
    }
    BerekenZones();
    m_lblUpdate->setText(LastUpdateText(QDateTime::currentDateTime()));
    m_lblUpdate->show();
    m_countsShown = true;
}

void FrmSiteplan::BerekenZones()
{
    try {
        for (int z = 1; z <= m_model.ZoneCount; ++z) {
            const std::int32_t total = ZoneTotal(m_model, z);
            QWidget *display = zoneDisplay(z);
            if (!display)
                throw Failure::subscriptOutOfRange();
            SetZoneDisplayValue(display, QString::number(total));
        }
    } catch (const Failure &failure) {
        m_messages.error(failure.description());
    }
}

void FrmSiteplan::clearZonePanel()
{
    for (int z = 1; z <= kMaxZones; ++z) {
        delete m_lblZoneName[std::size_t(z)];
        m_lblZoneName[std::size_t(z)] = nullptr;
        delete m_DD[std::size_t(z)];
        m_DD[std::size_t(z)] = nullptr;
    }
}

bool FrmSiteplan::loadSitemap()
{
    // The picture shown goes before the next one is read: at a location switch both
    // would be held at once, 1.3 MB each for a 720 x 450 site plan, which set the
    // running monitor's peak memory.
    m_Sitemap->clear();
    const QString folder = locationFolder();
    const std::optional<QString> path = folder.isEmpty()
        ? std::nullopt
        : files::findEntry(folder, QStringLiteral("Siteplan.jpg"));
    if (!path) {
        m_messages.error(kNoPicture);
    } else {
        PictureRead picture = readPicture(*path);
        if (picture.problem.isEmpty()) {
            m_Sitemap->setPicture(std::move(picture.image));
            return true;
        }
        // The picture is there: saying it is missing would send the operator
        // looking for a file that exists.
        m_messages.error(QStringLiteral("%1 cannot be shown: %2. Loading a default picture!")
                             .arg(QFileInfo(*path).fileName(), picture.problem));
    }
    const std::optional<QString> fallback
        = files::findEntry(m_programFolder, QStringLiteral("Siteplantmp.jpg"));
    if (fallback) {
        PictureRead picture = readPicture(*fallback);
        if (picture.problem.isEmpty())
            m_Sitemap->setPicture(std::move(picture.image));
    }
    return false;
}

void FrmSiteplan::SetScherm()
{
    clearZonePanel();
    loadSitemap();
    m_Sitemap->show();

    const QSize picture = m_Sitemap->picture().size();
    const int W = picture.width() * kTwipsPerPixel;
    const int H = picture.height() * kTwipsPerPixel;
    // The zone file holds at most 25 zones, and so does the panel.
    const int zones = std::clamp(int(m_model.ZoneCount), 0, kMaxZones);
    const ScreenLayout l = ComputeLayout(W, H, zones, int(m_model.LocationName.size()));

    m_Frame1->setGeometry(twipsToPixels(l.frame1));
    m_Sitemap->setGeometry(QRect(twipsToPixels(l.sitemap.topLeft().x()),
        twipsToPixels(l.sitemap.topLeft().y()), picture.width(), picture.height()));
    m_FraZones->setVisible(l.zonesVisible);
    m_Logo->setGeometry(twipsToPixels(l.logo));
    m_Logo->show();
    m_lblUpdate->setGeometry(twipsToPixels(l.lblUpdate));
    m_lblNaam->setGeometry(twipsToPixels(l.lblNaam));
    m_lblinfo->setGeometry(twipsToPixels(l.lblinfo));

    for (int i = 1; i <= zones; ++i) {
        auto *caption = new QLabel(m_model.Zones[std::size_t(i)].Name, m_FraZones);
        caption->setObjectName(QStringLiteral("lblZoneName"));
        caption->setTextFormat(Qt::PlainText);
        caption->setFont(tahomaBold(13)); // 9.75 pt
        caption->setAlignment(Qt::AlignCenter);
        setColors(caption, kCaptionColour, QColor());
        caption->setGeometry(twipsToPixels(l.zoneCaptions[std::size_t(i - 1)]));
        caption->show();
        m_lblZoneName[std::size_t(i)] = caption;

        QWidget *display
            = CreateZoneDisplay(m_FraZones, twipsToPixels(l.zoneDisplays[std::size_t(i - 1)]));
        // Assistive tools name the display by the caption shown above it.
        display->setAccessibleName(caption->text());
        display->show();
        m_DD[std::size_t(i)] = display;
    }

    m_layout = l;
    m_zoneLooks.clear();
    placeZonePanel();
    showZoneStates();
}

void FrmSiteplan::applyOuterSize()
{
    if (!m_outerSize.isValid())
        return;
    // The layout's sizes include the window's frame and caption.
    const QSize frame = frameGeometry().size() - geometry().size();
    const int historyLine = statusBar()->isHidden() ? 0 : statusBar()->sizeHint().height();
    resize(m_outerSize - frame + QSize(0, historyLine));
}

void FrmSiteplan::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The frame is known only once the window is on screen.
    QTimer::singleShot(0, this, [this] { applyOuterSize(); });
}

void FrmSiteplan::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    // The history waits for the first paint (its reading is taken already); the queued
    // call runs once this paint has reached the screen.
    if (m_history.isHeld())
        QTimer::singleShot(0, &m_history, &history::Recorder::release);
}

// ---------------------------------------------------------------------------
// Markers

Sensor *FrmSiteplan::createSensorMarker(int index)
{
    auto *marker = new Sensor(m_Frame1);
    marker->setObjectName(QStringLiteral("Sensor"));
    marker->resize(kTemplateMarkerSize);
    connect(marker, &Sensor::MouseMove1, this, [this, index] { Sensor_MouseMove1(index); });
    connect(marker, &Sensor::MouseMove2, this, [this, index] { Sensor_MouseMove2(index); });
    connect(marker, &Sensor::DragOver, this,
        [this, index](float X, float Y) { Sensor_DragOver(index, X, Y); });
    connect(marker, &Sensor::DragRequested, this,
        [this, index](QPoint grab) { startMarkerDrag(index, grab); });
    m_Sensor[std::size_t(index)] = marker;
    return marker;
}

void FrmSiteplan::SetSensors()
{
    for (int i = 1; i <= m_model.UnitCount; ++i) {
        const UnitRecord &unit = checked::at(m_model.Units, i);
        Sensor *marker = sensorMarker(i);
        if (!marker)
            marker = createSensorMarker(i);
        const int top = unit.Xpos == 0 ? 300 : unit.Xpos;
        const int left = unit.Ypos == 0 ? 200 : unit.Ypos;
        marker->move(twipsToPixels(left), twipsToPixels(top));
        // A reused marker may have shown a unit of the other type (a Highway import
        // changes units in place), so every marker is sized, not only one-channel ones.
        if (unit.SensorType != 0) {
            const std::uint8_t one = 1;
            marker->SetType(one);
        } else {
            marker->resize(kTemplateMarkerSize);
        }
        marker->setToolTip(unit.Name);
        marker->setAccessibleName(unit.Name);
        marker->show();
        if (unit.Highway == 1 && unit.Address > m_model.MaxAddressHW1)
            m_model.MaxAddressHW1 = unit.Address;
        if (unit.Highway == 2 && unit.Address > m_model.MaxAddressHW2)
            m_model.MaxAddressHW2 = unit.Address;
    }
}

static QString infoLine(const UnitRecord &unit, std::int32_t count)
{
    return QStringLiteral("Location: ") + unit.Name + QStringLiteral("  Counts: ")
        + QString::number(count) + QStringLiteral("  [HW:") + QString::number(unit.Highway)
        + QStringLiteral("| ADD:") + QString::number(unit.Address) + QStringLiteral("]")
        + QStringLiteral("  [TX:") + QString::number(unit.TX) + QStringLiteral("| RX:")
        + QString::number(unit.RX) + QStringLiteral("]");
}

// The pointer over one field of marker Index: its unit's line, and the marker
// armed for dragging while dragging is enabled.
void FrmSiteplan::pointerOverMarker(int Index, bool channelB)
{
    if (Index < 1 || Index >= kUnitRows)
        return;
    const UnitRecord &unit = m_model.Units[std::size_t(Index)];
    m_lblinfo->setText(infoLine(unit, channelB ? unit.CountB : unit.CountA));
    m_lblinfo->show();
    if (m_mnuDragDrop->isChecked()) {
        if (Sensor *marker = sensorMarker(Index))
            marker->setDragArmed(true);
        m_dragIndex = std::int16_t(Index);
    }
}

void FrmSiteplan::Sensor_MouseMove1(int Index) { pointerOverMarker(Index, false); }

void FrmSiteplan::Sensor_MouseMove2(int Index) { pointerOverMarker(Index, true); }

void FrmSiteplan::Sitemap_MouseMove()
{
    m_lblinfo->hide();
    if (m_dragIndex != 0) {
        if (Sensor *marker = sensorMarker(m_dragIndex))
            marker->setDragArmed(false);
        m_dragIndex = 0;
    }
}

void FrmSiteplan::Sensor_DragOver(int Index, float X, float Y)
{
    if (m_grabTaken)
        return;
    try {
        m_grabX = checked::toInt16(double(X));
        m_grabY = checked::toInt16(double(Y));
    } catch (const Failure &) {
        return;
    }
    m_dragIndex = std::int16_t(Index);
    m_grabTaken = true;
}

void FrmSiteplan::startMarkerDrag(int index, const QPoint &grab)
{
    Sensor *marker = sensorMarker(index);
    if (!marker)
        return;
    // Every drag takes its own grab offset, also after a drag that ended off the picture.
    m_grabTaken = false;
    Sensor_DragOver(index, float(grab.x() * kTwipsPerPixel), float(grab.y() * kTwipsPerPixel));

    auto *data = new QMimeData;
    data->setData(SitemapView::kMarkerMimeType, QByteArray::number(index));
    auto *drag = new QDrag(marker);
    drag->setMimeData(data);
    drag->setPixmap(marker->grab());
    drag->setHotSpot(grab);
    drag->exec(Qt::MoveAction);
}

void FrmSiteplan::Sitemap_DragDrop(float X, float Y)
{
    const std::optional<MarkerPosition> position = DropPosition(X, Y, m_grabX, m_grabY);
    m_grabTaken = false;
    Sensor *marker = sensorMarker(m_dragIndex);
    // A drop that would put the marker beyond what a position can hold is refused.
    if (!position || !marker)
        return;
    marker->move(twipsToPixels(position->left), twipsToPixels(position->top));
    UnitRecord &unit = m_model.Units[std::size_t(m_dragIndex)];
    unit.Xpos = position->top;
    unit.Ypos = position->left;
    m_mnuSaveConfiguration->setEnabled(true);
}

// ---------------------------------------------------------------------------
// StoreView and LoggerView

void FrmSiteplan::setLocationMenuEntry(int index, const QString &caption, bool checked)
{
    if (index < 0 || index >= kLocationRows)
        return;
    QAction *&entry = m_mnulocation1[std::size_t(index)];
    if (!entry) {
        entry = m_mnuLocations->addAction(caption);
        entry->setObjectName(QStringLiteral("mnulocation1"));
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, index](bool on) {
            m_mnulocation1[std::size_t(index)]->setChecked(!on);
            mnulocation1_Click(index);
        });
    }
    // A menu takes "&" for the mark of a shortcut letter; "&&" shows it.
    QString shown = caption;
    entry->setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    entry->setChecked(checked);
}

void FrmSiteplan::removeSensorMarker(int unit)
{
    Sensor *marker = sensorMarker(unit);
    if (!marker)
        return;
    marker->hide();
    m_Sensor[std::size_t(unit)] = nullptr;
    if (m_dragIndex == unit)
        m_dragIndex = 0;
    delete marker;
}

void FrmSiteplan::clearFirmware()
{
    m_txtFirmware->clear();
}

void FrmSiteplan::setSaveConfigurationEnabled(bool enabled)
{
    m_mnuSaveConfiguration->setEnabled(enabled);
}

QString FrmSiteplan::firmwareText() const
{
    return m_txtFirmware->text();
}

void FrmSiteplan::setFirmwareText(const QString &text)
{
    m_txtFirmware->setText(text);
}

void FrmSiteplan::clearStatus()
{
    m_lblStatus->clear();
}

// ---------------------------------------------------------------------------
// What the window shows

Sensor *FrmSiteplan::sensorMarker(int index) const
{
    if (index < 1 || index >= kUnitRows)
        return nullptr;
    return m_Sensor[std::size_t(index)];
}

QWidget *FrmSiteplan::zoneDisplay(int zone) const
{
    if (zone < 1 || zone > kMaxZones)
        return nullptr;
    return m_DD[std::size_t(zone)];
}

QString FrmSiteplan::zoneDisplayValue(int zone) const
{
    const QWidget *display = zoneDisplay(zone);
    return display ? ZoneDisplayValue(display) : QString();
}

QLabel *FrmSiteplan::zoneCaption(int zone) const
{
    if (zone < 1 || zone > kMaxZones)
        return nullptr;
    return m_lblZoneName[std::size_t(zone)];
}

QAction *FrmSiteplan::locationMenuEntry(int index) const
{
    if (index < 0 || index >= kLocationRows)
        return nullptr;
    return m_mnulocation1[std::size_t(index)];
}

QString FrmSiteplan::statusText() const
{
    return m_lblStatus->text();
}
QString FrmSiteplan::historyStatusText() const
{
    return statusBar()->isHidden() ? QString() : m_lblHistory->text();
}
QString FrmSiteplan::updateText() const
{
    return m_lblUpdate->text();
}
QString FrmSiteplan::nameText() const
{
    return m_lblNaam->text();
}
QString FrmSiteplan::infoText() const
{
    return m_lblinfo->text();
}
bool FrmSiteplan::infoVisible() const
{
    return !m_lblinfo->isHidden();
}
QString FrmSiteplan::logoToolTip() const
{
    return m_Logo->toolTip();
}
QImage FrmSiteplan::sitemapPicture() const
{
    return m_Sitemap->picture();
}
