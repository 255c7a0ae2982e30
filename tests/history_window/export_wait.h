#pragma once

#include "history_window/export_dialog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// "Export..." on `dialog`, then the event loop runs until its export, which runs on a
// thread of its own, has ended.
inline void exportAndWait(ExportDialog &dialog)
{
    QSignalSpy ended(&dialog, &ExportDialog::exportEnded);
    dialog.CmdExport_Click();
    if (dialog.exporting())
        EXPECT_TRUE(ended.wait(60000)) << "the export did not end";
}
