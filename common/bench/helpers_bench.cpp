// Calendar and text conversions, each beside an outside reference run in the
// same process (ICU's Persian calendar, iconv): read the ratios, not the times.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

#include "vistrel/calendar.h"
#include "vistrel/text_convert.h"

namespace {

using namespace vistrel;

// Day number 2447892, which is 3652 days before the 2451544 of 1 January 2000. The
// Gregorian-to-Persian benchmarks both start here, so they convert the same dates.
const int64_t kFirstDay = GregorianToJulianDay(1990, 1, 1);
// The window covers 36500 consecutive days, 1 January 1990 to 6 December 2089, so leap years and
// month ends of both calendars are included.
constexpr int64_t kDays = 36500;

void BM_GregorianToPersian(benchmark::State& state) {
    int64_t n = kFirstDay;
    for (auto _ : state) {
        int gy, gm, gd, py, pm, pd;
        // Stepping a day number avoids calendar carries in the loop, but the measured time then
        // covers two conversions: day number to Gregorian, then Gregorian to Persian.
        JulianDayToGregorian(n, &gy, &gm, &gd, nullptr);
        GregorianToPersian(gy, gm, gd, &py, &pm, &pd);
        benchmark::DoNotOptimize(py + pm + pd);
        if (++n == kFirstDay + kDays) n = kFirstDay;
    }
}
BENCHMARK(BM_GregorianToPersian);

void BM_IcuGregorianToPersian(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone it is given, so it gets a clone of ICU's shared GMT
    // object. GMT keeps each midnight below on its own date.
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("@calendar=persian"), status));
    int64_t n = kFirstDay;
    for (auto _ : state) {
        // 2440587 is the day number of 1 January 1970, so the first pass gives 2447892 - 2440587 =
        // 7305 days, or 631152000000 ms. ICU works out the fields lazily, so the get calls belong
        // in the measured work.
        cal->setTime(UDate(double(n - 2440587) * 86400000.0), status);
        benchmark::DoNotOptimize(cal->get(UCAL_EXTENDED_YEAR, status) + cal->get(UCAL_MONTH, status) +
                                 cal->get(UCAL_DATE, status));
        if (++n == kFirstDay + kDays) n = kFirstDay;
    }
}
BENCHMARK(BM_IcuGregorianToPersian);

void BM_PersianToGregorian(benchmark::State& state) {
    int y = 1369, m = 1, d = 1;
    for (auto _ : state) {
        int gy, gm, gd;
        PersianToGregorian(y, m, d, &gy, &gm, &gd);
        benchmark::DoNotOptimize(gy + gm + gd);
        // Carries day into month and month into year: 29/12/1369 steps to 1/1/1370, since 1369 is
        // not leap. After 1470 it returns to 1369. The PersianMonthDays call is timed too.
        if (++d > PersianMonthDays(m, y)) { d = 1; if (++m > 12) { m = 1; if (++y > 1470) y = 1369; } }
    }
}
BENCHMARK(BM_PersianToGregorian);

const std::wstring& SampleText() {
    static const std::wstring text = [] {
        std::wstring t;
        // Each repeat is 19 characters, 7 Chinese and 12 ASCII, so the text has 1216 characters:
        // 1664 bytes in GBK, 2112 in UTF-8.
        for (int i = 0; i < 64; ++i) t += L"\u5927\u5385\u6444\u50CF\u673A Camera-01 \u901A\u9053 ";
        return t;
    }();
    return text;
}

void BM_WideToGbk(benchmark::State& state) {
    const std::wstring& text = SampleText();
    for (auto _ : state) benchmark::DoNotOptimize(WideToGbk(text));
    // Throughput counts input bytes, here wide characters; the GBK-to-wide pair counts GBK bytes,
    // so rates compare within a pair, not across directions.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_WideToGbk);

void BM_IconvWideToGbk(benchmark::State& state) {
    const std::wstring& text = SampleText();
    iconv_t cd = iconv_open("CP936", "WCHAR_T");
    // A GBK character takes at most two bytes, so the result fits. The buffer is allocated once,
    // outside the timed loop.
    std::string out(text.size() * 2 + 16, '\0');
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
        // iconv advances both pointers and decreases both counts, so all four are set again on
        // every pass.
        size_t il = text.size() * sizeof(wchar_t), ol = out.size();
        char* op = &out[0];
        // Null buffers return the descriptor to its initial state, so no pass depends on the one
        // before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &il, &op, &ol);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * sizeof(wchar_t)));
}
BENCHMARK(BM_IconvWideToGbk);

void BM_GbkToWide(benchmark::State& state) {
    // The input is converted before the loop and stays out of the timing.
    const std::string gbk = WideToGbk(SampleText());
    for (auto _ : state) benchmark::DoNotOptimize(GbkToWide(gbk));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gbk.size()));
}
BENCHMARK(BM_GbkToWide);

void BM_IconvGbkToWide(benchmark::State& state) {
    const std::string gbk = WideToGbk(SampleText());
    iconv_t cd = iconv_open("WCHAR_T", "CP936");
    // Every wide character comes from at least one GBK byte, so one wchar_t per input byte is
    // enough.
    std::string out(gbk.size() * sizeof(wchar_t) + 16, '\0');
    for (auto _ : state) {
        char* in = const_cast<char*>(gbk.data());
        size_t il = gbk.size(), ol = out.size();
        char* op = &out[0];
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &il, &op, &ol);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gbk.size()));
}
BENCHMARK(BM_IconvGbkToWide);

void BM_WideToUtf8(benchmark::State& state) {
    const std::wstring& text = SampleText();
    for (auto _ : state) benchmark::DoNotOptimize(WideToUtf8(text));
}
BENCHMARK(BM_WideToUtf8);

void BM_IconvWideToUtf8(benchmark::State& state) {
    const std::wstring& text = SampleText();
    iconv_t cd = iconv_open("UTF-8", "WCHAR_T");
    // Four bytes is the longest UTF-8 form of a character.
    std::string out(text.size() * 4 + 16, '\0');
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
        size_t il = text.size() * sizeof(wchar_t), ol = out.size();
        char* op = &out[0];
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &il, &op, &ol);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
}
BENCHMARK(BM_IconvWideToUtf8);

void BM_Utf8ToWide(benchmark::State& state) {
    const std::string utf8 = WideToUtf8(SampleText());
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToWide(utf8));
}
BENCHMARK(BM_Utf8ToWide);

}  // namespace

// The BENCHMARK lines register their functions during static initialisation; main runs them
// afterwards, when kFirstDay already has its value.
BENCHMARK_MAIN();
