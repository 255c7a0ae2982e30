#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// The one data model of the program: every table and setting of the monitor.
// Created once by main and passed by reference; tests make their own.
// Table counts (UnitCount, ZoneCount, LocationCount) hold the highest index in
// use, not a number of entries; a row whose ID is 0 is free.

struct UnitRecord
{
    std::int16_t ID = 0;
    QString Name;
    std::uint8_t Highway = 0;     // 1 or 2; 0 = not set
    std::uint8_t Address = 0;     // bus address + 1 (1..64); 0 = not set
    std::uint8_t SensorType = 0;  // 0 Bi-directional, 1 Omni-directional, 2 Omni-directional div 2
    std::uint8_t ChannelA = 0;    // logger counter 1..4 shown as channel A; 0 = none
    std::uint8_t ChannelB = 0;
    std::int32_t CountA = 0;      // corrected day totals
    std::int32_t CountB = 0;
    std::int32_t LastA = 0;       // corrected counts of the last interval
    std::int32_t LastB = 0;
    std::int16_t Xpos = 0;        // top edge of the marker in twips (the vertical position)
    std::int16_t Ypos = 0;        // left edge of the marker in twips (the horizontal position)
    std::int32_t TX = 0;
    std::int32_t RX = 0;
    std::uint8_t Cor1 = 0;        // correction percentage for counters 1 and 3
    std::uint8_t Cor2 = 0;        // correction percentage for counters 2 and 4
};

struct CountRecord
{
    std::int32_t TX = 0;
    std::int32_t RX = 0;
    std::int32_t Counter1 = 0, Counter2 = 0, Counter3 = 0, Counter4 = 0;
    std::int32_t Previous1 = 0, Previous2 = 0, Previous3 = 0, Previous4 = 0;
    std::uint8_t Stale = 0;       // 0, or 5 once RX stopped changing
    std::uint8_t RepeatCount = 0; // consecutive queries with unchanged RX, 0..5
};

constexpr int kMaxZoneEntries = 100;

struct ZoneRecord
{
    std::int16_t ID = 0;
    QString Name;
    QString CType;                                   // "0" day totals, other numbers last minute
    std::array<QString, kMaxZoneEntries + 1> PlusChannel;      // element j: "A".."D"
    std::array<std::int16_t, kMaxZoneEntries + 1> PlusUnit{};  // element 0: number of entries
    std::array<QString, kMaxZoneEntries + 1> MinusChannel;
    std::array<std::int16_t, kMaxZoneEntries + 1> MinusUnit{};
};

// One entry of the Highway import table; the fields follow the Highway file's keys.
struct HighwayGroup
{
    QString COL = QStringLiteral("0");
    QString ENTRANCEWIDTH = QStringLiteral("6");
    std::uint8_t COR = 100;
    QString CORRTYPE = QStringLiteral("1");
    QString NAME;
    QString FROM;
    QString TO;
};

struct HighwayRecord
{
    bool ACTIVE = false;
    std::int16_t HWTYPE = 0;
    QString HWADDRESS;
    std::array<HighwayGroup, 5> Group; // groups 1..4; element 0 unused
};

constexpr int kUnitRows = 129;      // 0..128, usable 1..128
constexpr int kCountRows = 65;      // 0..64, indexed by Address
constexpr int kZoneRows = 32;       // 0..31
constexpr int kMaxZones = 25;       // what the zone file and the panel hold
constexpr int kLocationRows = 101;  // 0..100

struct Model
{
    // Settings of the current location
    QString LocationName;
    QString IPaddress;
    QString PortNumber;
    QString CurrentLocation;
    bool NewLocationMode = false;
    QByteArray ReceiveBuffer;
    bool DialogOpen = false;
    std::uint8_t MaxAddressHW1 = 0;
    std::uint8_t MaxAddressHW2 = 0;

    std::array<UnitRecord, kUnitRows> Units{};
    std::int16_t UnitCount = 0;

    std::array<CountRecord, kCountRows> CountsHW1{};
    std::array<CountRecord, kCountRows> CountsHW2{};

    std::array<ZoneRecord, kZoneRows> Zones{};
    std::int16_t ZoneCount = 0;

    std::array<QString, kLocationRows> Locations{};
    std::int16_t LocationCount = 0;

    std::array<HighwayRecord, kCountRows> HighwayUnits{};
};

// Every unit row to its default state (Xpos/Ypos 100, Cor1/Cor2 100), UnitCount 1.
void ResetUnits(Model &model);
