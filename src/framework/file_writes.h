#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace tindrel::framework {

// Writes every byte, going on after a signal interrupts the write; false with errno set when the file takes no
// more (a short write of 0 bytes counts as a failure, so a full disk never spins).
bool write_all(int fd, std::span<uint8_t const> bytes);
bool write_all(int fd, std::string_view text);

// The temporary file a process writes before renaming it over `target`: `<target>.<pid>.tmp`, so two processes
// never write the same temporary and a leftover names its writer.
std::filesystem::path temporary_beside(std::filesystem::path const& target);

// Removes the temporaries of `target` (named as above) whose writer has ended: a write that was killed before
// its rename leaves one behind. A writer that still runs may be in the middle of its write, so its file stays;
// so does anything that is not a regular file. A file that cannot be removed stays too: it costs only space.
void remove_stale_temporaries(std::filesystem::path const& target);

} // namespace tindrel::framework
