#pragma once

#include "config_store/config_store.h"
#include "config_store/model.h"
#include "config_store/store_view.h"
#include "history/recorder.h"
#include "limits/history_log.h"
#include "limits/limits_monitor.h"
#include "limits/zone_look.h"
#include "logger_link/logger_link.h"
#include "main_window/message_boxes.h"
#include "main_window/screen_layout.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class AlarmStrip;
class DesktopNotifier;
class DialogFactory;
class HistoryView;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class Sensor;
class SitemapView;

// The main window: the site plan of the current location with one marker per
// unit, the zone totals below it, the refresh cycle and the menus.
//
// The handlers keep the names the operator's manual and the other windows use
// (Form_Load, TTrefresch_Timer, SetCounts, ...) and do the work as plain
// methods; menu entries, buttons, the timer and the markers' signals only
// forward to them. Positions are twips, 15 to a logical pixel.
//
// `programFolder` holds locations.ini, the location folders and the default
// picture. `dialogs` opens the configuration dialogs; without one those menu
// entries are disabled. `messages` replaces the message boxes (tests); by
// default the window shows its own. `limits` are the logger waits (tests shorten them).
class FrmSiteplan : public QMainWindow, public StoreView, public LoggerView
{
    Q_OBJECT
public:
    FrmSiteplan(Model &model, QString programFolder, DialogFactory *dialogs,
        Messages *messages = nullptr, LoggerLimits limits = {}, QWidget *parent = nullptr);
    ~FrmSiteplan() override;

    // Start-up and refresh. Form_Load shows the window: with its counts when the
    // start-up query is quick, else while the query waits.
    void Form_Load();
    void TTrefresch_Timer();
    // A check between the minute's ticks ("Check every (s)" below 60): a query like a
    // manual refresh that leaves the counting interval and the stale rule to the ticks.
    void CheckTimer_Timer();
    void CmdRefresh_Click();
    void mnuRefresh_Click();
    void mnuDayTotals_Click();
    void mnuLastMinute_Click();

    // Locations and configuration
    void mnulocation1_Click(int Index);
    void mnuNewLocation_Click();
    void mnuSiteplanJPG_Click();
    void mnuImportHW_Click();
    void mnuUnitConfiguration_Click();
    void mnuZoneConfiguration_Click();
    void mnuZoneLimits_Click();
    void mnuSaveConfiguration_Click();
    void mnuDragDrop_Click();

    // The count history
    void mnuShowHistory_Click();
    void mnuExportCsv_Click();

    // Ending
    void Form_QueryUnload();
    void CmdClose_Click();
    void mnuClose_Click();

    // Display
    void SetCounts();
    void SetScherm();
    void SetSensors(); // throws Failure
    void BerekenZones();

    // Markers and picture
    void Sensor_MouseMove1(int Index);
    void Sensor_MouseMove2(int Index);
    void Sensor_DragOver(int Index, float X, float Y);
    void Sitemap_MouseMove();
    void Sitemap_DragDrop(float X, float Y);

    // StoreView
    void setLocationMenuEntry(int index, const QString &caption, bool checked) override;
    void removeSensorMarker(int unit) override;
    void clearFirmware() override;
    void setSaveConfigurationEnabled(bool enabled) override;

    // LoggerView
    QString firmwareText() const override;
    void setFirmwareText(const QString &text) override;
    void clearStatus() override;

