/*
 * The fast routines against the byte-at-a-time reference: every path of
 * the escaper and the decoder this processor can run, and the AVX-512
 * loops on 256-bit vectors where it runs those, on tables of edge bytes,
 * every length up to 300, runs that end at vector boundaries, every byte
 * value at every position of texts that span several 64-byte blocks, and
 * random text; and which paths run, against a reading of the processor
 * of the tests' own.
 */

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#if JVHTML_HAVE_X86_PATHS
#include <cpuid.h>
#endif

#include "codec/codec.h"
#include "codec/paths.h"
#include "reference/reference.h"
#include "reference/tested_paths.h"
#include "support.h"

namespace {

/* Checks every path, and every flag choice of the escaper, on one text. */
void ExpectSameAsReference(const std::string &text) {
    for (const reference::TestedPath &path : reference::TestedPaths()) {
        for (const bool keepDouble : {false, true}) {
            for (const bool keepSingle : {false, true}) {
                Tcl_DString ds;
                reference::InitMarked(&ds, text.size());
                ASSERT_TRUE(jvhtml::QuoteHtmlWith(path.loops, &ds, text, keepDouble, keepSingle));
                ASSERT_EQ(jvtest::Take(&ds), reference::Quoted(text, keepDouble, keepSingle))
                    << path.name << " keepDouble " << keepDouble << " keepSingle " << keepSingle
                    << " text: " << text;
            }
        }
    }
    for (const reference::TestedPath &path : reference::TestedPaths()) {
        Tcl_DString ds;
        reference::InitMarked(&ds, text.size());
        ASSERT_TRUE(jvhtml::UnquoteHtmlWith(path.loops, &ds, text));
        ASSERT_EQ(jvtest::Take(&ds), reference::Unquoted(text)) << path.name << " text: " << text;
    }
}

TEST(Paths, ScalarAlwaysAndSse2OnX86) {
    const std::vector<jvhtml::CodecPath> paths = jvhtml::AvailablePaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), jvhtml::CodecPath::kScalar);
#if JVHTML_HAVE_X86_PATHS
    EXPECT_NE(std::find(paths.begin(), paths.end(), jvhtml::CodecPath::kSse2), paths.end());
#endif
}

/*
 * On 64-bit little-endian Arm the NEON path is the module's choice and the
 * tests run its own loops: told by the compiler here, not by the build's
 * definition of the path, so that a build that leaves the path out (but
 * the scalar-only one) fails.
 */
#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !JVHTML_PORTABLE
TEST(Paths, NeonIsChosenAndTestedOnArm64) {
    const std::vector<jvhtml::CodecPath> expected{jvhtml::CodecPath::kScalar,
                                                  jvhtml::CodecPath::kNeon};
    EXPECT_EQ(jvhtml::AvailablePaths(), expected);
    EXPECT_EQ(jvhtml::BestPath(), jvhtml::CodecPath::kNeon);
    const jvhtml::PathLoops *const neon = jvhtml::LoopsFor(jvhtml::CodecPath::kNeon);
    ASSERT_NE(neon, nullptr);
    const std::vector<reference::TestedPath> testedPaths = reference::TestedPaths();
    const auto tested = std::find_if(
        testedPaths.begin(), testedPaths.end(),
        [](const reference::TestedPath &path) { return std::string_view(path.name) == "neon"; });
    ASSERT_NE(tested, testedPaths.end());
    EXPECT_EQ(tested->loops, neon);
}
#endif

/*
 * The unit tests link the AVX-512 loops on 256-bit vectors wherever the
 * module has the x86 paths: without them the tests below would skip a
 * width without a word.
 */
#if JVHTML_HAVE_X86_PATHS && !JVHTML_HAVE_AVX512_256
#error "the unit tests are built without the AVX-512 loops on 256-bit vectors"
#endif

