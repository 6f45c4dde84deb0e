// Blowfish throughput, key set-up and DecryptField, each against the same work
// done with OpenSSL's Blowfish in the same process. After the usual table the
// program prints the ratio of each pair (Belvane rate / OpenSSL rate; above 1
// means Belvane is faster); the goals follow.

// The low-level BF_* calls are deprecated in OpenSSL 3 but are exactly the
// baseline wanted: plain Blowfish, one block per call.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include "cipher/blowfish.hpp"
#include "cipher/byte_utils.hpp"
#include "cipher/field.hpp"
#include "text/strings.hpp"

#include "goals.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace belvane;
using namespace belvane::cipher;

// 64 MiB is 1 << 26 = 67,108,864 bytes, an exact multiple of the 8-byte Blowfish block: 8,388,608
// blocks.
constexpr std::size_t kEcbBytes = std::size_t{64} << 20;
constexpr std::size_t kFieldTexts = 1024;

const std::array<std::uint8_t, 36>& Key() {
  // Built once: byte i is 0x21 + 7·i truncated to 8 bits, so 0x21, 0x28, 0x2F and so on. Both
  // libraries are keyed with the same bytes.
  static const auto key = [] {
    std::array<std::uint8_t, 36> k{};
    for (std::size_t i = 0; i < k.size(); ++i)
      k[i] = static_cast<std::uint8_t>(0x21 + 7 * i);
    return k;
  }();
  return key;
}

std::vector<std::uint8_t>& EcbBuffer() {
  // Shared and not const: each ECB benchmark enciphers or deciphers it in place, so its contents
  // change between runs. That does not affect throughput.
  static std::vector<std::uint8_t> buf = [] {
    std::vector<std::uint8_t> b(kEcbBytes);
    for (std::size_t i = 0; i < b.size(); ++i)
      b[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return b;
  }();
  return buf;
}

// One-block field texts (values of 0 to 7 characters) under the benchmark key.
const std::vector<std::string>& FieldTexts() {
  static const std::vector<std::string> texts = [] {
    // EncryptField uses the key state set by BlowfishInitKey, so the key must be set first. The
    // values are i·7919 mod 100000, with ".5" on every third: i=0 gives "0.5", i=1 gives "7919",
    // and i=3 gives "23757.5".
    BlowfishInitKey(Key(), 36);
    std::vector<std::string> t;
    for (std::size_t i = 0; i < kFieldTexts; ++i) {
      t.push_back(EncryptField(std::to_string(i * 7919 % 100000) + (i % 3 == 0 ? ".5" : "")));
    }
    return t;
  }();
  return texts;
}

BF_KEY OpenSslKey() {
  // Returned by value, so each OpenSSL benchmark holds its own copy of the key schedule.
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(Key().size()), Key().data());
  return key;
}