    // What the window shows, for tests and assistive tools.
    Sensor *sensorMarker(int index) const; // nullptr when marker `index` does not exist
    QWidget *zoneDisplay(int zone) const; // nullptr when display `zone` does not exist
    QString zoneDisplayValue(int zone) const;
    QLabel *zoneCaption(int zone) const;
    QAction *locationMenuEntry(int index) const; // nullptr when entry `index` does not exist
    QString statusText() const;
    QString historyStatusText() const; // the count history's line below the window
    QString updateText() const;
    QString nameText() const;
    QString infoText() const;
    bool infoVisible() const;
    QString logoToolTip() const;
    QImage sitemapPicture() const;
    int dragIndex() const { return m_dragIndex; }
    bool grabTaken() const { return m_grabTaken; }
    const QTimer &refreshTimer() const { return *m_TTrefresch; }
    const QTimer &checkTimer() const { return *m_checkTimer; }
    // The zone limits of the current location and the zones' states.
    const limits::Monitor &zoneLimits() const { return m_limits; }
    // None until the first alarm.
    AlarmStrip *alarmStrip() const { return m_alarms; }
    QString limitsStatusText() const; // what the limits file could not give
    // Why the web view is not served: one line below the window; empty for none.
    void setWebStatus(const QString &text);
    // Why the central history is behind, one line beside them; empty when all is well.
    void setCentralStatus(const QString &text);
    QString webStatusText() const;
    // Where desktop notifications go (tests give a private bus).
    void setNotifier(DesktopNotifier *notifier);

    QAction *mnuDayTotals() const { return m_mnuDayTotals; }
    QAction *mnuLastMinute() const { return m_mnuLastMinute; }
    QAction *mnuDragDrop() const { return m_mnuDragDrop; }
    QAction *mnuSaveConfiguration() const { return m_mnuSaveConfiguration; }
    QAction *mnuShowHistory() const { return m_mnuShowHistory; }
    HistoryView *historyWindow() const; // nullptr when not open
    QAction *mnuExportCsv() const { return m_mnuExportCsv; }
    QAction *mnuZoneLimits() const { return m_mnuZoneLimits; }

    // The dialogs need the window's store and messages, so main hands the
    // factory over once both exist; the dialog menu entries follow.
    void setDialogFactory(DialogFactory *dialogs);
    Messages &messages() { return m_messages; }
    ConfigStore &configStore() { return m_store; }
    LoggerLink &loggerLink() { return m_logger; }
    history::Recorder &history() { return m_history; }

    // The program folder holds no location yet (no locations.ini, no location folder):
    // instead of a plan the window offers its first step, "New location...".
    bool showsFirstStep() const { return m_showsFirstStep; }

    // The window's outer size in pixels that the layout asked for.
    QSize requestedOuterSize() const { return m_outerSize; }

Q_SIGNALS:
    // A count query ended and its counts and zone states are shown: whether it reached
    // the logger, and how long it took.
    void queryEnded(bool reached, double seconds);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Ends the program at once, without the close request.
    virtual void endProgram();

private:
    void pointerOverMarker(int Index, bool channelB);
    // A count query, its counts shown and kept in the history.
    void refresh(history::QueryKind kind);
    void buildMenus();
    void buildWidgets();
    // One count query unless one is already running (then nothing: std::nullopt).
    std::optional<bool> runQuery(bool CheckAlive, bool NewInterval);
    QString locationFolder() const;
    bool loadSitemap();
    void applyOuterSize();
    Sensor *createSensorMarker(int index);
    void startMarkerDrag(int index, const QPoint &grab);
    int currentLocationIndex() const;
    void clearZonePanel();
    void buildFirstStep(QWidget *client);
    void showFirstStep(bool shown);
    // The zone limits: read for the current location, checked after each query (or a
    // check that asked nothing), shown on the zone panel.
    void loadLimits();
    void checkLimits(bool asked, bool tick, bool betweenTicks = false);
    void showZoneStates();
    void placeZonePanel();
    AlarmStrip &alarmStripMade();
    void keepIntervalBase();
    void showLimitsStatus(const QString &problem);
    void showStatusBar(); // while any of its lines has something to say
    void startCheckTimer();
    void restoreIntervalBase();

    Model &m_model;
    QString m_programFolder;
    DialogFactory *m_dialogs;
    std::unique_ptr<MessageBoxes> m_ownMessages;
    GuardedMessages m_messages;
    ConfigStore m_store;
    LoggerLink m_logger;
    history::Recorder m_history;
    bool m_countsShown = false; // the last SetCounts ran to its end