/*
 * Each path the tests run has loops of its own, so that no path goes
 * untested behind another's loops (as a path's kLoops that named
 * another instruction set's loops would), and one of them is the
 * path the module runs. A path may share the short texts' loops of
 * another (AVX-512 runs AVX2's); its main loops are its own.
 */
TEST(Paths, EveryTestedPathRunsLoopsOfItsOwn) {
    const std::vector<reference::TestedPath> paths = reference::TestedPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front().loops, nullptr) << "the scalar path is tested first";
    const jvhtml::PathLoops *const chosen = jvhtml::LoopsFor(jvhtml::BestPath());
    EXPECT_NE(
        std::find_if(paths.begin(), paths.end(),
                     [chosen](const reference::TestedPath &path) { return path.loops == chosen; }),
        paths.end())
        << reference::PathName(jvhtml::BestPath()) << ", the module's choice, is not tested";
    for (std::size_t i = 1; i < paths.size(); ++i) {
        const jvhtml::PathLoops *const one = paths[i].loops;
        ASSERT_NE(one, nullptr) << paths[i].name;
        for (std::size_t j = 1; j < i; ++j) {
            const jvhtml::PathLoops *const other = paths[j].loops;
            EXPECT_NE(one->copyClean, other->copyClean) << paths[i].name << ", " << paths[j].name;
            EXPECT_NE(one->escapedLength, other->escapedLength)
                << paths[i].name << ", " << paths[j].name;
            EXPECT_NE(one->writeEscapedWithin, other->writeEscapedWithin)
                << paths[i].name << ", " << paths[j].name;
            EXPECT_NE(one->decodeBlocks, other->decodeBlocks)
                << paths[i].name << ", " << paths[j].name;
        }
    }
}

/*
 * Loops that count their calls and pass them on to the loops in
 * calls.loops: what shows that the routines run the loops they are given,
 * which give the same bytes as the scalar ones.
 */
struct CountedCalls {
    const jvhtml::PathLoops *loops;
    int escaper;
    int decoder;
};
CountedCalls calls;

constexpr jvhtml::PathLoops kCountingLoops = {
    [](char *out, const char *text, std::size_t size, std::size_t flags) {
        ++calls.escaper;
        return calls.loops->copyClean(out, text, size, flags);
    },
    [](const char *text, std::size_t size, std::size_t flags) {
        ++calls.escaper;
        return calls.loops->escapedLength(text, size, flags);
    },
    [](char **out, const char *limit, const char *text, std::size_t size, std::size_t flags) {
        ++calls.escaper;
        return calls.loops->writeEscapedWithin(out, limit, text, size, flags);
    },
    [](char *out, const char *text, std::size_t blocks, std::size_t flags) {
        ++calls.escaper;
        return calls.loops->escapeShort(out, text, blocks, flags);
    },
    [](char **out, const char *text, std::size_t size) {
        ++calls.decoder;
        return calls.loops->decodeBlocks(out, text, size);
    },
    [](char **out, const char *text, std::size_t size) {
        ++calls.decoder;
        return calls.loops->decodeShort(out, text, size);
    }};

TEST(Paths, RoutinesRunTheLoopsTheyAreGiven) {
    std::string longText;
    for (int i = 0; i < 100; ++i) {
        longText += "text <b>&amp; 'quoted' &lt;\"";
    }
    int vectorPaths = 0;
    for (const reference::TestedPath &path : reference::TestedPaths()) {
        if (path.loops == nullptr) {
            continue;
        }
        ++vectorPaths;
        for (const std::string &text : {std::string("a<b&amp;c"), longText}) {
            calls = {path.loops, 0, 0};
            Tcl_DString ds;
            reference::InitMarked(&ds, text.size());
            ASSERT_TRUE(jvhtml::QuoteHtmlWith(&kCountingLoops, &ds, text, false, false));
            EXPECT_EQ(jvtest::Take(&ds), reference::Quoted(text, false, false)) << path.name;
            reference::InitMarked(&ds, text.size());
            ASSERT_TRUE(jvhtml::UnquoteHtmlWith(&kCountingLoops, &ds, text));
            EXPECT_EQ(jvtest::Take(&ds), reference::Unquoted(text)) << path.name;
            EXPECT_GT(calls.escaper, 0) << path.name << " text of " << text.size();
            EXPECT_GT(calls.decoder, 0) << path.name << " text of " << text.size();
        }
    }
    EXPECT_EQ(vectorPaths + 1, static_cast<int>(reference::TestedPaths().size()));
}

