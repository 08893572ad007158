// Runs the fuzz target over seed guides and a bounded number of deterministic
// mutations of them, for the test suite; `scripts/fuzz-epg` runs the same
// target under libFuzzer for as long as wanted.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    // An argument that is not a number gives 0 rounds, which leaves just the four seeds. The
    // default makes 4004 runs in all.
    int rounds = argc > 1 ? std::atoi(argv[1]) : 4000;
    // The first byte of each seed is not XML: the target takes it as the read size and matching
    // mode. 0x01 gives reads of up to 2 bytes, 0xC3 gives 1 + 3 * 4096 = 12289 with advanced
    // matching, 0x40 gives single bytes with advanced matching, and 0x07 gives 8.
    std::vector<std::string> seeds {
        "\x01<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY x \"y\">]><tv><channel id=\"a\"><display-name>Channel "
        "A</display-name><icon src=\"i.png\"/></channel><programme start=\"20240501180000 +0200\" "
        "stop=\"20240501190000 -0030\" channel=\"a\"><title>T &amp; &#x41;&#66;</title><sub-title>S</sub-title>"
        "<desc><![CDATA[<b>x</b>]]></desc></programme><programme channel=\"b.uk\" start=\"2024\"><title>&x;</title>"
        "</programme><!-- c --><?pi x?></tv>",
        "\xC3<tv><x:channel id='b.uk'><display-name>  B  </display-name><display-name>Sky 60</display-name>"
        "</x:channel><programme channel='SKY60' start='20240501180000'/><programme channel='Sky 60'></programme>"
        "</tv>",
        "\x40<tv><programme channel=\"a\"><title>unclosed</desc></programme></tv>",
        "\x07<?xml version=\"1.0\" encoding=\"EUC-JP\"?><tv><programme channel=\"a\" start=\"200202240000 CET\">"
        "<title>\xC6\xFC\xCB\xDC</title></programme><programme channel=\"a\" start=\"2002022401 IST\" "
        "stop=\"20020224\"><title>\xA5\xC6</title></programme><programme channel=\"a\" start=\"20020224020000\"/>"
        "</tv>",
    };
    // The fixed seed makes a build repeat the same inputs, so a failing run can be reproduced.
    std::mt19937 random(12345);
    std::size_t runs = 0;
    for (const auto& seed : seeds) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
        ++runs;
    }
    // The literal is split after 0x8B because the letters a and b are hex digits and would
    // otherwise join the escape.
    const char alphabet[] = "<>/=\"'&;#x!-[]?: \n\xC3\xA9\x1F\x8B" "abtvchanelprogmistd0123456789";
    for (int i = 0; i < rounds; ++i) {
        std::string input = seeds[random() % seeds.size()];
        int edits = 1 + static_cast<int>(random() % 8);
        // An erase can empty the input, and the remainder by a size of 0 below would be undefined,
        // so the edits stop there.
        for (int e = 0; e < edits && !input.empty(); ++e) {
            std::size_t pos = random() % input.size();
            switch (random() % 4) {
            case 0:
                // The size less one leaves out the literal's closing null character.
                input[pos] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
                input.insert(pos, 1, alphabet[random() % (sizeof alphabet - 1)]);
                break;
            case 2:
                input.erase(pos, 1 + random() % 4);
                break;
            default:
                // Copies 0 to 31 characters from a random place, fewer near the end. The piece is
                // a separate string before the insert changes the input.
                input.insert(pos, input.substr(random() % input.size(), random() % 32));
                break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        ++runs;
    }
    std::printf("fuzz smoke: %zu inputs\n", runs);
    return 0;
}
