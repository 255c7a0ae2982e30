/*
 * Creates the History window without a parent, for the main window.
 */
#include "history_window/history_window_plugin.h"

#include "history_window/history_window.h"

HistoryView *HistoryWindowPlugin::createHistoryView(Messages &messages)
{
    return new HistoryWindow(messages);
}