#if JVHTML_HAVE_X86_PATHS
/* Which vector paths the processor and the system allow. */
struct ProcessorReading {
    bool avx2Path;
    bool avx512Path;
};

/*
 * XCR0, the state the system saves for each process: by the instruction
 * itself, so that the tests need not be built for XSAVE.
 */
std::uint64_t ReadXcr0() {
    std::uint32_t low;
    std::uint32_t high;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
}

bool Bit(unsigned word, unsigned bit) { return (word >> bit & 1) != 0; }

/*
 * What the processor and the system say, read here apart from libgcc's
 * reading that the paths use: CPUID for the instructions, and XCR0 (which
 * can be read where CPUID reports OSXSAVE) for the registers saved.
 */
ProcessorReading ReadProcessor() {
    unsigned eax = 0, ebx = 0, ecx1 = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx1, &edx)) {
        return {false, false};
    }
    unsigned ebx7 = 0, ecx7 = 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx7, &ecx7, &edx)) {
        return {false, false};
    }
    const std::uint64_t xcr0 = Bit(ecx1, 27) ? ReadXcr0() : 0;
    /* SSE and AVX state; the mask registers, ZMM_Hi256 and Hi16_ZMM. */
    const bool savesAvx = (xcr0 & 0x6) == 0x6;
    const bool savesAvx512 = savesAvx && (xcr0 & 0xE0) == 0xE0;
    const bool avx2 = Bit(ebx7, 5);
    const bool bmi1 = Bit(ebx7, 3);
    const bool popcnt = Bit(ecx1, 23);
    const bool avx512 = Bit(ebx7, 16) && Bit(ebx7, 30) && Bit(ebx7, 31) && Bit(ecx7, 1) &&
                        Bit(ecx7, 6);
    const bool avx2Path = savesAvx && avx2 && bmi1;
    return {avx2Path, avx2Path && popcnt && savesAvx512 && avx512};
}

TEST(Paths, RunsTheVectorPathsTheProcessorAndSystemSupport) {
    const ProcessorReading reading = ReadProcessor();
    EXPECT_EQ(jvhtml::RunsAvx2Path(), reading.avx2Path);
    EXPECT_EQ(jvhtml::RunsAvx512Path(), reading.avx512Path);
}

/*
 * The paths listed, slowest first, and the one chosen, the fastest, are
 * those this reading of the processor allows; a path it cannot run (as
 * under valgrind, whose processor has no AVX-512) says so in one line, so
 * that a run that checked fewer paths than the build has shows it.
 */
TEST(Paths, ListsAndChoosesThePathsTheProcessorRuns) {
    const ProcessorReading reading = ReadProcessor();
    /* x86-64 always has SSE2. */
    std::vector<jvhtml::CodecPath> expected{jvhtml::CodecPath::kScalar, jvhtml::CodecPath::kSse2};
    const struct {
        jvhtml::CodecPath path;
        bool runs;
        const char *needs;
    } vectorPaths[] = {
        {jvhtml::CodecPath::kAvx2, reading.avx2Path, "AVX2 or BMI1"},
        {jvhtml::CodecPath::kAvx512, reading.avx512Path, "AVX-512 BW, VL, VBMI or VBMI2"},
    };
    for (const auto &vector : vectorPaths) {
        if (vector.runs) {
            expected.push_back(vector.path);
        } else {
            std::printf("%s path not run: this processor (or valgrind's) lacks %s, or the system "
                        "does not save their registers\n",
                        reference::PathName(vector.path), vector.needs);
        }
    }
    EXPECT_EQ(jvhtml::AvailablePaths(), expected);
    EXPECT_EQ(jvhtml::BestPath(), expected.back())
        << reference::PathName(jvhtml::BestPath()) << " chosen, "
        << reference::PathName(expected.back()) << " runs";
}
#endif

