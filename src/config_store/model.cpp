/*
 * Resets unit rows whole, so old names, IDs and counts go too.
 */
#include "config_store/model.h"

void ResetUnits(Model &model)
{
    for (UnitRecord &unit : model.Units) {
        unit = UnitRecord{};
        unit.Xpos = 100;
        unit.Ypos = 100;
        unit.Cor1 = 100;
        unit.Cor2 = 100;
    }
    model.UnitCount = 1;
}
