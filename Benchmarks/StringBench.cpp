// Cost of the checked Format against the C library's unchecked formatting of the same pattern,
// and of the table-driven case-insensitive comparison.
#include "Platform/String.h"

#include <benchmark/benchmark.h>

#include <cwchar>

namespace {

// The output string is built outside the loop, so its construction is not timed.
void BM_FormatChecked(benchmark::State& state) {
  const CString path(L"/opt/host/plugins/libSample.so");
  CString out;
  for (auto _ : state) {
    out.Format(L"The library %s is larger than %I64d bytes (%08x).", path, 2000000LL, 0xE0001234u);
    benchmark::DoNotOptimize(out.GetString());
  }
}
BENCHMARK(BM_FormatChecked);

// Must produce the same text as the checked case to stay comparable; %ls and %lld stand in for %s
// and %I64d because standard wide formatting reads %s as a narrow string.
void BM_FormatLibrary(benchmark::State& state) {
  const wchar_t* path = L"/opt/host/plugins/libSample.so";
  wchar_t out[256];
  for (auto _ : state) {
    std::swprintf(out, 256, L"The library %ls is larger than %lld bytes (%08x).", path, 2000000LL, 0xE0001234u);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FormatLibrary);

void BM_CompareNoCase(benchmark::State& state) {
  // The strings differ only in case, in ASCII, Latin and Cyrillic letters, so no mismatch can end
  // the comparison early.
  const CString a(L"Plugin.Descriptor.\u00c4\u0416.XML");
  const CString b(L"plugin.descriptor.\u00e4\u0436.xml");
  for (auto _ : state) benchmark::DoNotOptimize(a.CompareNoCase(b));
}
BENCHMARK(BM_CompareNoCase);

void BM_Utf8RoundTrip(benchmark::State& state) {
  // Mixes characters that take one, two and three bytes in UTF-8.
  const CString text(L"/home/user/Pl\u00fcg-ins/\u65e5\u672c/libSample.so");
  for (auto _ : state) benchmark::DoNotOptimize(CString::FromUtf8(text.ToUtf8()));
}
BENCHMARK(BM_Utf8RoundTrip);

}  // namespace

BENCHMARK_MAIN();
