// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "LinkBudget.h"

// One press of the window's button on the texts of a table row.

// The fields the press reads, one column each.
inline constexpr std::size_t kLinkFieldCount = kInputFieldCount;
// The header names of their columns, indexed by InputField.
inline constexpr std::array<std::string_view, kLinkFieldCount> kLinkColumns = {
    "frequency_mhz",      // Edit1
    "distance_km",        // Edit2
    "site1_tx_power_dbm", // TxtTX
    "site1_antenna_gain", // TxtGain1
    "site1_connectors",   // TxtConnectors1
    "site2_tx_power_dbm", // TxtTX2
    "site2_antenna_gain", // TxtGain2
    "site2_connectors",   // TxtConnectors2
};
// The texts of a row, indexed by InputField.
using LinkTexts = std::array<std::string_view, kLinkFieldCount>;

// What a fresh window shows after the press: the texts of TxtSignal1 (the
// signal at Site 2) and TxtSignal2 (at Site 1), empty where nothing was
// written; the held path loss as the shortest text that reads back to the
// same double, with the decimal separator in force, empty when the press
// failed before storing it; and the error box's text, empty when none.
struct LinkOutcome {
    std::string signalAtSite2;
    std::string signalAtSite1;
    std::string pathLoss;
    std::string error;
    bool failed = false;
};

// Fills `outcome` (its strings are reused). Out of memory, raises
// std::bad_alloc instead of giving it as the row's error.
void PressLink(const LinkTexts &texts, LinkOutcome &outcome);

// The shortest decimal text of a finite double that reads back to it, with
// the decimal separator in force.
std::string ShortestText(double value);
