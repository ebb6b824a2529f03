#include "framework/qt/windows/x11_startup_notification.h"

#include <gtest/gtest.h>

#include <string>

namespace tindrel::framework {
namespace {

// What a listener puts together from the chunks: every byte up to the first NUL.
std::string joined(std::vector<StartupMessageChunk> const& chunks)
{
    std::string all;
    for (auto const& chunk : chunks)
        all.append(chunk.data(), chunk.size());
    return all;
}

TEST(StartupMessageChunks, the_message_and_its_nul_fill_twenty_byte_chunks_padded_with_nuls)
{
    struct Case {
        std::string message;
        size_t chunks;
    };
    Case const cases[] = {
        { "", 1 },
        { "remove: ID=abc", 1 },
        { std::string(19, 'x'), 1 },
        { std::string(20, 'x'), 2 }, // the terminating NUL needs a chunk of its own
        { "remove: ID=gnome-shell/Tindrel/2153-4-host_TIME123456", 3 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        auto const chunks = startup_message_chunks(c.message);
        ASSERT_EQ(chunks.size(), c.chunks);
        std::string const all = joined(chunks);
        EXPECT_EQ(all.substr(0, c.message.size()), c.message);
        EXPECT_EQ(all.find_first_not_of('\0', c.message.size()), std::string::npos) << "NULs after the message";
    }
}

TEST(StartupRemoveMessage, names_the_id_and_quotes_it_only_where_the_protocol_needs)
{
    struct Case {
        std::string id;
        std::string message;
    };
    Case const cases[] = {
        { "gnome-shell/Tindrel/2153-4-host_TIME123456", "remove: ID=gnome-shell/Tindrel/2153-4-host_TIME123456" },
        { "a b", R"(remove: ID="a b")" },
        { R"(say "hi"\now)", R"(remove: ID="say \"hi\"\\now")" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(startup_remove_message(c.id), c.message) << c.id;
}

} // namespace
} // namespace tindrel::framework
