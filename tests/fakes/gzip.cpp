/*
 * Compresses a text in memory into one gzip member with a single zlib pass.
 */
#include "fakes/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace kemra::fakes {

std::string gzip(std::string_view text, int level)
{
    z_stream stream {};
    // 15 is the largest window; adding 16 selects a gzip header and trailer instead of zlib's own.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // Sized for the worst case, so one deflate() with Z_FINISH can complete.
    std::string out(deflateBound(&stream, text.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}