TEST(Paths, EveryByteAtEveryPositionOfTwoVectors) {
    for (int byte = 1; byte < 256; ++byte) {
        for (std::size_t at = 0; at < 70; ++at) {
            std::string text(70, 'x');
            text[at] = static_cast<char>(byte);
            ExpectSameAsReference(text);
        }
    }
}

TEST(Paths, EveryLengthUpTo300) {
    std::mt19937 random(300);
    for (std::size_t length = 0; length <= 300; ++length) {
        for (const std::string_view alphabet :
             {"ab", "a&<>\"'", "&&&&", "&lt;&amp;\"'x", "&#39;&#34;&quot;&gt"}) {
            std::string text(length, ' ');
            for (char &c : text) {
                c = alphabet[random() % alphabet.size()];
            }
            ExpectSameAsReference(text);
        }
        ExpectSameAsReference(std::string(length, '"'));
    }
}

TEST(Paths, SpecialBytesAtVectorBoundaries) {
    for (const std::size_t width : {16u, 32u}) {
        for (const std::size_t blocks : {1u, 2u, 3u}) {
            const std::size_t size = width * blocks;
            for (const char special : {'&', '<', '>', '"', '\''}) {
                for (const std::size_t at : {std::size_t{0}, width - 1, width, size - 1}) {
                    if (at >= size) {
                        continue;
                    }
                    std::string text(size, 'q');
                    text[at] = special;
                    ExpectSameAsReference(text);
                    ExpectSameAsReference(text + "z");
                    ExpectSameAsReference(text.substr(1));
                }
                ExpectSameAsReference(std::string(size, special));
                ExpectSameAsReference(std::string(size - 1, 'q') + "&lt;");
            }
        }
    }
}

TEST(Paths, RandomText) {
    std::mt19937 random(4096);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int i = 0; i < 3000; ++i) {
        std::string text(static_cast<std::size_t>(random() % 1500), ' ');
        const unsigned density = 1 + random() % 8;
        for (char &c : text) {
            c = random() % density == 0 ? "&<>\"';#alqg"[random() % 11]
                                        : static_cast<char>(byte(random));
        }
        ExpectSameAsReference(text);
    }
}

TEST(Paths, SequencesAtEveryOffsetAcrossBlocks) {
    for (const std::string_view sequence :
         {"&amp;", "&#39;", "&quot;", "&#34;", "&lt;", "&gt;", "&quo", "&"}) {
        for (std::size_t at = 0; at < 220; ++at) {
            std::string text(300, 'p');
            text.replace(at, sequence.size(), sequence);
            ExpectSameAsReference(text);
            ExpectSameAsReference(text.substr(0, at + sequence.size()));
        }
    }
}

TEST(Paths, RandomRunsOfSequences) {
    static const std::string_view kTokens[] = {
        "&amp;", "&#39;", "&quot;", "&#34;", "&lt;",     "&gt;", "&am", "&#3", "&quot",
        "&",     ";",     "x",      "yz",    "\xc3\xa9", "<",    ">",   "\"",  "'"};
    std::mt19937 random(64);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const std::size_t length = random() % 1200;
        while (text.size() < length) {
            text += kTokens[random() % std::size(kTokens)];
        }
        ExpectSameAsReference(text);
    }
}

/*
 * Every byte value at every position of 200 bytes (three 64-byte blocks and
 * a tail) over backgrounds that send each block down each of the
 * escaper's ways: no special byte, exactly as many as the sparse loop
 * takes (one more makes the block dense, one less keeps it sparse), and
 * nothing but special bytes; and, for the decoder, sequences side by side,
 * so that a byte changed anywhere makes, breaks or shifts one, also across
 * a block's end.
 */
