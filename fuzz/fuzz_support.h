#pragma once

#include "config_store/store_view.h"
#include "platform/messages.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared pieces of the libFuzzer targets: silent stand-ins for the window and
// the operator, and a check that turns a broken promise into a crash that
// libFuzzer records with its input.

class QuietMessages : public Messages
{
public:
    void info(const QString &) override { ++count; }
    void error(const QString &) override { ++count; }
    bool ask(const QString &) override
    {
        ++count;
        return true;
    }
    int count = 0;
};

class QuietStoreView : public StoreView
{
public:
    void setLocationMenuEntry(int, const QString &, bool) override { }
    void removeSensorMarker(int) override { }
    void clearFirmware() override { }
    void setSaveConfigurationEnabled(bool) override { }
};

#define FUZZ_EXPECT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline QByteArray fuzzBytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}
