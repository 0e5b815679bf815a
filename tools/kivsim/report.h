// kivsim's reports: readable text, JSON, the difference of two boots and
// the timeline in Chrome trace-event form.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"

namespace kivsim {

using Peeks = std::vector<std::pair<std::string, uint64_t>>;

std::string TextReport(const Analysis& a, const Peeks& peeks);
nlohmann::ordered_json JsonReport(const Analysis& a, const Peeks& peeks,
                                  const sim::SimPlatform* trace_of);
std::string DiffReport(const Analysis& a, const Analysis& b);
nlohmann::json Timeline(const sim::SimPlatform& platform);

}  // namespace kivsim