TEST(Paths, EveryByteAtEveryPositionAcrossBlocks) {
    std::string atThreshold(200, 'x');
    for (std::size_t i = 0; i < atThreshold.size(); ++i) {
        if (i % 64 < 60 && i % 5 == 0) {
            atThreshold[i] = "&<>\"'"[i % 4];
        }
    }
    std::string sequences;
    while (sequences.size() < 200) {
        sequences += "&amp;&lt;&quot;&#39;&#34;&gt;xy";
    }
    sequences.resize(200);
    for (const std::string &background :
         {std::string(200, 'x'), atThreshold, std::string(200, '"'), sequences}) {
        for (std::size_t at = 0; at < background.size(); ++at) {
            for (int byte = 1; byte < 256; ++byte) {
                std::string text = background;
                text[at] = static_cast<char>(byte);
                ExpectSameAsReference(text);
            }
        }
    }
}

/* Random text at the benchmarks' densities, long enough for many blocks. */
TEST(Paths, RandomTextFromSparseToDense) {
    std::mt19937 random(2026);
    for (const unsigned per : {100u, 20u, 5u, 3u, 1u}) {
        for (int i = 0; i < 60; ++i) {
            std::string text(static_cast<std::size_t>(random() % 5000), ' ');
            for (char &c : text) {
                c = random() % per == 0 ? "&<>\"'"[random() % 5] : "ab &lt;;#"[random() % 9];
            }
            ExpectSameAsReference(text);
            ExpectSameAsReference(reference::Quoted(text, false, false));
        }
    }
}

/*
 * The escaper takes a page of text at a time and, after a page where many
 * blocks hold special bytes, escapes the next one with a loop over all of
 * its special bytes at once: here every byte that matters to it (each
 * special byte, a byte written as itself, and the bytes the decoder looks
 * at) at every position of the first blocks of such a page, in texts whose
 * first page has a special byte in every block.
 */
TEST(Paths, EveryKindOfByteAtEveryPositionOfTheSecondPage) {
    constexpr std::size_t kPage = 4096;
    std::string busyPage(kPage, 'p');
    for (std::size_t i = 0; i < kPage; i += 37) {
        busyPage[i] = "&<>\"'"[i % 5];
    }
    std::string sparse(200, 's');
    sparse[63] = '<';
    sparse[64] = '&';
    sparse[150] = '"';
    std::string crowded(200, 'c');
    for (std::size_t i = 0; i < crowded.size(); i += 3) {
        crowded[i] = "&<>\"'"[i % 5];
    }
    for (const std::string &second : {sparse, crowded}) {
        for (std::size_t at = 0; at < second.size(); ++at) {
            for (const char byte : {'&', '<', '>', '"', '\'', 'x', ';', '\xff'}) {
                std::string text = busyPage + second;
                text[kPage + at] = byte;
                ExpectSameAsReference(text);
            }
        }
    }
}

/*
 * Long random texts whose density of special bytes changes every few
 * hundred bytes, from none to all, so that pages of every kind follow one
 * another and a loop over a page meets blocks it must leave to another.
 */
TEST(Paths, RandomTextOfChangingDensity) {
    std::mt19937 random(4097);
    for (int i = 0; i < 60; ++i) {
        std::string text;
        const std::size_t length = 4000 + random() % 40000;
        while (text.size() < length) {
            const unsigned per = std::array<unsigned, 8>{
                0, 1, 2, 3, 5, 20, 100, 1000}[random() % 8];
            for (std::size_t n = 64 + random() % 3000; n > 0; --n) {
                text += per != 0 && random() % per == 0 ? "&<>\"'"[random() % 5]
                                                        : "ab &;#"[random() % 6];
            }
        }
        ExpectSameAsReference(text);
    }
}

