// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// One press of the window's button on the texts of a table row.

// The fields the press reads, in the order of kLinkColumns.
inline constexpr std::size_t kLinkFieldCount = 8;
// The header names of their columns.
inline constexpr std::array<std::string_view, kLinkFieldCount> kLinkColumns = {
    "frequency_mhz",      "distance_km",        "site1_tx_power_dbm", "site1_antenna_gain",
    "site1_connectors",   "site2_tx_power_dbm", "site2_antenna_gain", "site2_connectors",
};
// The window's controls they stand for.
inline constexpr std::array<std::string_view, kLinkFieldCount> kLinkControls = {
    "Edit1", "Edit2", "TxtTX", "TxtGain1", "TxtConnectors1", "TxtTX2", "TxtGain2", "TxtConnectors2",
};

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

// Fills `outcome` (its strings are reused).
void PressLink(const LinkTexts &texts, LinkOutcome &outcome);

// The shortest decimal text of a finite double that reads back to it, with
// the decimal separator in force.
std::string ShortestText(double value);
