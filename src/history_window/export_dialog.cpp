/*
 * Collects the choices for a CSV export and writes the file on a worker thread while the dialog
 * stays responsive. openExportDialog has loadRecordedDays set the date fields and shows the dialog
 * only if that succeeds. CmdExport_Click checks the request, asks for a path and hands both to
 * startExport, which keeps the export in m_running until finishExport or abandonExport takes it
 * out. Worker and dialog share an ExportJob: the dialog sets its cancel flag, the worker posts
 * progress as queued calls, and the result is read only after the thread has been waited for.
 */
#include "history_window/export_dialog.h"

#include "dialogs/dialog_support.h"
#include "history/store.h"
#include "history_window/day_field.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>

namespace {

// The days offered at first: the last week of the history.
constexpr int kDaysShownFirst = 7;

QString askForFile(QWidget *parent, const QString &suggestedPath)
{
    QFileDialog chooser(parent, QStringLiteral("Export CSV"), suggestedPath,
        QStringLiteral("CSV files (*.csv)"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    // Added to a name typed without a suffix: "june" becomes "june.csv".
    chooser.setDefaultSuffix(QStringLiteral("csv"));
    chooser.selectFile(suggestedPath);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return QString();
    return chooser.selectedFiles().constFirst();
}

QString reportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform may name no documents folder, or one that does not exist; the home folder
    // stands in for both.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

// What the export's thread and the dialog share.
struct ExportJob
{
    // Atomic because the dialog's thread sets it while the worker reads it at each progress call.
    std::atomic_bool cancel { false };
    history::ExportResult result; // written by the thread, read once it has ended
};

// One export from start to end. Both ways out move it from m_running into a local variable and
// wait for the thread before it is destroyed.
struct ExportDialog::RunningExport
{
    std::shared_ptr<ExportJob> job;
    std::unique_ptr<QThread> thread;
    QProgressDialog *progress = nullptr; // a child of the dialog
    QString path;
};

ExportDialog::ExportDialog(
    QString locationName, QString locationFolder, Messages &messages, QWidget *parent)
    : QDialog(parent)
    , chooseFile(askForFile)
    , m_locationName(std::move(locationName))
    , m_locationFolder(std::move(locationFolder))
    , m_messages(messages)
{
    setWindowTitle(QStringLiteral("Export CSV"));

    auto *locationCaption = new QLabel(QStringLiteral("Location:"), this);
    lblLocation = new QLabel(m_locationName, this);
    lblLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);

    lblFrom = new QLabel(QStringLiteral("From:"), this);
    dtpFrom = new DayField(QStringLiteral("yyyy-MM-dd"), this);
    lblTo = new QLabel(QStringLiteral("To:"), this);
    dtpTo = new DayField(QStringLiteral("yyyy-MM-dd"), this);
    lblInterval = new QLabel(QStringLiteral("Interval:"), this);
    CboInterval = new QComboBox(this);
    // Each item carries its enum value as data, which request() casts back, so captions and order
    // can change without touching the request. The index set below does depend on the order: 1 is
    // "1 hour".
    CboInterval->addItem(QStringLiteral("15 minutes"), int(history::Interval::QuarterHour));
    CboInterval->addItem(QStringLiteral("1 hour"), int(history::Interval::Hour));
    CboInterval->addItem(QStringLiteral("1 day"), int(history::Interval::Day));
    CboInterval->setCurrentIndex(1);
    // Captions are buddies, without mnemonics: assistive tools name each field by
    // its caption as it reads.
    lblFrom->setBuddy(dtpFrom);
    lblTo->setBuddy(dtpTo);
    lblInterval->setBuddy(CboInterval);

    FraColumns = new QGroupBox(QStringLiteral("Columns"), this);
    OpZones = new QRadioButton(QStringLiteral("A column per zone"), FraColumns);
    OpUnits = new QRadioButton(QStringLiteral("A column per unit channel (A and B)"), FraColumns);
    OpZones->setChecked(true);
    auto *columns = new QVBoxLayout(FraColumns);
    columns->addWidget(OpZones);
    columns->addWidget(OpUnits);

    FraValues = new QGroupBox(QStringLiteral("Values"), this);
    // The group box is the parent of its own two buttons, so choosing one here leaves the choice
    // under "Columns" alone.
    OpIncrease = new QRadioButton(QStringLiteral("The increase in each interval"), FraValues);
    OpTotals = new QRadioButton(
        QStringLiteral("The last total of each interval, as the displays showed it"), FraValues);
    OpIncrease->setChecked(true);
    auto *values = new QVBoxLayout(FraValues);
    values->addWidget(OpIncrease);
    values->addWidget(OpTotals);

    CmdExport = new QPushButton(QStringLiteral("Export..."), this);
    CmdExport->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // An auto-default button becomes the dialog's default when it gets the focus. With that off,
    // Export stays the default.
    CmdCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(locationCaption, 0, 0);
    grid->addWidget(lblLocation, 0, 1);
    grid->addWidget(lblFrom, 1, 0);
    grid->addWidget(dtpFrom, 1, 1);
    grid->addWidget(lblTo, 2, 0);
    grid->addWidget(dtpTo, 2, 1);
    grid->addWidget(lblInterval, 3, 0);
    grid->addWidget(CboInterval, 3, 1);
    grid->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdExport);
    buttons->addWidget(CmdCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(FraColumns);
    layout->addWidget(FraValues);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setTabChain({ dtpFrom, dtpTo, CboInterval, OpZones, OpUnits, OpIncrease, OpTotals, CmdExport,
        CmdCancel });

    connect(CmdExport, &QPushButton::clicked, this, [this] { CmdExport_Click(); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] { CmdCancel_Click(); });
}

bool ExportDialog::loadRecordedDays()
{
    history::Store store;
    if (!store.open(history::sqliteTarget(m_locationFolder), history::Store::Access::ReadOnly)) {
        m_messages.error(store.problem() == history::Problem::Missing
                ? QStringLiteral("No history has been recorded for location \"%1\" yet.")
                      .arg(m_locationName)
                : QStringLiteral("The history of location \"%1\" cannot be read: %2.")
                      .arg(m_locationName, history::readProblemText(store)));
        return false;
    }
    history::Query query(store);
    const std::optional<std::pair<QDate, QDate>> days = query.recordedDays();
    if (!days) {
        // No days and no error text means the history is empty; an error text means that reading
        // it failed.
        m_messages.error(query.errorText().isEmpty()
                ? QStringLiteral("No history has been recorded for location \"%1\" yet.")
                      .arg(m_locationName)
                : QStringLiteral("The history of location \"%1\" cannot be read: %2.")
                      .arg(m_locationName, query.errorText()));
        return false;
    }
    const auto [first, last] = *days;
    for (QDateEdit *field : { dtpFrom, dtpTo })
        field->setDateRange(first, last);
    dtpTo->setDate(last);
    // The last day counts as one of the seven: a history ending on 20 May starts the field at 20 +
    // 1 - 7 = 14 May. If the history begins later than that, say on 18 May, its first day is
    // taken.
    dtpFrom->setDate(std::max(first, last.addDays(1 - kDaysShownFirst)));
    return true;
}

// Takes the controls as they stand; CmdExport_Click has history::checkExportRequest judge the
// outcome before it is used.
history::ExportRequest ExportDialog::request() const
{
    history::ExportRequest request;
    request.from = dtpFrom->date();
    request.to = dtpTo->date();
    request.interval = history::Interval(CboInterval->currentData().toInt());
    request.columns = OpUnits->isChecked() ? history::Columns::UnitChannels : history::Columns::Zones;
    request.measure = OpTotals->isChecked() ? history::Measure::Totals : history::Measure::Increase;
    return request;
}

QString ExportDialog::suggestedFileName() const
{
    // One arg call with all three strings fills the places in a single pass, so a "%2" within the
    // location name is not taken for a place to fill.
    return QStringLiteral("%1 %2 to %3.csv")
        .arg(m_locationName, dtpFrom->date().toString(Qt::ISODate),
            dtpTo->date().toString(Qt::ISODate));
}

void ExportDialog::CmdExport_Click()
{
    // Read once, before the file dialog opens, so the request that was checked is the one
    // exported.
    const history::ExportRequest wanted = request();
    const QString refusal = history::checkExportRequest(wanted);
    if (!refusal.isEmpty()) {
        m_messages.error(refusal);
        return;
    }
    const QString path = chooseFile(this, QDir(reportFolder()).filePath(suggestedFileName()));
    if (path.isEmpty())
        return;
    startExport(wanted, path);
}

void ExportDialog::startExport(const history::ExportRequest &request, const QString &path)
{
    auto running = std::make_unique<RunningExport>();
    running->job = std::make_shared<ExportJob>();
    running->path = path;

    auto *progress = new QProgressDialog(this);
    progress->setWindowTitle(QStringLiteral("Export CSV"));
    progress->setLabelText(QStringLiteral("Writing %1 (%2 to %3)...")
                               .arg(QFileInfo(path).fileName(), request.from.toString(Qt::ISODate),
                                   request.to.toString(Qt::ISODate)));
    progress->setCancelButtonText(QStringLiteral("Cancel"));
    // One step for each day, both ends included: 14 to 20 May is 6 days apart and gives 7 steps.
    progress->setRange(0, int(request.from.daysTo(request.to) + 1));
    progress->setValue(0);
    // Reaching the last step must neither reset nor hide the progress dialog, since the thread may
    // still be at work; finishExport deletes it.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    // Not modal: a modal one lets every progress step run the event loop from within.
    // The choices are disabled instead, and the dialog's Cancel ends the export too.
    progress->setWindowModality(Qt::NonModal);
    // An export quicker than this shows no progress at all.
    progress->setMinimumDuration(400);
    if (auto *bar = progress->findChild<QProgressBar *>())
        bar->setAccessibleName(QStringLiteral("Export progress"));
    running->progress = progress;

    const std::shared_ptr<ExportJob> job = running->job;
    // Its Cancel button, its close box and Escape.
    const auto cancel = [job] { job->cancel = true; };
    connect(progress, &QProgressDialog::canceled, this, cancel);
    connect(progress, &QDialog::rejected, this, cancel);
    const QString folder = m_locationFolder;
    const QString name = m_locationName;
    // The lambda holds copies of the folder, name, request and path and a share of the job, so the
    // worker reads no member of the dialog while the GUI thread uses it.
    running->thread.reset(QThread::create([job, progress, folder, name, request, path] {
        // Widgets may be touched only from the GUI thread, so each step is queued to the progress
        // dialog; steps still queued when it is deleted are dropped. The callback returns false
        // once cancel is set, so a cancel reaches the exporter at its next progress call.
        job->result = history::exportCsvFile(
            folder, name, request, path, [job, progress](qint64 done, qint64) {
                // The dialog lives until this thread has ended (finishExport, abandonExport).
                QMetaObject::invokeMethod(
                    progress, [progress, done] { progress->setValue(int(done)); },
                    Qt::QueuedConnection);
                return !job->cancel;
            });
    }));
    // The signal comes from the worker and the dialog lives in the GUI thread, so finishExport is
    // queued and runs from the event loop, after startExport has returned.
    connect(running->thread.get(), &QThread::finished, this, &ExportDialog::finishExport);
    m_running = std::move(running);
    setChoicesEnabled(false);
    m_running->thread->start();
}

void ExportDialog::finishExport()
{
    // A finished signal already queued when abandonExport empties m_running still arrives here.
    if (!m_running)
        return; // abandoned
    // Emptied first, so that exporting() is false from here on and the accept() below, which goes
    // through done() and abandonExport, finds nothing left to stop.
    const std::unique_ptr<RunningExport> running = std::move(m_running);
    // The finished signal is sent shortly before the thread has really ended. Waiting makes the
    // result complete to read and the progress dialog free to delete, as the worker no longer
    // posts to it.
    running->thread->wait();
    delete running->progress;
    setChoicesEnabled(true);
    m_lastResult = running->job->result;
    const history::ExportResult &result = m_lastResult;
    if (result.status == history::ExportResult::Status::Cancelled) {
        // The operator asked for it: nothing to say, and nothing was written.
    } else if (!result.ok()) {
        m_messages.error(result.message);
    } else {
        m_writtenFile = running->path;
        m_messages.info(QStringLiteral("%1 rows were written to %2.")
                            .arg(result.rows)
                            .arg(QDir::toNativeSeparators(running->path)));
    }
    if (result.ok())
        accept();
    Q_EMIT exportEnded();
}

// The wait blocks the caller, so the cancel flag is set before it; otherwise it would last as long
// as the rest of the export. m_lastResult keeps its earlier value and exportEnded is not emitted.
void ExportDialog::abandonExport()
{
    if (!m_running)
        return;
    const std::unique_ptr<RunningExport> running = std::move(m_running);
    running->job->cancel = true;
    running->thread->wait();
    delete running->progress;
    setChoicesEnabled(true);
}

ExportDialog::~ExportDialog()
{
    // Has to happen here, while the child widgets still exist: the base destructor deletes the
    // progress dialog, to which a running worker would still post.
    abandonExport();
}

// accept() and reject() both end here, so a running export is stopped however the dialog is
// closed.
void ExportDialog::done(int result)
{
    abandonExport();
    QDialog::done(result);
}

// The pointer stays owned by the dialog and is good only until the export ends, when the progress
// dialog is deleted.
QProgressDialog *ExportDialog::progressDialog() const
{
    return m_running ? m_running->progress : nullptr;
}

void ExportDialog::setChoicesEnabled(bool enabled)
{
    // CmdCancel is left out, so that the operator can still end the export while the choices are
    // disabled.
    for (QWidget *choice : std::initializer_list<QWidget *> {
             dtpFrom, dtpTo, CboInterval, FraColumns, FraValues, CmdExport })
        choice->setEnabled(enabled);
}

void ExportDialog::CmdCancel_Click()
{
    // Leads to done(), which stops a running export before the dialog closes.
    reject();
}

void openExportDialog(QWidget *parent, const QString &locationName, const QString &locationFolder,
    Messages &messages, const std::function<void(ExportDialog &)> &prepare)
{
    if (locationFolder.isEmpty()) {
        messages.error(
            QStringLiteral("The location \"%1\" has no folder to keep a history in.").arg(locationName));
        return;
    }
    ExportDialog dialog(locationName, locationFolder, messages, parent);
    if (!dialog.loadRecordedDays())
        return;
    // Runs after loadRecordedDays, which would otherwise overwrite the dates it sets.
    if (prepare)
        prepare(dialog);
    dialog.exec();
}
