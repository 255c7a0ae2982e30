#pragma once

#include "web/web_settings.h"

#include <QHostAddress>
#include <QString>

namespace web {

// The address the web view of `settings` (enabled) listens on, or why it may not:
// an Address that is no IP address, or one other than this machine's loopback
// without a Token of Access::kMinTokenLength characters. One line without the token.
struct ServedAddress
{
    QHostAddress address;
    QString problem; // empty when it may be served
};

ServedAddress servedAddress(const WebSettings &settings);

} // namespace web
