// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Extended.h"
#include "ExtendedModel.h"

// The engine's extended values and the model's, field for field.
inline model::Extended ToModel(ext::Extended x) { return {x.signExponent, x.significand}; }
inline ext::Extended ToEngine(model::Extended x) { return ext::FromBits(x.signExponent, x.significand); }
