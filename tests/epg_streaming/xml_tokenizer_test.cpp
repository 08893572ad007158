/*
 * Runs small XML snippets through the tokenizer and compares the flat list of events that comes
 * out. Each snippet is served by a memory source with a limit on the bytes per read, so the same
 * list must result wherever a read ends. A helper pulls events one by one until the input ends or
 * the first error appears.
 */
#include "epg_streaming/xml_tokenizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kemra::epg_streaming {
namespace {

// Text and CDATA look alike in the result, and the bar parts a tag's name from its raw attributes.
// An error is added as the last entry, so back() finds it; a normal end adds nothing.
std::vector<std::string> events_of(const std::string& xml, std::size_t max_read)
{
    MemorySource source(xml, max_read);
    XmlTokenizer tokenizer(source);
    std::vector<std::string> events;
    while (true) {
        const XmlEvent& event = tokenizer.next();
        switch (event.kind) {
        case XmlEventKind::Start:
            events.push_back("<" + std::string(event.name) + "|" + std::string(event.attributes));
            break;
        case XmlEventKind::Empty:
            events.push_back("<" + std::string(event.name) + "|" + std::string(event.attributes) + "/");
            break;
        case XmlEventKind::End:
            events.push_back("</" + std::string(event.name));
            break;
        case XmlEventKind::Text:
        case XmlEventKind::CData:
            events.push_back(std::string(event.text));
            break;
        case XmlEventKind::Error:
            events.push_back("error: " + tokenizer.error());
            return events;
        case XmlEventKind::Eof:
            return events;
        }
    }
}

TEST(XmlTokenizer, TagsEndAtTheFirstUnquotedBracketWhateverTheReadSize)
{
    // Brackets and the other quote inside quoted values, long unquoted runs,
    // stops at every position of an eight-byte word.
    const std::string xml = "<tv><a x=\"1>2\" y='3\">4' z=\"\"/>"
                            "<programme start=\"a'b\" stop='c\"d>' channel=\"e>>>>>>>>>>\">t</programme>"
                            "<abcdefghijklmnopqrstuvwxyz0123456789 q='>'>u</abcdefghijklmnopqrstuvwxyz0123456789>"
                            "<b r=\"x\" s=\"y\"  >v</b><c/></tv>";
    // Attributes keep their quotes and blanks: the two spaces before the closing bracket of b
    // stay.
    const std::vector<std::string> expected {
        "<tv|",
        "<a| x=\"1>2\" y='3\">4' z=\"\"/",
        "<programme| start=\"a'b\" stop='c\"d>' channel=\"e>>>>>>>>>>\"",
        "t",
        "</programme",
        "<abcdefghijklmnopqrstuvwxyz0123456789| q='>'",
        "u",
        "</abcdefghijklmnopqrstuvwxyz0123456789",
        "<b| r=\"x\" s=\"y\"  ",
        "v",
        "</b",
        "<c|/",
        "</tv",
    };
    // Sizes around 8 and 16 put the read ends just before, on and just after a word boundary,
    // while SIZE_MAX leaves reads unlimited.
    for (std::size_t read : { std::size_t { 1 }, std::size_t { 3 }, std::size_t { 7 }, std::size_t { 8 },
             std::size_t { 9 }, std::size_t { 16 }, std::size_t { 17 }, SIZE_MAX })
        EXPECT_EQ(events_of(xml, read), expected) << read;

    // A quote left open runs to the end of the input.
    EXPECT_EQ(events_of("<tv><a x=\"1>2></tv>", 5).back(), "error: unexpected end of input inside a tag");
}

}
}
