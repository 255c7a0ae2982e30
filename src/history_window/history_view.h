#pragma once

#include "platform/messages.h"

#include <QWidget>
#include <QtPlugin>

// What the main window knows of the History window. The window itself, with Qt Charts
// (and through it Qt OpenGL) behind it, lives in a module that is loaded on its first
// opening, so that a monitor that never shows the history does not carry those
// libraries; what crosses the module's edge is QStrings and the main window's
// Messages (an interface of virtual functions only).
class HistoryView : public QWidget
{
public:
    using QWidget::QWidget;

    // Shows the history kept in `locationFolder` (empty: no location is open) of the
    // location called `locationName`.
    virtual void showLocation(const QString &locationFolder, const QString &locationName) = 0;

    // A reading was written to the history in `locationFolder`.
    virtual void readingWritten(const QString &locationFolder) = 0;
};

// The module's entry point, as a Qt plugin interface. A build that links the window in
// (the tests, the picture tool) offers the same factory as a static plugin.
class HistoryViewFactory
{
public:
    virtual ~HistoryViewFactory() = default;
    // The window tells the operator through `messages` (the export's failures); it
    // must outlive the window.
    virtual HistoryView *createHistoryView(Messages &messages) = 0;
};

#define HistoryViewFactory_iid "siteplan.HistoryViewFactory/1"
Q_DECLARE_INTERFACE(HistoryViewFactory, HistoryViewFactory_iid)
