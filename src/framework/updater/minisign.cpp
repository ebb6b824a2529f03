#include "framework/updater/minisign.h"

#include "framework/text.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tindrel::framework {

namespace {

constexpr size_t KEY_LINE_BYTES = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr size_t SIGNATURE_LINE_BYTES = 2 + 8 + crypto_sign_BYTES;
constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

bool sodium_ready()
{
    static bool const ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<uint8_t>> decode_base64(std::string_view text)
{
    std::vector<uint8_t> bytes(text.size() / 4 * 3 + 3);
    size_t length = 0;
    char const* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
            sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string_view trim_line_end(std::string_view line)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto at = text.find('\n');
        lines.push_back(trim_line_end(text.substr(0, at)));
        if (at == std::string_view::npos)
            break;
        text.remove_prefix(at + 1);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string hex_key_id(std::array<uint8_t, 8> const& id)
{
    // minisign prints the key id as a little-endian 64-bit number.
    std::string out;
    constexpr char DIGITS[] = "0123456789ABCDEF";
    for (size_t i = id.size(); i-- > 0;) {
        out += DIGITS[id[i] >> 4];
        out += DIGITS[id[i] & 0xF];
    }
    return out;
}

} // namespace

Result<MinisignPublicKey> MinisignPublicKey::parse(std::string_view text)
{
    auto lines = lines_of(text);
    if (!lines.empty() && lines.front().starts_with(UNTRUSTED_PREFIX))
        lines.erase(lines.begin());
    auto invalid = [] { return Err("The updater's public key is not a valid minisign public key"); };
    if (lines.size() != 1)
        return invalid();
    auto bytes = decode_base64(lines.front());
    if (!bytes || bytes->size() != KEY_LINE_BYTES || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return invalid();
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

Result<MinisignPublicKey> MinisignPublicKey::from_base64_file(std::string_view base64)
{
    auto file = decode_base64(trim_line_end(base64));
    if (!file)
        return Err("The updater's public key is not valid Base64");
    return parse(std::string_view(reinterpret_cast<char const*>(file->data()), file->size()));
}

Result<MinisignSignature> MinisignSignature::parse(std::string_view text)
{
    auto const lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
        return Err("The update's minisign signature is malformed");
    auto signature = decode_base64(lines[1]);
    auto global_signature = decode_base64(lines[3]);
    if (!signature || signature->size() != SIGNATURE_LINE_BYTES || !global_signature
        || global_signature->size() != crypto_sign_BYTES)
        return Err("The update's minisign signature is malformed");

    MinisignSignature parsed;
    if ((*signature)[0] == 'E' && (*signature)[1] == 'D')
        parsed.algorithm = Algorithm::Prehashed;
    else if ((*signature)[0] == 'E' && (*signature)[1] == 'd')
        parsed.algorithm = Algorithm::Legacy;
    else
        return Err("The update's minisign signature uses an unsupported algorithm");
    std::copy_n(signature->begin() + 2, parsed.key_id.size(), parsed.key_id.begin());
    std::copy_n(signature->begin() + 10, parsed.signature.size(), parsed.signature.begin());
    parsed.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
    std::copy_n(global_signature->begin(), parsed.global_signature.size(), parsed.global_signature.begin());
    return parsed;
}

struct MinisignHasher::State {
    crypto_generichash_state hash {};
};

MinisignHasher::MinisignHasher()
    : m_state(std::make_unique<State>())
{
    (void)sodium_ready(); // crypto_generichash needs no initialisation; verification reports a failed one
    crypto_generichash_init(&m_state->hash, nullptr, 0, MINISIGN_PREHASH_BYTES);
}

MinisignHasher::~MinisignHasher() = default;

void MinisignHasher::update(std::span<uint8_t const> bytes)
{
    crypto_generichash_update(&m_state->hash, bytes.data(), bytes.size());
}

MinisignPrehash MinisignHasher::finish()
{
    MinisignPrehash hash {};
    crypto_generichash_final(&m_state->hash, hash.data(), hash.size());
    return hash;
}

Result<void> check_minisign_key(MinisignPublicKey const& key, MinisignSignature const& signature)
{
    if (signature.key_id != key.key_id)
        return Err(format_text("The update's signature was made with another key (key id {}, expected {})",
            hex_key_id(signature.key_id), hex_key_id(key.key_id)));
    return {};
}

Result<void> verify_minisign(MinisignPublicKey const& key, MinisignSignature const& signature,
    MinisignPrehash const* prehash, std::span<uint8_t const> data)
{
    if (!sodium_ready())
        return Err("The signature verification could not start: libsodium failed to initialise");
    if (auto named = check_minisign_key(key, signature); !named)
        return named;
    int verified = -1;
    if (signature.algorithm == MinisignSignature::Algorithm::Prehashed) {
        MinisignPrehash computed {};
        if (!prehash) {
            crypto_generichash(computed.data(), computed.size(), data.data(), data.size(), nullptr, 0);
            prehash = &computed;
        }
        verified
            = crypto_sign_verify_detached(signature.signature.data(), prehash->data(), prehash->size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (verified != 0)
        return Err("The update's signature verification failed: the file does not match its signature");

    // The trusted comment is signed together with the signature, so it cannot be swapped.
    std::vector<uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(
            signature.global_signature.data(), global_message.data(), global_message.size(), key.key.data())
        != 0)
        return Err("The update's signature verification failed: the trusted comment does not match its signature");
    return {};
}

Result<void> verify_minisign(
    MinisignPublicKey const& key, std::string_view signature_text, std::span<uint8_t const> data)
{
    if (!sodium_ready())
        return Err("The signature verification could not start: libsodium failed to initialise");
    auto signature = MinisignSignature::parse(signature_text);
    if (!signature)
        return Err(signature.error());
    return verify_minisign(key, *signature, nullptr, data);
}

} // namespace tindrel::framework
