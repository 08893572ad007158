#include "jellyfin_test_support.h"

#include "core/base64.h"

namespace kemra::jellyfin_web::test {
namespace {

class TitleBridge : public JellyfinFixture {
protected:
    std::shared_ptr<kemra::testing::FakeChildWebView> view = open();

    void title(const std::string& text) { view->setup.on_title(*view, text); }
    std::vector<std::string> chunks()
    {
        std::lock_guard lock(state->chunks_mutex);
        return state->pending_chunks;
    }
    std::size_t plays() const
    {
        std::size_t count = 0;
        for (const auto& e : emitted())
            count += e.event == "jellyfin:play" ? 1 : 0;
        return count;
    }
};

TEST(ChunkTitles, ReadTheirHeaderLeniently)
{
    struct Case {
        std::string rest;
        std::uint64_t index;
        std::uint64_t count;
        std::string data;
    };
    for (const auto& c : std::vector<Case> {
             { "0/1:abc", 0, 1, "abc" },
             { "2:x", 2, 1, "x" },            // no "/": count 1
             { "+2/5:x", 2, 5, "x" },
             { "abc/3:x", 0, 3, "x" },        // garbage index: 0
             { "1/zz:x", 1, 1, "x" },         // garbage count: 1
             { "0/3", 0, 3, "" },             // no colon: no data
             { "1/3/9:a:b:c", 1, 3, "a:b:c" }, // colons in the data, extra pieces ignored
             { "18446744073709551616/2:x", 0, 2, "x" },
         }) {
        auto chunk = parse_chunk_title(c.rest);
        EXPECT_EQ(chunk.index, c.index) << c.rest;
        EXPECT_EQ(chunk.count, c.count) << c.rest;
        EXPECT_EQ(chunk.data, c.data) << c.rest;
    }
}

TEST_F(TitleBridge, DispatchesMarkersOnlyAndIgnoresShortTitles)
{
    title("kemra-jf:play"); // 13 characters
    title("kemra-jf:chunk");
    title("Jellyfin - Home");
    EXPECT_TRUE(view->scripts.empty());
    title("kemra-jf:play:anything after it");
    ASSERT_EQ(view->scripts.size(), 1u);
    EXPECT_EQ(view->scripts[0], FIRST_CHUNK_SCRIPT);
}

TEST_F(TitleBridge, StoresChunksAndAsksForTheNextUntilTheLast)
{
    title("kemra-jf:chunk:1/3:" + std::string("tail"));
    EXPECT_EQ(chunks(), (std::vector<std::string> { "", "tail" }));
    EXPECT_EQ(view->scripts.back(), NEXT_CHUNK_SCRIPT);
    title("kemra-jf:chunk:0/3");
    EXPECT_EQ(chunks(), (std::vector<std::string> { "" }));
    EXPECT_EQ(view->scripts.size(), 2u);
}

TEST_F(TitleBridge, RefusesChunkNumbersNoPayloadCanNeed)
{
    for (const char* t : { "kemra-jf:chunk:99999999999/5:x", "kemra-jf:chunk:5/5:x", "kemra-jf:chunk:0/4097:x",
             "kemra-jf:chunk:2:x" }) {
        title(t);
        EXPECT_TRUE(chunks().empty()) << t;
    }
    EXPECT_TRUE(view->scripts.empty());
    EXPECT_EQ(plays(), 0u);
}

TEST_F(TitleBridge, DeliversPayloadsIntactWhateverTheirSpacesOrSize)
{
    struct Case {
        std::string name;
        std::string overview;
    };
    std::string big;
    while (big.size() < 100'000)
        big += "Ünïcode  double  spaces\tand \"quotes\" \\ ";
    for (const auto& c : std::vector<Case> {
             { "spaces at chunk ends", std::string(2997, 'a') + "   " + std::string(10, 'b') + " " },
             { "double spaces", "  two  spaces  " },
             { "100 KB", big },
         }) {
        Json payload { { "url", "http://127.0.0.1:8096/Videos/0123456789abcdef/stream" }, { "title", c.overview },
            { "episodes", Json::array({ { { "overview", c.overview } } }) } };
        serve_payload(*view, payload.dump());
        title("kemra-jf:play:");
        view->pump_all();
        auto events = emitted();
        ASSERT_FALSE(events.empty()) << c.name;
        EXPECT_EQ(events.back().event, "jellyfin:play") << c.name;
        EXPECT_EQ(events.back().payload["title"], c.overview) << c.name;
        EXPECT_EQ(events.back().payload["episodes"][0]["overview"], c.overview) << c.name;
    }
    EXPECT_EQ(plays(), 3u);
}

TEST_F(TitleBridge, ForwardsDiagnosticsAfterThePlayInOrder)
{
    Json diags = Json::array();
    for (int i = 0; i < 40; ++i)
        diags.push_back({ { "kind", "step" }, { "at", i } });
    serve_payload(*view, Json { { "url", "https://jf.example/Videos/0123456789abcdef/stream" }, { "diags", diags } }.dump());
    title("kemra-jf:play:");
    view->pump_all();
    auto events = emitted();
    ASSERT_EQ(events.size(), 41u);
    EXPECT_EQ(events[0].event, "jellyfin:play");
    EXPECT_FALSE(events[0].payload.contains("diags"));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(events[i + 1].event, "jellyfin:bridge-diagnostic");
        EXPECT_EQ(events[i + 1].payload["at"], i);
    }
}

TEST_F(TitleBridge, DropsPayloadsThatDoNotRead)
{
    for (const std::string& bad : { std::string(R"({"title":"no url"})"), std::string("not json") }) {
        serve_payload(*view, bad);
        title("kemra-jf:play:");
        view->pump_all();
    }
    title("kemra-jf:chunk:0/1:!!not base64!!");
    EXPECT_EQ(plays(), 0u);
}

TEST_F(TitleBridge, PassesDiagnosticTitlesOnWhenTheyAreJson)
{
    title(R"(kemra-jf:diag: {"kind":"x"} )");
    title("kemra-jf:diag:plain words");
    auto events = emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, (Json { { "kind", "x" } }));
}

TEST(ExternalLinks, OpenOnlyHttpsToTheFourSites)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const auto& c : std::vector<Case> {
             { "https://www.imdb.com/title/tt0111161/", true },
             { "https://m.IMDb.com/title/tt1", true },
             { "https://www.www.thetvdb.com/series/x", true },
             { "https://themoviedb.org/movie/1", true },
             { "https://trakt.tv/shows/x", true },
             { "http://www.imdb.com/title/tt1", false },
             { "https://notimdb.com/", false },
             { "https://imdb.com.evil.example/", false },
             { "https:///imdb.com", false },
             { "javascript:alert(1)", false },
             { "/relative/imdb.com", false },
         })
        EXPECT_EQ(is_allowed_external_link(c.url), c.allowed) << c.url;
}

}
}
