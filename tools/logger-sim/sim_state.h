#pragma once

#include "sim_protocol.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

// What logger-sim carries from one run to the next with --state, so that a later start
// goes on counting where it stopped: the day its counters count, and for every bus
// address that holds anything its TX, RX and counters. history-demo writes the same file
// at the end of its simulated week, so the live counts go on from the simulated ones.
//
// The file is text, one item a line; blank lines and lines starting with # are skipped:
//
//   day 2026-12-15
//   1:5 812 812 0 0 233 240
//
// "day" once, then per bus address "BUS:ADDRESS TX RX COUNTER1 COUNTER2 COUNTER3
// COUNTER4": bus 1 or 2, the address 0 to 255 as the logger's memory holds them (the
// monitor's bus address 1 is address 0 here, as with --stale), values 0 to 65535.
// Addresses not listed hold zeros.
namespace loggersim {

struct SavedAddress
{
    int bus = 1;
    int address = 0;
    AddressCounters values;

    bool operator==(const SavedAddress &) const = default;
};

struct SavedState
{
    QDate day;
    std::vector<SavedAddress> addresses; // each bus address at most once

    bool operator==(const SavedState &) const = default;
};

// Longer files are refused unread: a whole state is some 16 KiB.
constexpr qint64 kLongestStateFile = 256 * 1024;

// The state in `text`, or nothing with the reason (line number first) in `error`.
std::optional<SavedState> parseState(const QByteArray &text, QString &error);
QByteArray formatState(const SavedState &state);

// Reads `path`. Nothing, with `error` empty, when the file does not exist; nothing with
// the reason when it cannot be read or holds no valid state.
std::optional<SavedState> readStateFile(const QString &path, QString &error);
// Replaces `path` only once the whole state is written. False with the reason.
bool writeStateFile(const QString &path, const SavedState &state, QString &error);

} // namespace loggersim
