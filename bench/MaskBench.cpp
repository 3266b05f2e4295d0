// The address mask over what users paste: a short line, and a megabyte of text with the address at its
// end or with none at all (the matcher must stay linear in the text).
#include "mask/MaskMatch.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

constexpr std::string_view kAddressMask =
    "*@{[(n;0;255);1-3:09][?.][(n;0;255);1-3:09][?.][(n;0;255);1-3:09][?.][(n;0;255);1-3:09]}[?\\:]"
    "@{[(n;0;65535);1-5:09]}*";

std::string pastedMegabyte()
{
    std::string text;
    while (text.size() < (1u << 20))
        text += "Server list 12 of 3.4, players 5/16 on mp_carentan at 111.222.333 (ping 45): ";
    return text;
}

void matchText(benchmark::State& state, const std::string& text, bool expected)
{
    korvix::MaskCaptures captures;
    for (auto _ : state) {
        if (korvix::MaskMatch(text, kAddressMask, 1, captures) != expected)
            state.SkipWithError("unexpected match result");
        benchmark::DoNotOptimize(captures.texts[1].data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_AddressInShortPaste(benchmark::State& state)
{
    matchText(state, "ds8af33.23.100.25:29384dsid93", true);
}
BENCHMARK(BM_AddressInShortPaste)->Unit(benchmark::kMicrosecond);

void BM_AddressAtEndOfMegabyte(benchmark::State& state)
{
    matchText(state, pastedMegabyte() + "83.122.98.10:28961", true);
}
BENCHMARK(BM_AddressAtEndOfMegabyte)->Unit(benchmark::kMillisecond);

void BM_NoAddressInMegabyte(benchmark::State& state)
{
    matchText(state, pastedMegabyte(), false);
}
BENCHMARK(BM_NoAddressInMegabyte)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
