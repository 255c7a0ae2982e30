#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <optional>

namespace web {

// The web view's settings, a [Web] section of siteplan-history.ini in the program folder:
//
//   [Web]
//   Port=8080
//   Address=127.0.0.1
//   Token=at-least-16-characters
//
// Without a Port (and without --web-port) the web view is off. Address defaults to
// 127.0.0.1, this machine only; any other address needs the Token.
struct WebSettings
{
    bool enabled = false;
    quint16 port = 0;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    QByteArray token; // never shown or written anywhere
    // Why the web view does not start, one line without the token; empty when it may.
    QString problem;
    // The pages' words with the site's own (see site_text.h), read with the settings
    // when the web view is on, and one line on a file that was not (wholly) taken.
    QByteArray pageText;
    QString pageTextProblem;
};

// The settings in INI text with `portOverride` (--web-port) in place of Port.
WebSettings readWebSettings(const QByteArray &iniText, std::optional<quint16> portOverride);

} // namespace web
