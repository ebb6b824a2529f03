#include "framework/updater/minisign.h"

#include "support/minisign_tool.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tindrel::framework {
namespace {

using testing::MinisignTool;

struct MinisignFixture : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("tindrel-minisign-" + std::to_string(::getpid()) + "-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string const program = "\x7f"
                                "ELF a program\n\0with bytes\xff";

    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path write(std::string const& name, std::string const& bytes)
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }

    static std::span<uint8_t const> bytes(std::string const& text)
    {
        return { reinterpret_cast<uint8_t const*>(text.data()), text.size() };
    }
};

TEST_F(MinisignFixture, signatures_of_the_real_tool_verify_in_both_algorithms)
{
    MinisignTool signer(folder / "keys");
    ASSERT_TRUE(signer.ok());
    auto key = MinisignPublicKey::from_base64_file(signer.public_key_base64());
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(*MinisignPublicKey::parse(signer.public_key_file()), *key) << "the file itself reads the same";

    auto file = write("tindrel", program);
    for (auto algorithm : { MinisignTool::Algorithm::Prehashed, MinisignTool::Algorithm::Legacy }) {
        auto signature = signer.sign(file, algorithm);
        ASSERT_TRUE(signature);
        auto verified = verify_minisign(*key, *signature, bytes(program));
        EXPECT_TRUE(verified) << verified.error();

        std::string changed = program;
        changed[5] ^= 1;
        EXPECT_EQ(verify_minisign(*key, *signature, bytes(changed)).error(),
            "The update's signature verification failed: the file does not match its signature");
        EXPECT_FALSE(verify_minisign(*key, *signature, bytes(program + "x")));
    }
}

// A download is hashed piece by piece as it arrives; the hash of the pieces is the one the signature covers.
TEST_F(MinisignFixture, a_prehashed_signature_verifies_over_the_hash_taken_in_pieces)
{
    MinisignTool signer(folder / "keys");
    ASSERT_TRUE(signer.ok());
    auto key = MinisignPublicKey::from_base64_file(signer.public_key_base64());
    ASSERT_TRUE(key);
    auto text = signer.sign(write("tindrel", program));
    ASSERT_TRUE(text);
    auto signature = MinisignSignature::parse(*text);
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->algorithm, MinisignSignature::Algorithm::Prehashed);
    EXPECT_EQ(signature->trusted_comment, "timestamp:1765958400\tfile:tindrel");
    EXPECT_TRUE(check_minisign_key(*key, *signature));

    auto hash_of = [](std::string const& data, size_t piece) {
        MinisignHasher hasher;
        for (size_t at = 0; at < data.size(); at += piece)
            hasher.update(bytes(data.substr(at, piece)));
        return hasher.finish();
    };
    for (size_t piece : { size_t(1), size_t(7), program.size() }) {
        MinisignPrehash const hash = hash_of(program, piece);
        auto verified = verify_minisign(*key, *signature, &hash, {});
        EXPECT_TRUE(verified) << piece << ": " << verified.error();
    }
    std::string changed = program;
    changed.back() ^= 1;
    MinisignPrehash const wrong = hash_of(changed, 3);
    EXPECT_EQ(verify_minisign(*key, *signature, &wrong, {}).error(),
        "The update's signature verification failed: the file does not match its signature");
}

TEST_F(MinisignFixture, a_signature_by_another_key_is_refused_by_its_key_id)
{
    MinisignTool ours(folder / "ours");
    MinisignTool theirs(folder / "theirs");
    ASSERT_TRUE(ours.ok() && theirs.ok());
    auto key = MinisignPublicKey::from_base64_file(ours.public_key_base64());
    auto signature = theirs.sign(write("tindrel", program));
    ASSERT_TRUE(key && signature);
    auto verified = verify_minisign(*key, *signature, bytes(program));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().rfind("The update's signature was made with another key (key id ", 0), 0u)
        << verified.error();
}

TEST_F(MinisignFixture, the_trusted_comment_is_covered_by_the_global_signature)
{
    MinisignTool signer(folder / "keys");
    auto key = MinisignPublicKey::from_base64_file(signer.public_key_base64());
    auto signature = signer.sign(write("tindrel", program), MinisignTool::Algorithm::Prehashed, "version 0.4.0");
    ASSERT_TRUE(key && signature);
    std::string swapped = *signature;
    swapped.replace(swapped.find("version 0.4.0"), 13, "version 9.9.9");
    EXPECT_EQ(verify_minisign(*key, swapped, bytes(program)).error(),
        "The update's signature verification failed: the trusted comment does not match its signature");
}

TEST_F(MinisignFixture, malformed_keys_and_signatures_are_refused)
{
    MinisignTool signer(folder / "keys");
    auto key = MinisignPublicKey::from_base64_file(signer.public_key_base64());
    auto signature = signer.sign(write("tindrel", program));
    ASSERT_TRUE(key && signature);

    for (char const* bad_key : { "", "UPDATER-PUBLIC-KEY-NOT-CONFIGURED", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldR" })
        EXPECT_FALSE(MinisignPublicKey::from_base64_file(bad_key)) << bad_key;

    std::string const lines[4] = { signature->substr(0, signature->find('\n')), "", "", "" };
    std::string truncated = signature->substr(0, signature->rfind('\n', signature->size() - 2));
    std::string unknown_algorithm = *signature;
    // "RU" starts the Base64 of "ED"; "RX" is another algorithm.
    unknown_algorithm[unknown_algorithm.find("\nRU") + 2] = 'X';
    for (std::string const& bad : { std::string(), lines[0], truncated, std::string("untrusted comment: x\n!!\n") })
        EXPECT_EQ(verify_minisign(*key, bad, bytes(program)).error(), "The update's minisign signature is malformed");
    auto unknown = verify_minisign(*key, unknown_algorithm, bytes(program));
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().find("signature"), std::string::npos) << unknown.error();
}

} // namespace
} // namespace tindrel::framework
