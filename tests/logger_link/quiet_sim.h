#pragma once

#include "config_store/model.h"
#include "logger_sim.h"

#include <QString>
#include <gtest/gtest.h>

// `sim` counting nothing on its own, listening on a free loopback port, and `model` set
// to ask it.
inline ::testing::AssertionResult listenQuietlyFor(loggersim::LoggerSim &sim, Model &model)
{
    sim.config().ratePerMinute = 0;
    if (!sim.listen(0))
        return ::testing::AssertionFailure() << "the simulator could not listen";
    model.IPaddress = QStringLiteral("127.0.0.1");
    model.PortNumber = QString::number(sim.port());
    return ::testing::AssertionSuccess();
}
