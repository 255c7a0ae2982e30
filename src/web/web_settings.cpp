/*
 * Decides from the INI text and the override whether the web view is on, and where. With an
 * override the file's Port is not looked at, even a wrong one. Both early returns leave enabled
 * false, but only a bad Port sets a problem.
 */
#include "web/web_settings.h"

#include "history/settings.h"

namespace web {

WebSettings readWebSettings(const QByteArray &iniText, std::optional<quint16> portOverride)
{
    WebSettings settings;
    const std::optional<QString> port = history::iniValue(iniText, u"Web", u"Port");
    const std::optional<QString> address = history::iniValue(iniText, u"Web", u"Address");
    const std::optional<QString> token = history::iniValue(iniText, u"Web", u"Token");
    if (portOverride) {
        settings.port = *portOverride;
    } else if (port && !port->isEmpty()) {
        bool number = false;
        const uint value = port->toUInt(&number);
        // Checked before the value is narrowed: 70000 as a quint16 would become 4464.
        if (!number || value < 1 || value > 65535) {
            settings.problem = QStringLiteral(
                "Web view not started: Port in [Web] of %1 must be a port from 1 to 65535.")
                                   .arg(history::kSettingsFile);
            return settings;
        }
        settings.port = quint16(value);
    } else {
        return settings; // off
    }
    settings.enabled = true;
    if (address && !address->isEmpty())
        settings.address = *address;
    settings.token = token ? token->toUtf8() : QByteArray();
    // Counted in the QString, not in UTF-8 bytes: "é" is 1 here but 2 bytes in settings.token.
    settings.tokenCharacters = token ? token->size() : 0;
    return settings;
}

} // namespace web
