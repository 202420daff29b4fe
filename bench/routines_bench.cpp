/*
 * The routines on 32 B, 4 KiB and 1 MiB of clean, page and special text,
 * in MB/s of input, beside memcpy of the same size and the byte-at-a-time
 * reference routines.
 */

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "attributes/attributes.h"
#include "codec/codec.h"
#include "codec/paths.h"
#include "host/sets.h"
#include "inputs.h"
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

void Memcpy(benchmark::State &state) {
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    const std::string text = bench::QuoteInput(KindOf(state), size);
    std::vector<char> out(size + 1);
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), size);
        benchmark::DoNotOptimize(out.data());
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

void QuoteHtmlScalar(benchmark::State &state) {
    RunCodec(state, bench::QuoteInput, [](Tcl_DString *ds, const std::string &text) {
        jvhtml::QuoteHtmlOn(jvhtml::CodecPath::kScalar, ds, text, false, false);
    });
}

void QuoteHtmlReference(benchmark::State &state) {
    RunCodec(state, bench::QuoteInput, [](Tcl_DString *ds, const std::string &text) {
        reference::QuoteHtml(ds, text.c_str(), false, false);
    });
}

void UnquoteHtml(benchmark::State &state) {
    RunCodec(state, bench::UnquoteInput, [](Tcl_DString *ds, const std::string &text) {
        jvhtml::UnquoteHtml(ds, text);
    });
}

void UnquoteHtmlReference(benchmark::State &state) {
    RunCodec(state, bench::UnquoteInput, [](Tcl_DString *ds, const std::string &text) {
        reference::UnquoteHtml(ds, text.c_str());
    });
}

void ParseAttributes(benchmark::State &state) {
    const std::size_t size = static_cast<std::size_t>(state.range(1));
    std::string text = bench::AttributeInput(KindOf(state), size);
    for (auto _ : state) {
        Ns_Set *set = Ns_SetCreate(nullptr);
        jvhtml::ParseAttributes(text.data(), text.data() + text.size(), set, false, true);
        benchmark::DoNotOptimize(set->fields.size());
        delete set;
    }
    Finish(state, size);
}

void Arguments(benchmark::internal::Benchmark *benchmark) {
    for (const bench::Kind kind : bench::kAllKinds) {
        for (const std::int64_t size : kSizes) {
            benchmark->Args({static_cast<std::int64_t>(kind), size});
        }
    }
    benchmark->ArgNames({"kind", "size"});
}

BENCHMARK(Memcpy)->Apply(Arguments);
BENCHMARK(QuoteHtml)->Apply(Arguments);
BENCHMARK(QuoteHtmlScalar)->Apply(Arguments);
BENCHMARK(QuoteHtmlReference)->Apply(Arguments);
BENCHMARK(UnquoteHtml)->Apply(Arguments);
BENCHMARK(UnquoteHtmlReference)->Apply(Arguments);
BENCHMARK(ParseAttributes)->Apply(Arguments);

} // namespace

BENCHMARK_MAIN();
