/*
 * replay.cpp --
 *
 *	A fuzz target run without libFuzzer, which clang has only for the
 *	machine's own processor: so that a build for another one (run under
 *	emulation) and every plain build check the target's invariants too.
 *	It runs each input of the target's corpus, then a given number of
 *	inputs made from them by edits a seeded generator picks, the same on
 *	every run and every processor. A broken invariant aborts, as under
 *	libFuzzer, once the input is written to standard error in hexadecimal.
 *
 *	Usage: TARGET_replay CORPUS COUNT
 */

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

/* The input being run, for the report of an abort. */
const std::string *current = nullptr;

/* Writes the input being run in hexadecimal, by write alone, and dies by the signal. */
extern "C" void ReportInput(int signal) {
    static const char kHeader[] = "\nthe input that broke the target, in hexadecimal:\n";
    (void)!write(2, kHeader, sizeof kHeader - 1);
    if (current != nullptr) {
        char line[66];
        std::size_t filled = 0;
        for (const char c : *current) {
            const auto byte = static_cast<unsigned char>(c);
            line[filled++] = "0123456789abcdef"[byte >> 4];
            line[filled++] = "0123456789abcdef"[byte & 15];
            if (filled == 64) {
                line[filled++] = '\n';
                (void)!write(2, line, filled);
                filled = 0;
            }
        }
        line[filled++] = '\n';
        (void)!write(2, line, filled);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Run(const std::string &input) {
    current = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(input.data()), input.size());
    current = nullptr;
}

/* What the edits insert: the sequences, their pieces, the special bytes. */
constexpr std::string_view kPieces[] = {"&amp;", "&#39;", "&quot;", "&#34;", "&lt;", "&gt;",
                                        "&am",   "&#3",   "&quo",   "&",     "<",    ">",
                                        "\"",    "'",     "=",      " ",     "\t",   "a"};

/* Inputs stay below this, long enough to span many blocks and windows. */
constexpr std::size_t kLongest = 16384;

/* One to eight edits of input, each an insertion, a change, a cut or a copy. */
std::string Mutate(std::string input, std::mt19937_64 &random) {
    auto below = [&random](std::size_t n) {
        return n == 0 ? 0 : static_cast<std::size_t>(random() % n);
    };
    for (std::size_t edits = 1 + below(8); edits > 0; --edits) {
        const std::size_t at = below(input.size() + 1);
        switch (below(5)) {
        case 0: input.insert(at, kPieces[below(std::size(kPieces))]); break;
        case 1: input.insert(at, 1 + below(300), kPieces[below(std::size(kPieces))][0]); break;
        case 2:
            if (at < input.size()) {
                input[at] = static_cast<char>(random());
            }
            break;
        case 3: input.erase(at, 1 + below(32)); break;
        default: {
            const std::size_t from = below(input.size() + 1);
            input.insert(at, input.substr(from, 1 + below(1024)));
        }
        }
    }
    input.resize(std::min(input.size(), kLongest));
    return input;
}

} // namespace

int main(int argc, char **argv) {
    char *end = nullptr;
    const unsigned long count = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || !std::filesystem::is_directory(argv[1])) {
        std::fprintf(stderr, "usage: %s CORPUS COUNT (a folder of inputs, and how many more)\n",
                     argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(argv[1])) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> corpus;
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "%s: no inputs in %s\n", argv[0], argv[1]);
        return 2;
    }
    std::signal(SIGABRT, ReportInput);
    for (const std::string &input : corpus) {
        Run(input);
    }
    /* Chains of four: an input of the corpus edited, and edited again thrice. */
    std::mt19937_64 random(20270103);
    std::string last;
    for (unsigned long i = 0; i < count; ++i) {
        last = Mutate(i % 4 == 0 ? corpus[i / 4 % corpus.size()] : last, random);
        Run(last);
    }
    std::printf("%zu inputs of the corpus and %lu made from them kept every invariant\n",
                corpus.size(), count);
    return 0;
}
