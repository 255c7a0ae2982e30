#pragma once

#include <QByteArray>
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
//
// The program reads these with Qt Core alone, to know whether to load the web view at
// all; the address is checked where it is served (served_address.h), with Qt Network.
struct WebSettings
{
    bool enabled = false; // a port is given: the web view is to be loaded
    quint16 port = 0;
    QString address = QStringLiteral("127.0.0.1"); // as written, not yet checked
    QByteArray token; // never shown or written anywhere
    qsizetype tokenCharacters = 0; // of the token as written, which its rule counts
    // Why the web view does not start, one line without the token; empty when it may.
    QString problem;
};

// The settings in INI text with `portOverride` (--web-port) in place of Port.
WebSettings readWebSettings(const QByteArray &iniText, std::optional<quint16> portOverride);

} // namespace web
