// The readable boot report kivsim prints.
#pragma once

#include <string>

#include "firmware/boot.h"

namespace kivsim {

std::string TextReport(const std::string& board_name, sim::SimPlatform& sim,
                       const sim::BootResult& result);

}  // namespace kivsim