    QTimer *m_TTrefresch = nullptr;
    bool m_ending = false;
    bool m_starting = false; // the start-up query runs

    // Menus
    QMenu *m_mnuLocations = nullptr;
    std::array<QAction *, kLocationRows> m_mnulocation1 {};
    QAction *m_mnuNewLocation = nullptr;
    QAction *m_mnuSiteplanJPG = nullptr;
    QAction *m_mnuSaveConfiguration = nullptr;
    QAction *m_mnuImportHW = nullptr;
    QAction *m_mnuRefresh = nullptr;
    QAction *m_mnuClose = nullptr;
    QAction *m_mnuUnitConfiguration = nullptr;
    QAction *m_mnuZoneConfiguration = nullptr;
    QAction *m_mnuDragDrop = nullptr;
    QAction *m_mnuDayTotals = nullptr;
    QAction *m_mnuLastMinute = nullptr;
    QAction *m_mnuShowHistory = nullptr;
    QAction *m_mnuExportCsv = nullptr;
    QAction *m_mnuZoneLimits = nullptr;

    limits::Monitor m_limits;
    limits::HistoryLog m_historyLog; // which changes of state the history keeps
    AlarmStrip *m_alarms = nullptr;
    QLabel *m_lblLimits = nullptr;
    QLabel *m_lblWeb = nullptr;
    QLabel *m_lblCentral = nullptr;
    std::unique_ptr<DesktopNotifier> m_ownNotifier;
    DesktopNotifier *m_notifier = nullptr;
    QTimer *m_checkTimer = nullptr;
    bool m_lastReached = false; // what the last query reached, for checking new limits
    std::array<bool, 2> m_lastBusRead {};
    bool m_checking = false; // a check between ticks waits for the logger
    // The look each zone display was given last; a look that did not change is not
    // applied again, so a check that changes nothing repaints nothing.
    limits::ZoneLooks m_zoneLooks; // what each zone row shows of its state
    QVector<limits::ZoneSeen> m_zonesSeen; // the last check's, its memory kept for the next
    bool m_tickDue = false; // a tick came while a check between ticks waited
    // The counters as the last query other than a check between ticks left them; the
    // next such query starts from them, so the checks leave the interval untouched.
    struct IntervalBase
    {
        std::array<CountRecord, kCountRows> hw1, hw2;
    };
    std::unique_ptr<IntervalBase> m_intervalBase;
    ScreenLayout m_layout;

    // One History window at most, a window of its own beside this one.
    QPointer<HistoryView> m_historyWindow;

    // Elements
    QFrame *m_Frame1 = nullptr;
    SitemapView *m_Sitemap = nullptr;
    QLabel *m_Logo = nullptr;
    QLabel *m_lblNaam = nullptr;
    QLabel *m_lblUpdate = nullptr;
    QLabel *m_lblinfo = nullptr;
    QFrame *m_FraZones = nullptr;
    QPushButton *m_CmdRefresh = nullptr;
    QPushButton *m_CmdClose = nullptr;
    QLabel *m_lblFirmware = nullptr;
    QLineEdit *m_txtFirmware = nullptr;
    QLabel *m_lblStatus = nullptr;
    QLabel *m_lblHistory = nullptr;
    QWidget *m_firstStep = nullptr;
    bool m_showsFirstStep = false;

    std::array<Sensor *, kUnitRows> m_Sensor {}; // element 0 unused
    std::array<QLabel *, kMaxZones + 1> m_lblZoneName {}; // element 0 unused
    std::array<QWidget *, kMaxZones + 1> m_DD {}; // element 0 unused

    // Marker dragging
    std::int16_t m_dragIndex = 0;
    std::int16_t m_grabX = 0;
    std::int16_t m_grabY = 0;
    bool m_grabTaken = false;

    QSize m_outerSize;
};
