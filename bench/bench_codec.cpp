// The per-line work of the encoder and the decoder: building a data line,
// checking one, turning one back into bytes, and reading lines of a part
// file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/code.h"
#include "engine/crc_algebra.h"
#include "engine/format.h"
#include "engine/input.h"

namespace {

// One pass of a timed loop handles this many lines, and the index within the pass doubles as the
// line number given to the encoder.
constexpr int kLines = 512;

// The fixed seed gives the same bytes on every call, so all the benchmarks work on identical lines
// and runs can be compared.
std::vector<unsigned char> random_bytes(std::size_t n) {
  std::mt19937 rng(62);
  std::vector<unsigned char> bytes(n);
  for (auto& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// The data lines of one full part, each with its CR LF.
std::string part_text() {
  const auto bytes = random_bytes(kLines * engine::kLineBytes);
  std::string text;
  char line[engine::kLineBuffer];
  for (int i = 0; i < kLines; ++i) {
    engine::encode_data_line(line, &bytes[i * engine::kLineBytes], i);
    // Appending stops at the terminating NUL, so only the encoded characters go in, not the rest
    // of the buffer.
    text += line;
    text += "\r\n";
  }
  return text;
}

void BM_EncodeDataLine(benchmark::State& state) {
  const auto bytes = random_bytes(kLines * engine::kLineBytes);
  char line[engine::kLineBuffer];
  for (auto _ : state)
    for (int i = 0; i < kLines; ++i) {
      engine::encode_data_line(line, &bytes[i * engine::kLineBytes], i);
      benchmark::DoNotOptimize(line);
    }
  // Items are lines, not passes: 1000 iterations count as 512000, which makes the reported rate
  // lines per second.
  state.SetItemsProcessed(state.iterations() * kLines);
}

// The two line CRCs an encoded data line needs, over its 64 data characters.
void BM_BothLineCrcs(benchmark::State& state) {
  const std::string text = part_text();
  for (auto _ : state)
    for (int i = 0; i < kLines; ++i) {
      // Line i is found by its offset alone, which holds only while every encoded line plus its CR
      // LF takes exactly kDiskLine characters.
      const auto* data = reinterpret_cast<const unsigned char*>(&text[i * engine::kDiskLine]);
      benchmark::DoNotOptimize(engine::crc_forward(data, 64));
      benchmark::DoNotOptimize(engine::crc_reverse(data, 64));
    }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_CheckDataLine(benchmark::State& state) {
  // Built ahead of the loop, so encoding the lines stays out of the timing.
  const std::string text = part_text();
  for (auto _ : state)
    for (int i = 0; i < kLines; ++i) {
      int number;
      benchmark::DoNotOptimize(engine::data_line_ok(&text[i * engine::kDiskLine], number));
    }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_DecodeDataLine(benchmark::State& state) {
  const std::string text = part_text();
  unsigned char bytes[engine::kLineBytes];
  for (auto _ : state)
    for (int i = 0; i < kLines; ++i) {
      engine::decode_data_line(&text[i * engine::kDiskLine], bytes);
      benchmark::DoNotOptimize(bytes);
    }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ReadLine(benchmark::State& state) {
  std::string text = part_text();
  char line[engine::kLineBuffer + 1];
  for (auto _ : state) {
    // A new stream each iteration starts again at the first line; opening and closing it is timed
    // too, spread over the 512 lines. Mode "rb" leaves the text unchanged for the next pass.
    std::FILE* in = fmemopen(text.data(), text.size(), "rb");
    while (engine::my_fgets(line, 80, in)) benchmark::DoNotOptimize(line);
    std::fclose(in);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_EncodeDataLine);
BENCHMARK(BM_BothLineCrcs);
BENCHMARK(BM_CheckDataLine);
BENCHMARK(BM_DecodeDataLine);
BENCHMARK(BM_ReadLine);

}  // namespace

BENCHMARK_MAIN();
