// Stand-in for libFuzzer's driver on compilers without it: runs every file of the given
// directories (or the files themselves), then --runs N mutations of them drawn from a fixed seed
// (--seed S), so a run repeats exactly. Mutations are those that find loader faults cheaply:
// byte flips, cuts, duplicated and spliced ranges, and interesting tokens inserted.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void run(const std::string& input) {
    // A copy of exactly the input's size, so the sanitizers see reads past its end.
    std::vector<std::uint8_t> buf(input.begin(), input.end());
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
}

const char* const kTokens[] = {
    "{",
    "}",
    "[",
    "]",
    "\"",
    ",",
    ":",
    "null",
    "true",
    "false",
    "-1",
    "0",
    "1e308",
    "-1e308",
    "1e-400",
    "4294967296",
    "9223372036854775808",
    "\"#",
    "\"@",
    "\"$",
    "\"#/",
    "/",
    "//",
    "/*",
    "*/",
    "\n",
    "#",
    "\"components\":[",
    "\"children\":[",
    "\"templates\":{",
    "\"type\":",
    "\"id\":",
    "\"transform\":{",
    "\"position\":[",
    "\"rotation\":[1,2]",
    "\"scale\":[]",
    "\"layer\":99",
    "\"active\":0",
    "\"target\":\"#",
    "\"method\":\"",
    "\"arg\":",
    "\\u0000",
    "\\ud800",
    "\xff\xfe",
    "(",
    ")",
    "[-1]",
    "[999999999999]",
    "Type.field[",
    "wait 1e9",
    "frames -1",
    "\"text",
    " ",
    "\t",
    "=",
    "tag:",
};

std::string mutate(std::string s, const std::vector<std::string>& pool, std::mt19937_64& rng) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) {
        switch (rng() % 7) {
            case 0:  // flip a byte
                if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
                break;
            case 1:  // random byte
                if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
                break;
            case 2: {  // cut a range
                if (s.empty()) break;
                std::size_t at = pick(s.size()), len = 1 + pick(std::min<std::size_t>(s.size() - at, 64));
                s.erase(at, len);
                break;
            }
            case 3: {  // duplicate a range
                if (s.empty()) break;
                std::size_t at = pick(s.size()), len = 1 + pick(std::min<std::size_t>(s.size() - at, 256));
                s.insert(pick(s.size() + 1), s.substr(at, len));
                break;
            }
            case 4: {  // splice a range of another input
                const std::string& other = pool[pick(pool.size())];
                if (other.empty()) break;
                std::size_t at = pick(other.size()),
                            len = 1 + pick(std::min<std::size_t>(other.size() - at, 512));
                s.insert(pick(s.size() + 1), other.substr(at, len));
                break;
            }
            case 5:  // a token
                s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
                break;
            case 6:  // truncate
                s.resize(pick(s.size() + 1));
                break;
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 0;
    std::uint64_t seed = 1;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (fs::is_directory(a)) {
            for (const auto& e : fs::directory_iterator(a))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (fs::is_regular_file(a)) {
            files.push_back(a);
        } else if (!fs::exists(a)) {
            // A regressions folder with nothing saved yet is fine.
            continue;
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--seed S] FILE|DIR...\n", argv[0]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> pool;
    for (const auto& f : files) {
        pool.push_back(readFile(f));
        run(pool.back());
    }
    if (pool.empty()) pool.emplace_back();
    std::mt19937_64 rng(seed);
    for (long i = 0; i < runs; ++i) run(mutate(pool[rng() % pool.size()], pool, rng));
    std::printf("replayed %zu inputs and %ld mutations (seed %llu)\n", files.size(), runs,
                static_cast<unsigned long long>(seed));
    return 0;
}
