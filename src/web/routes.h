#pragma once

#include "web/access.h"
#include "web/http_types.h"
#include "web/snapshot.h"

#include <QByteArray>
#include <memory>

namespace web {

// A snapshot as the server hands it to the routes, with its status document made once.
struct Published
{
    Snapshot snapshot;
    QByteArray statusJson;
    QByteArray text; // the pages' words (see site_text.h); empty: the embedded ones
};

std::shared_ptr<const Published> publish(Snapshot snapshot, QByteArray text = {});

// The reply to `request`: only GET and HEAD (405 naming them otherwise), the token
// checked where `access` asks for one (401 telling nothing of the site), then the
// status document, the metrics, the pages and their scripts, styles and texts from
// the program's own resources, and 404 for every other path. HEAD gets the headers
// of the GET reply without its body.
Reply answer(const Published &published, const Request &request, const Access &access);

} // namespace web
