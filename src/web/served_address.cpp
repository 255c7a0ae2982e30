/*
 * Parses the configured address, then requires a long enough token unless the address is loopback.
 * A caller must look at `problem` before listening, since `address` stays set when only the token
 * is too short.
 */
#include "web/served_address.h"

#include "history/settings.h"
#include "web/access.h"

namespace web {

ServedAddress servedAddress(const WebSettings &settings)
{
    ServedAddress served;
    if (!served.address.setAddress(settings.address)) {
        served.problem = QStringLiteral(
            "Web view not started: Address in [Web] of %1 is no IP address of this machine.")
                             .arg(history::kSettingsFile);
        return served;
    }
    // A token of 15 characters is refused here and one of 16 passes.
    if (!served.address.isLoopback() && settings.tokenCharacters < Access::kMinTokenLength) {
        served.problem = QStringLiteral("Web view not started: serving %1 needs a Token of at "
                                        "least %2 characters in [Web] of %3.")
                             .arg(served.address.toString())
                             .arg(Access::kMinTokenLength)
                             .arg(history::kSettingsFile);
    }
    return served;
}

} // namespace web