/* Every path escapes text after kept, which the string holds. */
void ExpectQuotedAfter(const std::string &kept, const std::string &text, bool keepDouble,
                       bool keepSingle) {
    for (const reference::TestedPath &path : reference::TestedPaths()) {
        Tcl_DString ds;
        Tcl_DStringInit(&ds);
        Tcl_DStringAppend(&ds, kept.data(), jvhtml::AsTclSize(kept.size()));
        ASSERT_TRUE(jvhtml::QuoteHtmlWith(path.loops, &ds, text, keepDouble, keepSingle));
        EXPECT_EQ(jvtest::Take(&ds), kept + reference::Quoted(text, keepDouble, keepSingle))
            << path.name << " after " << kept.size() << " bytes, text of " << text.size();
    }
}

/*
 * Every path appends after what the string holds, for texts on both sides
 * of the escaper's short-text size and prefixes on both sides of the
 * string's own static space.
 */
TEST(Paths, AppendAfterWhatTheStringHolds) {
    for (const std::size_t prefix : {0u, 1u, 199u, 200u, 5000u}) {
        for (const std::size_t length : {1u, 31u, 32u, 127u, 128u, 300u}) {
            std::string text(length, 'a');
            for (std::size_t i = 0; i < length; i += 3) {
                text[i] = "&<>\"'"[i % 5];
            }
            const std::string kept(prefix, 'k');
            ExpectQuotedAfter(kept, text, false, true);
            for (const reference::TestedPath &path : reference::TestedPaths()) {
                Tcl_DString ds;
                Tcl_DStringInit(&ds);
                Tcl_DStringAppend(&ds, kept.data(), jvhtml::AsTclSize(kept.size()));
                const std::string escaped = reference::Quoted(text, false, false);
                ASSERT_TRUE(jvhtml::UnquoteHtmlWith(path.loops, &ds, escaped));
                EXPECT_EQ(jvtest::Take(&ds), kept + text)
                    << path.name << " prefix " << prefix << " length " << length;
            }
        }
    }
}

/*
 * Text made block by block for the decoder's ways: each 64-byte block gets
 * its own number of '&' (none, as many as the steps every sparse block
 * takes and one either side, the most a sparse block has and one more, or
 * many), mostly as sequences, some of them incomplete, and the block's
 * last one may reach into the next block by any of its bytes or end in
 * one of its last bytes, so that every way hands a sequence over to every
 * other.
 */
constexpr unsigned kEveryCount[] = {0, 1, 2, 3, 4, 5, 6, 7, 12};

template <std::size_t N = std::size(kEveryCount)>
std::string BlockedSequences(std::mt19937 &random, std::size_t blocks,
                             const unsigned (&kCounts)[N] = kEveryCount) {
    static const std::string_view kPieces[] = {"&amp;", "&#39;", "&quot;", "&#34;", "&lt;",
                                               "&gt;",  "&am",   "&#3",    "&",     "&quot"};
    std::string text;
    std::string_view carried;
    for (std::size_t block = 0; block < blocks; ++block) {
        std::string part(64, 'w');
        part.replace(0, carried.size(), carried);
        const unsigned count = kCounts[random() % std::size(kCounts)];
        /* Ten bytes apart, so that up to six fit whole; more may overlap. */
        for (unsigned i = 0; i < count; ++i) {
            const std::string_view piece = kPieces[random() % std::size(kPieces)];
            const std::size_t at = count <= 6 ? 6 + 9 * i + random() % 3 : 6 + random() % 58;
            part.replace(at, piece.size(), piece.substr(0, 64 - at));
        }
        part.resize(64);
        carried = {};
        const unsigned ending = random() % 4;
        if (ending < 2) {
            /* The last sequence ends 0 to 5 bytes into the next block. */
            const std::string_view piece = kPieces[random() % 6];
            const std::size_t inside = 1 + random() % piece.size();
            part.replace(64 - inside, inside, piece.substr(0, inside));
            carried = piece.substr(inside);
        } else if (ending == 2) {
            /* Or in one of the block's last 12 bytes. */
            const std::string_view piece = kPieces[random() % 6];
            part.replace(64 - random() % 12 - piece.size(), piece.size(), piece);
        }
        text += part;
    }
    return text + std::string(carried);
}

