#pragma once

#include "config_store/model.h"

#include <QString>
#include <cstdint>

namespace testmodel {

// A configured unit row as the unit dialog or UnitConfig.ini would leave it.
inline UnitRecord unit(std::int16_t id, const char *name, std::uint8_t highway,
    std::uint8_t address, std::uint8_t type, std::uint8_t channelA, std::uint8_t channelB,
    std::int16_t xpos = 100, std::int16_t ypos = 100, std::uint8_t cor2 = 100)
{
    UnitRecord u;
    u.ID = id;
    u.Name = QString::fromLatin1(name);
    u.Highway = highway;
    u.Address = address;
    u.SensorType = type;
    u.ChannelA = channelA;
    u.ChannelB = channelB;
    u.Xpos = xpos;
    u.Ypos = ypos;
    u.Cor1 = 100;
    u.Cor2 = cor2;
    return u;
}

} // namespace testmodel
