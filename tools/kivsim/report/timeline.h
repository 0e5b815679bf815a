// The boot on simulated time as Chrome trace-event JSON (Perfetto,
// chrome://tracing): phases with their tasks nested inside, post codes as
// instant events, timer stalls, flash operations, and, when asked, every
// register write as an instant event.
#pragma once

#include <nlohmann/json.hpp>

#include "analysis.h"
#include "recorder.h"

namespace kivsim {

struct TimelineOptions {
    bool writes = false;  // register writes as instant events (needs the write sequence)
};

nlohmann::json Timeline(const Analysis& analysis, const Recorder& recorder,
                        const sim::SimPlatform& platform, const TimelineOptions& options = {});

}  // namespace kivsim