TEST(Paths, DecoderHandsSequencesAcrossEveryKindOfBlock) {
    std::mt19937 random(64);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = BlockedSequences(random, 2 + random() % 12);
        ExpectSameAsReference(text);
        ExpectSameAsReference(text.substr(random() % 64));
    }
}

/*
 * Busy text, where nearly every block holds a few '&': after a start of
 * whole sequences, blocks with a few '&' each, a block now and then that
 * holds none (a run of more than 64 bytes between two '&') or many, and
 * sequences reaching into and out of each. Every '&' of the start begins a
 * sequence and many of the blocks' do not, so that the decoder meets such
 * blocks both while it guesses each '&' and after it has stopped.
 */
TEST(Paths, DecoderOnBusyTextOfAFewAmpersandsABlock) {
    static const unsigned kMostlyFew[] = {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 2, 3, 0, 6, 12};
    std::mt19937 random(4224);
    for (int i = 0; i < 200; ++i) {
        std::string text;
        const std::size_t start = 4096 + random() % 4096;
        while (text.size() < start) {
            text += random() % 2 == 0 ? "text &amp; more " : "&lt;b&gt; &quot;x&quot; ";
        }
        text += BlockedSequences(random, 64 + random() % 400, kMostlyFew);
        ExpectSameAsReference(text);
    }
}

/*
 * The decoder takes each '&' for the sequence it most likely begins while
 * few '&' have begun none, and decodes the rest of the text without that
 * guess from the block where too many have: long texts of whole sequences
 * (none, or up to 40 KB of them), then blocks of every kind with
 * incomplete sequences and lone '&', so that the change falls in each
 * kind of block and within a sequence.
 */
TEST(Paths, DecoderStopsGuessingWhereTheTextStartsToMiss) {
    static const std::string_view kWhole[] = {"&amp;", "&#39;", "&quot;", "&#34;", "&lt;", "&gt;"};
    std::mt19937 random(512);
    for (int i = 0; i < 60; ++i) {
        std::string text;
        const std::size_t whole = i % 4 == 0 ? 0 : random() % 40000;
        while (text.size() < whole) {
            text += random() % 4 == 0 ? kWhole[random() % std::size(kWhole)] : "word";
        }
        text += BlockedSequences(random, 100 + random() % 600);
        ExpectSameAsReference(text);
    }
}

/*
 * The escaper sizes its destination from the start of a text. Here the
 * first 4 KiB after the first special byte have one special byte in a
 * hundred and the rest is all special bytes, or one byte in four (which
 * the writer's loop over many blocks at once takes), far more than that
 * start foretells, so the writer must stop short and finish in a grown
 * destination: at every stop within a block and within the last bytes,
 * after a clean start long and short, and after what the string holds.
 */
TEST(Paths, TextDenserThanItsStartForetells) {
    for (const std::size_t cleanStart : {1u, 5000u}) {
        for (const std::size_t dense : {64u, 127u, 128u, 129u, 1000u, 8000u, 20000u, 20063u}) {
            for (const std::size_t every : {1u, 4u}) {
                std::string text(cleanStart, 'c');
                for (std::size_t i = 0; i < 4096; ++i) {
                    text += i % 100 == 0 ? "&<>\"'"[i / 100 % 5] : 'w';
                }
                for (std::size_t i = 0; i < dense; ++i) {
                    text += i % every == 0 ? "&<>\"'"[i % 5] : 'd';
                }
                ExpectSameAsReference(text);
                for (const std::size_t prefix : {5u, 300u}) {
                    ExpectQuotedAfter(std::string(prefix, 'k'), text, true, false);
                }
            }
        }
    }
}

