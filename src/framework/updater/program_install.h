#pragma once

#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace tindrel::framework {

// Replaces the program file at `target` with `contents`: the new file is written beside it, given the old
// file's mode, flushed to disk and renamed over it, so the target is either wholly old or wholly new.
// On any failure the target is left untouched and the partial file is removed.
Result<void> install_program_file(std::filesystem::path const& target, std::span<uint8_t const> contents);

} // namespace tindrel::framework
