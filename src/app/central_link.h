#pragma once

#include "central/forwarding.h"

#include <QString>
#include <memory>

class FrmSiteplan;

// The central history of a running monitor: with a [Central] section in the program
// folder's siteplan-history.ini, a forwarder told of every reading the window's history
// stored, its one line in the window's status bar. Without one, nothing.
class CentralLink
{
public:
    CentralLink(FrmSiteplan &window, const QString &programFolder);
    ~CentralLink();

    // Null without a [Central] section.
    central::Forwarding *forwarding() const { return m_forwarding.get(); }

private:
    std::unique_ptr<central::Forwarding> m_forwarding;
};