#if JVHTML_HAVE_VECTOR_PATHS
/*
 * The vector writer on its own, into a destination that ends exactly at
 * the limit it is given, every few bytes from no room at all to the room
 * it is promised to finish in: it stores nothing past the limit (which
 * AddressSanitizer would report), what it wrote is the escaped form of the
 * text it says it used, and given kWriteRoom beyond the result it uses all
 * of the text. The texts end in a tail shorter than two blocks, clean or
 * dense, after blocks of each kind.
 */
TEST(Paths, WriterStopsShortOfTheLimit) {
    for (const std::size_t size : {1u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 192u, 255u, 300u}) {
        for (const std::string_view ends : {"a", "\"", "a\"<"}) {
            std::string text(size, ' ');
            for (std::size_t i = 0; i < size; ++i) {
                text[i] = i + 100 < size ? "ab&c"[i % 4] : ends[i % ends.size()];
            }
            for (const bool keep : {false, true}) {
                const std::string whole = reference::Quoted(text, keep, keep);
                for (const reference::TestedPath &path : reference::TestedPaths()) {
                    const jvhtml::PathLoops *const loops = path.loops;
                    if (loops == nullptr) {
                        continue;
                    }
                    const char *const name = path.name;
                    for (std::size_t room = 0; room <= whole.size() + jvhtml::kWriteRoom;
                         room += room + 5 < whole.size() + jvhtml::kWriteRoom ? 5 : 1) {
                        std::vector<char> destination(room);
                        char *const start = destination.data();
                        char *out = start;
                        const std::size_t used = loops->writeEscapedWithin(
                            &out, start + room, text.data(), size, jvhtml::EscapeIndex(keep, keep));
                        ASSERT_LE(used, size) << name;
                        ASSERT_EQ(std::string(start, out),
                                  reference::Quoted(text.substr(0, used), keep, keep))
                            << name << " size " << size << " room " << room;
                        if (room >= whole.size() + jvhtml::kWriteRoom) {
                            EXPECT_EQ(used, size) << name << " size " << size;
                        }
                    }
                }
            }
        }
    }
}
#endif

/*
 * Runs of one special byte long enough that the escaper's byte-wide sums
 * of what escaping adds would overflow if they were added up too late.
 */
TEST(Paths, LongRunsOfOneSpecialByte) {
    for (const char special : {'"', '&', '\'', '<'}) {
        for (const std::size_t length : {1632u, 1633u, 1700u, 4103u}) {
            std::string text(length + 1, special);
            ExpectSameAsReference(text.substr(1));
            text[0] = 'x';
            ExpectSameAsReference(text);
        }
    }
}

/*
 * Each vector path's measure of a result, which the routines rely on only
 * where the result nears the longest string, against the reference's
 * result: on long runs of each special byte, which fill the byte-wide
 * counters of the measure fastest, and mixed text, under every flag.
 */
TEST(Paths, MeasuredLengthIsTheResultsLength) {
    std::vector<std::string> texts;
    for (const char special : {'"', '&', '\'', '<', '>'}) {
        texts.emplace_back(5000, special);
    }
    std::string mixed;
    for (int i = 0; i < 300; ++i) {
        mixed += "a&\"'<>bc\"\"''&&";
    }
    texts.push_back(mixed);
    for (const reference::TestedPath &path : reference::TestedPaths()) {
        if (path.loops == nullptr) {
            continue;
        }
        for (const std::string &text : texts) {
            for (const bool keepDouble : {false, true}) {
                for (const bool keepSingle : {false, true}) {
                    const std::size_t flags = jvhtml::EscapeIndex(keepDouble, keepSingle);
                    EXPECT_EQ(path.loops->escapedLength(text.data(), text.size(), flags),
                              reference::Quoted(text, keepDouble, keepSingle).size())
                        << path.name << " keepDouble " << keepDouble << " keepSingle " << keepSingle
                        << " text starting " << text.substr(0, 16);
                }
            }
        }
    }
}

} // namespace
