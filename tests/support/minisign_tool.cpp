/*
 * Runs minisign through the shell to make a key pair and sign files, and reads back what it
 * writes. The constructor puts both key files in its folder; signing and the public-key getters
 * read them from there, so nothing works without that first step. A command that fails is reported
 * as a failure of the running test, and nothing here throws for it.
 */
#include "support/minisign_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tindrel::testing {

namespace {

// The quotes keep spaces and dollar signs from the shell, so the path must not hold a single quote
// itself.
std::string quoted(std::filesystem::path const& path) { return "'" + path.string() + "'"; }

bool run(std::string const& command)
{
    // With input from /dev/null a password prompt meets end of file instead of hanging the test
    // run.
    int const status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
    return status == 0;
}

} // namespace

std::string read_file_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string base64(std::string const& bytes)
{
    constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Adding to i, not subtracting from size(), keeps inputs shorter than two bytes from wrapping
    // around.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t const n
            = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += { ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], ALPHABET[n & 63] };
    }
    // One byte left over, as in M (0x4D): n is 0x4D0000, its top two sextets are 19 and 16, and
    // the output is TQ==.
    if (size_t const rest = bytes.size() - i; rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2)
            n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += ALPHABET[n >> 18];
        out += ALPHABET[(n >> 12) & 63];
        out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

MinisignTool::MinisignTool(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
    std::filesystem::create_directories(m_folder);
    m_ok = run("minisign -G -W -p " + quoted(m_folder / "key.pub") + " -s " + quoted(m_folder / "key.sec"));
    if (!m_ok)
        ADD_FAILURE() << "minisign could not make a key pair (scripts/bootstrap installs Debian's minisign)";
}

std::string MinisignTool::public_key_file() const { return read_file_text(m_folder / "key.pub"); }

std::string MinisignTool::public_key_base64() const { return base64(public_key_file()); }

std::optional<std::string> MinisignTool::sign(
    std::filesystem::path const& file, Algorithm algorithm, std::string const& trusted_comment)
{
    std::filesystem::path const signature = m_folder / (file.filename().string() + ".minisig");
    std::string command = "minisign -S -s " + quoted(m_folder / "key.sec") + " -m " + quoted(file) + " -x "
        + quoted(signature) + " -t '" + trusted_comment + "'";
    if (algorithm == Algorithm::Legacy)
        command += " -l";
    if (!run(command)) {
        ADD_FAILURE() << "minisign could not sign " << file;
        return std::nullopt;
    }
    return read_file_text(signature);
}

} // namespace tindrel::testing
