/*
 * Ties a window to a central forwarder when the settings are configured: status text flows to the
 * window, stored readings to the forwarder.
 */
#include "app/central_link.h"

#include "main_window/frm_siteplan.h"

CentralLink::CentralLink(FrmSiteplan &window, const QString &programFolder)
{
    const central::Settings settings = central::readSettings(programFolder);
    if (!settings.configured)
        return;
    m_forwarding = std::make_unique<central::Forwarding>(settings);
    // Set by hand once, since the signal connected next reports only later changes.
    window.setCentralStatus(m_forwarding->statusText());
    QObject::connect(m_forwarding.get(), &central::Forwarding::statusChanged, &window,
        [&window](const QString &text) { window.setCentralStatus(text); });
    central::Forwarding *forwarding = m_forwarding.get();
    // The forwarder is the context object, so its destruction ends this connection.
    QObject::connect(&window.history(), &history::Recorder::readingWritten, forwarding,
        [forwarding](const QString &folder) { forwarding->readingStored(folder); });
}

CentralLink::~CentralLink() = default;
