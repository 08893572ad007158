// Runs a fuzz target over its inputs and a bounded number of deterministic
// mutations of them, for the test suite; `scripts/fuzz` runs the same targets
// under libFuzzer for as long as wanted.
//   fuzz_<target>_smoke <mutations> <input file or folder>...
// Every file of a folder is an input, so the crash inputs kept as regression
// fixtures are replayed as they are added. Finding no input at all fails, so
// a moved folder cannot turn the run into an empty pass.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void run(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <mutations> <input file or folder>...\n", argv[0]);
        return 2;
    }
    int mutations = std::atoi(argv[1]);
    std::vector<std::filesystem::path> paths;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file())
                    paths.push_back(entry.path());
            }
        } else if (std::filesystem::is_regular_file(path)) {
            paths.push_back(path);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 2;
    }

    std::vector<std::string> inputs;
    for (const auto& path : paths) {
        inputs.push_back(read_file(path));
        run(inputs.back());
    }
    // Bytes that matter to the readers: markup, JSON and playlist punctuation,
    // UTF-8 lead and continuation bytes, byte-order marks and the gzip magic.
    const char alphabet[] = "<>/=\"'&;#x!-[]?:,{}\\\n\r\t \xC3\xA9\xEF\xBB\xBF\xFF\xFE\x1F\x8B"
                            "abtvchanelprogmistdEXTINFM3Ugrou0123456789+.eE";
    std::mt19937 random(12345);
    auto pick = [&] { return alphabet[random() % (sizeof alphabet - 1)]; };
    for (int i = 0; i < mutations; ++i) {
        std::string input = inputs[random() % inputs.size()];
        int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits && !input.empty(); ++e) {
            std::size_t pos = random() % input.size();
            switch (random() % 4) {
            case 0:
                input[pos] = pick();
                break;
            case 1:
                input.insert(pos, 1, pick());
                break;
            case 2:
                input.erase(pos, 1 + random() % 4);
                break;
            default:
                input.insert(pos, input.substr(random() % input.size(), random() % 32));
                break;
            }
        }
        run(input);
    }
    std::printf("fuzz smoke: %zu inputs, %d mutations\n", inputs.size(), mutations);
    return 0;
}
