#pragma once

namespace quelvar {

// The machine's thermal pressure as the thermal monitor publishes it, mildest first.
enum class ThermalState {
    nominal = 0,
    fair = 1,
    serious = 2,
    critical = 3,
};

} // namespace quelvar
