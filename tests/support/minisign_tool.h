#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tindrel::testing {

// Debian's minisign, run at test time, so signatures come from the real signer and not from our own code.
// Every call fails the current test when the tool is missing or fails.
class MinisignTool final {
public:
    // Makes a key pair without a password in `folder`.
    explicit MinisignTool(std::filesystem::path folder);

    bool ok() const { return m_ok; }
    // The public-key file's text ("untrusted comment: ..." and the key line).
    std::string public_key_file() const;
    // The public-key file in the form the updater is configured with: Base64 of the whole file.
    std::string public_key_base64() const;

    enum class Algorithm { Prehashed, Legacy };
    // Signs `file` and answers the signature file's text.
    std::optional<std::string> sign(std::filesystem::path const& file, Algorithm algorithm = Algorithm::Prehashed,
        std::string const& trusted_comment = "timestamp:1765958400\tfile:tindrel");

private:
    std::filesystem::path m_folder;
    bool m_ok { false };
};

std::string read_file_text(std::filesystem::path const& path);
std::string base64(std::string const& bytes);

} // namespace tindrel::testing
