#pragma once

#include "history_window/history_view.h"

#include <QObject>

// Makes the History window for the main window: the module's plugin object, or the
// static plugin `Q_IMPORT_PLUGIN(HistoryWindowPlugin)` brings into a build that links
// siteplan_history_window.
class HistoryWindowPlugin : public QObject, public HistoryViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HistoryViewFactory_iid)
    Q_INTERFACES(HistoryViewFactory)
public:
    HistoryView *createHistoryView(Messages &messages) override;
};
