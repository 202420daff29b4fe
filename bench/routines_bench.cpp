/*
 * The routines on 32 B, 4 KiB and 1 MiB of each kind of input, in MB/s of
 * input, beside memcpy of the same size and the byte-at-a-time reference
 * routines; the string commands' procedures and the result path alone (a
 * dynamic string of the result handed to Tcl as the commands hand theirs)
 * up to 64 MiB; the tokenizer on long values with the set's own cost
 * measured apart.
 */

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "attributes/attributes.h"
#include "codec/codec.h"
#include "codec/paths.h"
#include "host/sets.h"
#include "inputs.h"
#include "module/dstring.h"
#include "reference/reference.h"

namespace {

constexpr std::int64_t kSizes[] = {32, 4096, 1 << 20};

bench::Kind KindOf(const benchmark::State &state) {
    return static_cast<bench::Kind>(state.range(0));
}

void Finish(benchmark::State &state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.SetLabel(bench::KindName(KindOf(state)));
}

/*
 * Both buffers start at a multiple of 64 bytes: glibc's copy of a few KiB
 * runs three to six times slower on this machine where the destination
 * starts a few bytes past the source within a page, so buffers wherever
 * the heap puts them gave a baseline that moved from run to run.
 */
void Memcpy(benchmark::State &state) {
    constexpr std::uintptr_t kAlign = 64;
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    std::vector<char> from(size + kAlign);
    std::vector<char> to(size + kAlign);
    auto alignUp = [](char *p) {
        return p + (-reinterpret_cast<std::uintptr_t>(p) & (kAlign - 1));
    };
    char *const source = alignUp(from.data());
    char *const destination = alignUp(to.data());
    const std::string text = bench::QuoteInput(KindOf(state), size);
    std::memcpy(source, text.data(), size);
    for (auto _ : state) {
        std::memcpy(destination, source, size);
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
    }
    Finish(state, size);
}

/*
 * Times routine, which appends to a fresh dynamic string, on the input that
 * makeInput gives for the benchmark's kind and size.
 */
template <class Routine>
void RunCodec(benchmark::State &state, std::string (*makeInput)(bench::Kind, std::size_t),
              Routine routine) {
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    const std::string text = makeInput(KindOf(state), size);
    for (auto _ : state) {
        Tcl_DString ds;
        Tcl_DStringInit(&ds);
        routine(&ds, text);
        benchmark::DoNotOptimize(Tcl_DStringValue(&ds));
        Tcl_DStringFree(&ds);
    }
    Finish(state, size);
}

void QuoteHtml(benchmark::State &state) {
    RunCodec(state, bench::QuoteInput, [](Tcl_DString *ds, const std::string &text) {
        jvhtml::QuoteHtml(ds, text, false, false);
    });
}

/*
 * The row of the table of paths for the AVX-512 loops on 256-bit vectors,
 * which no path of the module uses: the value after every CodecPath (the
 * report names the rows by these values).
 */
constexpr std::int64_t kAvx512At256Bits = 5;
static_assert(kAvx512At256Bits == static_cast<std::int64_t>(jvhtml::CodecPath::kNeon) + 1);

/*
 * One path of a routine, for the table of paths: range(2) is the
 * CodecPath, or kAvx512At256Bits.
 */
const jvhtml::PathLoops *LoopsOf(const benchmark::State &state) {
#if JVHTML_HAVE_AVX512_256
    if (state.range(2) == kAvx512At256Bits) {
        return &jvhtml::avx512_256::kLoops;
    }
#endif
    return jvhtml::LoopsFor(static_cast<jvhtml::CodecPath>(state.range(2)));
}

void QuoteHtmlOnPath(benchmark::State &state) {
    const jvhtml::PathLoops *const loops = LoopsOf(state);
    RunCodec(state, bench::QuoteInput, [loops](Tcl_DString *ds, const std::string &text) {
        jvhtml::QuoteHtmlWith(loops, ds, text, false, false);
    });
}

void UnquoteHtmlOnPath(benchmark::State &state) {
    const jvhtml::PathLoops *const loops = LoopsOf(state);
    RunCodec(state, bench::UnquoteInput, [loops](Tcl_DString *ds, const std::string &text) {
        jvhtml::UnquoteHtmlWith(loops, ds, text);
    });
}

void QuoteHtmlReference(benchmark::State &state) {
    RunCodec(state, bench::QuoteInput, [](Tcl_DString *ds, const std::string &text) {
        reference::QuoteHtml(ds, text.c_str(), false, false);
    });
}

void UnquoteHtml(benchmark::State &state) {
    RunCodec(state, bench::UnquoteInput,
             [](Tcl_DString *ds, const std::string &text) { jvhtml::UnquoteHtml(ds, text); });
}

void UnquoteHtmlReference(benchmark::State &state) {
    RunCodec(state, bench::UnquoteInput, [](Tcl_DString *ds, const std::string &text) {
        reference::UnquoteHtml(ds, text.c_str());
    });
}

/*
 * Times the tokenizer, with -unquote, on text into a fresh set; it ends
 * the fields in place while it stores them, so it takes the text to write.
 */
void RunParse(benchmark::State &state, std::string text) {
    for (auto _ : state) {
        Ns_Set *set = Ns_SetCreate(nullptr);
        jvhtml::ParseAttributes(text.data(), text.data() + text.size(), set, false, true);
        benchmark::DoNotOptimize(set->fields.size());
        delete set;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ParseAttributes(benchmark::State &state) {
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    RunParse(state, bench::AttributeInput(KindOf(state), size));
    Finish(state, size);
}

/* One interpreter for the command procedures, made once. */
Tcl_Interp *Interpreter() {
    static Tcl_Interp *const interp = [] {
        Tcl_FindExecutable(nullptr);
        return Tcl_CreateInterp();
    }();
    return interp;
}

/*
 * Times a command procedure on the escaper's or the decoder's input, with
 * Tcl's conversion of the string result into the result object, as an
 * interpreter does after every command.
 */
void RunCommand(benchmark::State &state, std::string (*makeInput)(bench::Kind, std::size_t),
                Tcl_CmdProc *command) {
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    const std::string text = makeInput(KindOf(state), size);
    const char *argv[] = {"command", text.c_str(), nullptr};
    Tcl_Interp *interp = Interpreter();
    for (auto _ : state) {
        command(nullptr, interp, 2, argv);
        benchmark::DoNotOptimize(Tcl_GetObjResult(interp));
        Tcl_ResetResult(interp);
    }
    Finish(state, size);
}

void QuoteHtmlCmd(benchmark::State &state) {
    RunCommand(state, bench::QuoteInput, jvhtml::QuoteHtmlCmd);
}

void UnquoteHtmlCmd(benchmark::State &state) {
    RunCommand(state, bench::UnquoteInput, jvhtml::UnquoteHtmlCmd);
}

/*
 * What the result path alone costs for a command's result on the same
 * input: a local dynamic string grown to the result and filled with it (a
 * copy), exported and handed to Tcl with ns_free, and converted. The
 * command's time less this is the routine's share.
 */
void RunResultPath(benchmark::State &state, const Tcl_DString &result) {
    Tcl_Interp *interp = Interpreter();
    for (auto _ : state) {
        jvhtml::ScopedDString ds;
        Tcl_DStringSetLength(ds.get(), Tcl_DStringLength(&result));
        std::memcpy(Tcl_DStringValue(ds.get()), result.string,
                    static_cast<std::size_t>(Tcl_DStringLength(&result)));
        ds.SetResult(interp);
        benchmark::DoNotOptimize(Tcl_GetObjResult(interp));
        Tcl_ResetResult(interp);
    }
    Finish(state, static_cast<std::size_t>(state.range(1)));
}

void QuoteResultPath(benchmark::State &state) {
    Tcl_DString escaped;
    Tcl_DStringInit(&escaped);
    jvhtml::QuoteHtml(&escaped,
                      bench::QuoteInput(KindOf(state), static_cast<std::size_t>(state.range(1))),
                      false, false);
    RunResultPath(state, escaped);
    Tcl_DStringFree(&escaped);
}

void UnquoteResultPath(benchmark::State &state) {
    Tcl_DString decoded;
    Tcl_DStringInit(&decoded);
    jvhtml::UnquoteHtml(
        &decoded, bench::UnquoteInput(KindOf(state), static_cast<std::size_t>(state.range(1))));
    RunResultPath(state, decoded);
    Tcl_DStringFree(&decoded);
}

/*
 * The tokenizer on a tag of attributes whose values are 100 bytes and
 * more, into a set, and the same fields put into a set without it: the
 * difference is the tokenizer's own time.
 */
std::string LongValueTag(std::size_t size) {
    bench::Random random{size};
    std::string text;
    while (text.size() < size) {
        text += "data-v=\"";
        const std::size_t length = 100 + random.Next() % 100;
        for (std::size_t i = 0; i < length; ++i) {
            text += "abcdefghij/._- "[random.Next() % 15];
        }
        text += "\" ";
    }
    text.resize(size);
    return text;
}

void ParseLongValues(benchmark::State &state) {
    RunParse(state, LongValueTag(static_cast<std::size_t>(state.range(0))));
}

void SetPutLongValues(benchmark::State &state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    Ns_Set *fields = Ns_SetCreate(nullptr);
    std::string text = LongValueTag(size);
    jvhtml::ParseAttributes(text.data(), text.data() + text.size(), fields, false, true);
    for (auto _ : state) {
        Ns_Set *set = Ns_SetCreate(nullptr);
        for (const auto &[key, value] : fields->fields) {
            Ns_SetPut(set, key.c_str(), value.c_str());
        }
        benchmark::DoNotOptimize(set->fields.size());
        delete set;
    }
    delete fields;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

/* The kinds the command procedures are timed on, from 32 B to 64 MiB. */
constexpr bench::Kind kCommandKinds[] = {bench::Kind::kPage, bench::Kind::kRandom5,
                                         bench::Kind::kSpecial};
constexpr std::int64_t kLargeSizes[] = {16 << 20, 64 << 20};

/* Adds a case for each of the kinds at each of the sizes. */
template <std::size_t Kinds, std::size_t Sizes>
void AddCases(benchmark::internal::Benchmark *benchmark, const bench::Kind (&kinds)[Kinds],
              const std::int64_t (&sizes)[Sizes]) {
    for (const bench::Kind kind : kinds) {
        for (const std::int64_t size : sizes) {
            benchmark->Args({static_cast<std::int64_t>(kind), size});
        }
    }
    benchmark->ArgNames({"kind", "size"});
}

void Arguments(benchmark::internal::Benchmark *benchmark) {
    AddCases(benchmark, bench::kAllKinds, kSizes);
}

/*
 * Each path this processor runs, and the AVX-512 loops on 256-bit vectors
 * where it runs AVX-512, on every kind at every size.
 */
void PathArguments(benchmark::internal::Benchmark *benchmark) {
    std::vector<std::int64_t> rows;
    for (const jvhtml::CodecPath path : jvhtml::AvailablePaths()) {
        rows.push_back(static_cast<std::int64_t>(path));
    }
#if JVHTML_HAVE_AVX512_256
    if (jvhtml::RunsAvx512Path()) {
        rows.push_back(kAvx512At256Bits);
    }
#endif
    for (const bench::Kind kind : bench::kAllKinds) {
        for (const std::int64_t size : kSizes) {
            for (const std::int64_t row : rows) {
                benchmark->Args({static_cast<std::int64_t>(kind), size, row});
            }
        }
    }
    benchmark->ArgNames({"kind", "size", "path"});
}

/* memcpy's time does not depend on the bytes: it is timed on clean text. */
void MemcpyArguments(benchmark::internal::Benchmark *benchmark) {
    AddCases(benchmark, {bench::Kind::kClean}, kSizes);
}

/* The routines beside the procedures past the sizes that Arguments has. */
void LargeArguments(benchmark::internal::Benchmark *benchmark) {
    AddCases(benchmark, kCommandKinds, kLargeSizes);
}

void CommandArguments(benchmark::internal::Benchmark *benchmark) {
    AddCases(benchmark, kCommandKinds, kSizes);
    LargeArguments(benchmark);
}

BENCHMARK(Memcpy)->Apply(MemcpyArguments);
BENCHMARK(QuoteHtml)->Apply(Arguments);
BENCHMARK(QuoteHtmlReference)->Apply(Arguments);
BENCHMARK(UnquoteHtml)->Apply(Arguments);
BENCHMARK(UnquoteHtmlReference)->Apply(Arguments);
BENCHMARK(QuoteHtmlOnPath)->Apply(PathArguments);
BENCHMARK(UnquoteHtmlOnPath)->Apply(PathArguments);
BENCHMARK(ParseAttributes)->Apply(Arguments);
BENCHMARK(QuoteHtml)->Apply(LargeArguments);
BENCHMARK(UnquoteHtml)->Apply(LargeArguments);
BENCHMARK(QuoteHtmlCmd)->Apply(CommandArguments);
BENCHMARK(UnquoteHtmlCmd)->Apply(CommandArguments);
BENCHMARK(QuoteResultPath)->Apply(CommandArguments);
BENCHMARK(UnquoteResultPath)->Apply(CommandArguments);
BENCHMARK(ParseLongValues)->ArgName("size")->Arg(4096)->Arg(1 << 20);
BENCHMARK(SetPutLongValues)->ArgName("size")->Arg(4096)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
