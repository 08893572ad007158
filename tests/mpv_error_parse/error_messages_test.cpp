/*
 * Checks the two functions that turn playback failures into text for the user: parse_http_error
 * takes one log line, classify_end_file_error an end reason with its error text. Each test walks
 * its own table and compares optional answers, where an empty optional means the input gives no
 * message. The rows share no state, and a failing row prints its input so that it can be found.
 */
#include "mpv_error_parse/error_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kemra::mpv_error_parse {
namespace {

struct HttpCase {
    std::string line;
    std::optional<std::string> message;
};

TEST(ParseHttpError, FindsTheFirstErrorStatusAfterTheMarker)
{
    // Statuses 400 to 599 count, so 399 and 600 give nothing, and 418 gets the general text. A
    // number is read whole: 0404 and +404 mean 404, but 4040 is not cut down to it.
    const HttpCase cases[] = {
        { "[ffmpeg] http: HTTP error 404 Not Found", "Stream Not Found (404)" },
        { "HTTP Error 403 Forbidden", "Access Denied (403): Stream blocked by server" },
        { "got http error: 401, retrying", "Access Denied (401): Authentication required" },
        { "http error 418 teapot", "HTTP Error (418): Unable to load stream" },
        { "http error 503", "HTTP Error (503): Unable to load stream" },
        { "http error +404", "Stream Not Found (404)" },
        { "http error 0404", "Stream Not Found (404)" },
        // A piece that does not qualify is passed over.
        { "http error 302 found 404", "Stream Not Found (404)" },
        { "http error\t\n 500", "HTTP Error (500): Unable to load stream" },
        { "http error 4040", std::nullopt },
        { "http error -404", std::nullopt },
        { "http error 399 600 65536", std::nullopt },
        { "stream 404 not found", std::nullopt },
        { "404 came before the http error", std::nullopt },
        { "", std::nullopt },
        // Full Unicode case folding and white space; bad bytes do not stop the scan.
        { "HTTP ERROR\u00a0404", "Stream Not Found (404)" },
        { "\xff\xfe http error 403", "Access Denied (403): Stream blocked by server" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_http_error(c.line), c.message) << c.line;
}

struct EndFileCase {
    std::string reason;
    std::string error;
    std::optional<std::string> message;
};

TEST(ClassifyEndFileError, OnlyErrorsAreClassifiedInTableOrder)
{
    // The 403 check comes before the 404 one, so a text with both 404 and Forbidden gives 403.
    // Codes match anywhere, as in 4031. The reason is compared with its case, the error text
    // without.
    const EndFileCase cases[] = {
        { "eof", "404", std::nullopt },
        { "stop", "Forbidden", std::nullopt },
        { "Error", "403", std::nullopt },
        { "error", "HTTP 404 but also Forbidden", "Access Denied (403): Stream blocked by server" },
        { "error", "code 4031", "Access Denied (403): Stream blocked by server" },
        { "error", "UNAUTHORIZED", "Access Denied (401): Authentication required" },
        { "error", "http 404", "Stream Not Found (404)" },
        { "error", "Demuxer failed", "Stream Unavailable: Server returned invalid content" },
        { "error", "unsupported format", "Stream Unavailable: Server returned invalid content" },
        { "error", "Loading Failed", "Stream Error: Loading Failed" },
        { "error", "", "Stream Error: Unknown playback error" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_end_file_error(c.reason, c.error), c.message) << c.reason << " / " << c.error;
}

}
}
