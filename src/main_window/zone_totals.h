#pragma once

#include "config_store/model.h"

#include <cstdint>

// The lowest row 0..128 of the unit table whose ID equals `ID` (free rows and
// rows above UnitCount included), or -1.
std::int16_t GetRow(const Model &model, const std::int16_t &ID);

// The total of zone `zone`: its plus entries, then its minus entries, over the
// units' day totals (CType 0) or last-interval counts (any other number).
// "A"/"C" take a unit's channel A, "B"/"D" its channel B. An Omni-directional
// unit adds channel A whatever the letter; an Omni-directional div 2 unit adds
// half of channel A, the running total rounded (halves to even) after each such
// entry. Minus entries always go by their letter and are taken in full. Entries
// whose unit is gone are skipped.
//
// Throws Failure: "Overflow" when the total leaves 32 bits, "Type mismatch" for
// a CType that is no number, "Subscript out of range" for a zone beyond 31 or an
// entry number beyond 100.
std::int32_t ZoneTotal(const Model &model, int zone);