template <bool Encrypt> void EcbBelvane(benchmark::State& state) {
  // Belvane's cipher keeps its key as state set by this call, so each Belvane benchmark sets it
  // before its timed loop.
  BlowfishInitKey(Key(), 36);
  auto& buf = EcbBuffer();
  for (auto _ : state) {
    if constexpr (Encrypt) {
      BlowfishEncipherBytes(buf);
    } else {
      BlowfishDecipherBytes(buf);
    }
    // ClobberMemory makes the in-place writes count as observable, so the loop body cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEcbBytes));
}

template <bool Encrypt> void EcbOpenSsl(benchmark::State& state) {
  const BF_KEY key = OpenSslKey();
  auto& buf = EcbBuffer();
  for (auto _ : state) {
    // One BF_ecb_encrypt call per 8-byte block, in place. Because the buffer size is a multiple of
    // 8, no tail is left over.
    for (std::size_t i = 0; i < buf.size(); i += 8) {
      BF_ecb_encrypt(buf.data() + i, buf.data() + i, &key, Encrypt ? BF_ENCRYPT : BF_DECRYPT);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEcbBytes));
}

void KeySetupBelvane(benchmark::State& state) {
  for (auto _ : state) {
    // The call's result goes to DoNotOptimize, so the key set-up cannot be elided.
    benchmark::DoNotOptimize(BlowfishInitKey(Key(), 36));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void KeySetupOpenSsl(benchmark::State& state) {
  BF_KEY key;
  for (auto _ : state) {
    BF_set_key(&key, 36, Key().data());
    benchmark::DoNotOptimize(key);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void DecryptFieldBelvane(benchmark::State& state) {
  const auto& texts = FieldTexts();
  BlowfishInitKey(Key(), 36);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecryptField(texts[i]));
    // The index cycles through all 1024 texts, so successive calls decipher different values.
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}

// A catalogue row's three enciphered fields deciphered together, as the
// parts loader does; items are values.
void DecryptFieldsRowOfThree(benchmark::State& state) {
  const auto& texts = FieldTexts();
  BlowfishInitKey(Key(), 36);
  std::array<std::string, 3> values;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::array<std::string_view, 3> row = {texts[i], texts[i + 1], texts[i + 2]};
    DecryptFields(row, values);
    benchmark::DoNotOptimize(values);
    // Steps by 3 modulo 1022, so i+2 never passes index 1023: for example, i=1020 is followed by
    // 1023 % 1022 = 1. Each iteration counts as three items.
    i = (i + 3) % (texts.size() - 2);
  }
  state.SetItemsProcessed(state.iterations() * 3);
}

// The same steps as DecryptField with OpenSSL's Blowfish in the middle: hex
// to bytes, decipher the block, drop the padding, Windows-1252 to UTF-8.
std::string DecryptFieldOpenSsl(const std::string& text, const BF_KEY& key) {
  std::string bytes = HexToString(text);
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  // Deciphers every whole 8-byte block in place; a direction of 0 means decrypt in OpenSSL's
  // calls.
  for (std::size_t b = 0; b + 8 <= bytes.size(); b += 8)
    BF_ecb_encrypt(p + b, p + b, &key, 0);
  // The last deciphered byte gives the padding length. Only a length of 8 or less is removed, and
  // otherwise the bytes are kept whole.
  const auto pad = static_cast<unsigned char>(bytes.back());
  if (pad <= 8) bytes.resize(bytes.size() - pad);
  return text::Cp1252ToUtf8(bytes);
}

void DecryptFieldOpenSsl(benchmark::State& state) {
  const auto& texts = FieldTexts();
  const BF_KEY key = OpenSslKey();
  // texts[1] enciphers "7919" (1·7919, no ".5" since 1 % 3 ≠ 0). A mismatch means this baseline
  // does not match DecryptField, so the benchmark is skipped rather than timed.
  if (DecryptFieldOpenSsl(texts[1], key) != "7919") state.SkipWithError("baseline disagrees");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecryptFieldOpenSsl(texts[i], key));
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv) {
  using benchmark::RegisterBenchmark;
  // Each pair shares a name prefix and differs only in /Belvane or /OpenSSL; the goals below refer
  // to these names.
  RegisterBenchmark("EcbEncrypt64MiB/Belvane", EcbBelvane<true>)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("EcbEncrypt64MiB/OpenSSL", EcbOpenSsl<true>)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("EcbDecrypt64MiB/Belvane", EcbBelvane<false>)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("EcbDecrypt64MiB/OpenSSL", EcbOpenSsl<false>)->Unit(benchmark::kMillisecond);
  RegisterBenchmark("KeySetup36/Belvane", KeySetupBelvane)->Unit(benchmark::kMicrosecond);
  RegisterBenchmark("KeySetup36/OpenSSL", KeySetupOpenSsl)->Unit(benchmark::kMicrosecond);
  RegisterBenchmark("DecryptFieldOneBlock/Belvane", DecryptFieldBelvane);
  RegisterBenchmark("DecryptFieldOneBlock/OpenSSL", DecryptFieldOpenSsl);
  RegisterBenchmark("DecryptFieldsRowOfThree/Belvane", DecryptFieldsRowOfThree);
  using belvane::bench::Measure;
  // Builds a Measure naming a benchmark, one of its counters and an optional label.
  auto rate = [](const char* name, const char* counter, const char* label = "") {
    return Measure{name, counter, label};
  };
  // The Belvane per-value rate must be at least the OpenSSL rate, a ratio of 1.0.
  belvane::bench::AddRatioGoal(
      "DecryptField, one-block values (rate)",
      rate("DecryptFieldOneBlock/Belvane", "items_per_second"),
      rate("DecryptFieldOneBlock/OpenSSL", "items_per_second", "OpenSSL Blowfish, same steps"), 1.0,
      belvane::bench::Limit::AtLeast);
  belvane::bench::AddValueGoal("DecryptField, one-block values per second",
                               rate("DecryptFieldOneBlock/Belvane", "items_per_second"), 15e6,
                               belvane::bench::Limit::AtLeast, "values/s");
  // Three values deciphered together must run at least twice the OpenSSL rate for one value at a
  // time.
  belvane::bench::AddRatioGoal(
      "DecryptFields, one-block values three at a time (a catalogue row)",
      rate("DecryptFieldsRowOfThree/Belvane", "items_per_second"),
      rate("DecryptFieldOneBlock/OpenSSL", "items_per_second", "OpenSSL Blowfish, same steps"), 2.0,
      belvane::bench::Limit::AtLeast);
  // Both Belvane forms must also reach 15 million values per second on their own.
  belvane::bench::AddValueGoal("DecryptFields, one-block values three at a time per second",
                               rate("DecryptFieldsRowOfThree/Belvane", "items_per_second"), 15e6,
                               belvane::bench::Limit::AtLeast, "values/s");
  return belvane::bench::RunWithGoals(argc, argv);
}
