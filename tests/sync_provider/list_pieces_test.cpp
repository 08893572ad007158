/*
 * Feeds JSON lists to ListPieces in pieces of various sizes and checks the windows it hands back.
 * cut() joins the elements of all windows into one array, which must equal the plainly parsed
 * list, or returns none when the cutting is refused. One test takes valid lists, the other texts
 * that must be refused.
 */
#include "core/json.h"
#include "core/json_parse.h"
#include "sync_provider/list_pieces.h"

#include <gtest/gtest.h>

namespace kemra::sync_provider {
namespace {

// The elements of every window read, fed in pieces of `piece_bytes`; none
// when the cutting stopped or the text did not end as one list. Each
// window's depth must be the one its text has.
std::optional<Json> cut(std::string_view text, std::size_t piece_bytes, std::size_t window_bytes)
{
    Json elements = Json::array();
    ListPieces pieces(window_bytes, [&](std::string& list, std::size_t depth) {
        EXPECT_EQ(depth, json_nesting_depth(list, SIZE_MAX)) << list;
        auto window = Json::parse(list, nullptr, false);
        // A window that fails to parse comes back as a discarded value, which is no array, so
        // broken text ends the cutting without an exception. An empty window is refused too; "[]"
        // must therefore finish without handing one over.
        if (!window.is_array() || window.empty())
            return false;
        for (auto& element : window)
            elements.push_back(element);
        return true;
    });
    for (std::size_t at = 0; at < text.size(); at += piece_bytes) {
        if (!pieces.add(text.substr(at, piece_bytes)))
            return std::nullopt;
    }
    return pieces.finish() ? std::optional(elements) : std::nullopt;
}

TEST(ListPieces, WindowsHoldEveryElementOnceInOrder)
{
    const std::string lists[] = {
        R"([{"a": 1}, {"b": [2, {"c": "]},["}]}, "x\"]", [], {}])",
        " \r\n[ 1 ,\t2 ]\n ",
        "[]",
        R"([ "\\", "\\\"", "{[" ])",
        R"([[[[1]]], 2, {"a": [{"b": "[[["}]}, [3]])",
    };
    for (const auto& text : lists) {
        // Pieces of one byte split every escape and bracket pair between calls to add(), so the
        // state has to carry over. The largest window is longer than each of the texts.
        for (std::size_t piece : { std::size_t(1), std::size_t(3), text.size() }) {
            for (std::size_t window : { std::size_t(1), std::size_t(12), std::size_t(1) << 20 }) {
                auto elements = cut(text, piece, window);
                ASSERT_TRUE(elements) << text << " in pieces of " << piece << ", windows of " << window;
                EXPECT_EQ(*elements, Json::parse(text)) << text;
            }
        }
    }
}

TEST(ListPieces, WhatIsNotPlainlyOneListStops)
{
    const std::string texts[] = {
        "", " ", "{}", "x[1]", "[1, 2", "[1, 2] x", "[1, 2]]", "[1,, 2]", "[1, 2,]", "[, 1]", "[1}", "[1 2]",
        "[\"open]",
    };
    for (const auto& text : texts) {
        // For the empty text no piece is added at all, and it is finish() alone that must refuse
        // it.
        for (std::size_t piece : { std::size_t(1), std::max<std::size_t>(text.size(), 1) })
            EXPECT_EQ(cut(text, piece, 1), std::nullopt) << text << " in pieces of " << piece;
    }
}

}
}
