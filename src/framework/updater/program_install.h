#pragma once

#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tindrel::framework {

// A new program file written beside the one it replaces, as `.<name>.update-XXXXXX` in the same folder, so that
// it can be renamed over it. The file is locked while its writer has it open, which tells a later start whether
// a file it finds belongs to a running writer. Destroying it before `install` removes the file.
class ProgramUpdateFile final {
public:
    static Result<std::unique_ptr<ProgramUpdateFile>> create(std::filesystem::path const& target);
    ~ProgramUpdateFile();
    ProgramUpdateFile(ProgramUpdateFile const&) = delete;
    ProgramUpdateFile& operator=(ProgramUpdateFile const&) = delete;

    Result<void> append(std::span<uint8_t const> bytes);
    uint64_t size() const { return m_size; }
    std::filesystem::path const& path() const { return m_path; }

    // Calls `use` with the whole file mapped read-only (the page cache holds it, not this process's heap).
    Result<void> with_contents(std::function<Result<void>(std::span<uint8_t const>)> const& use) const;

    // Gives the file the target's mode, flushes it to disk and renames it over the target, so the target is
    // either wholly old or wholly new. On a failure the target is left untouched.
    Result<void> install();

private:
    ProgramUpdateFile(int fd, std::filesystem::path target, std::filesystem::path path);
    Result<void> failed(std::string_view what) const;

    int m_fd;
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    uint64_t m_size { 0 };
    bool m_installed { false };
};

// Replaces the program file at `target` with `contents` through a ProgramUpdateFile.
Result<void> install_program_file(std::filesystem::path const& target, std::span<uint8_t const> contents);

// Removes the update files beside `target` whose writer is gone (a program killed while it downloaded or
// installed an update); those of a running writer stay. Answers how many were removed.
size_t remove_abandoned_update_files(std::filesystem::path const& target);

} // namespace tindrel::framework
