// The log line of a refused update: the folder it was for, when there was
// one yet, and the reason the page is told; never what the installer holds.
#pragma once

#include <filesystem>
#include <string>

#include "runtime/result.h"

namespace dorvi::update {

// Logs the refusal and returns the error the page gets.
runtime::Error refused_update(std::string reason, const std::filesystem::path& folder = {});

}  // namespace dorvi::update
