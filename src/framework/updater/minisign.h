#pragma once

#include "framework/result.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tindrel::framework {

// A minisign public key: its 8-byte key id and the Ed25519 key.
struct MinisignPublicKey {
    std::array<uint8_t, 8> key_id {};
    std::array<uint8_t, 32> key {};

    // The text of a public-key file ("untrusted comment: ..." line, then the Base64 key line), or the key line alone.
    static Result<MinisignPublicKey> parse(std::string_view text);
    // The form the updater is configured with: the whole public-key file, Base64-encoded once more.
    static Result<MinisignPublicKey> from_base64_file(std::string_view base64);

    bool operator==(MinisignPublicKey const&) const = default;
};

inline constexpr size_t MINISIGN_PREHASH_BYTES = 64;
using MinisignPrehash = std::array<uint8_t, MINISIGN_PREHASH_BYTES>;

// A minisign signature file, read but not yet checked.
struct MinisignSignature {
    enum class Algorithm : uint8_t {
        Prehashed, // "ED": Ed25519 over the BLAKE2b-512 hash of the file
        Legacy, // "Ed": Ed25519 over the file itself
    };
    Algorithm algorithm { Algorithm::Prehashed };
    std::array<uint8_t, 8> key_id {};
    std::array<uint8_t, 64> signature {};
    std::string trusted_comment;
    std::array<uint8_t, 64> global_signature {};

    static Result<MinisignSignature> parse(std::string_view text);
};

// The BLAKE2b-512 hash a prehashed signature covers, taken piece by piece as the file arrives.
class MinisignHasher final {
public:
    MinisignHasher();
    ~MinisignHasher();
    MinisignHasher(MinisignHasher const&) = delete;
    MinisignHasher& operator=(MinisignHasher const&) = delete;

    void update(std::span<uint8_t const> bytes);
    MinisignPrehash finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The checks in the order they are made; each answers the text of the first one that fails.
// The signature names `key` (its key id): checked before anything is downloaded.
Result<void> check_minisign_key(MinisignPublicKey const& key, MinisignSignature const& signature);
// The signature verifies (over `prehash` for Prehashed, over `data` for Legacy; the other may be empty), and so
// does the global signature over the signature and the trusted comment.
Result<void> verify_minisign(MinisignPublicKey const& key, MinisignSignature const& signature,
    MinisignPrehash const* prehash, std::span<uint8_t const> data);

// Checks a minisign signature file (its text) over `data`: the key id must be the key's, the signature must
// verify (Ed25519 over the BLAKE2b-512 hash of the data for "ED", over the data itself for the older "Ed"),
// and so must the global signature over the signature and the trusted comment.
Result<void> verify_minisign(
    MinisignPublicKey const& key, std::string_view signature_text, std::span<uint8_t const> data);

} // namespace tindrel::framework
