#include "comlink/FileEngine.h"

#include <algorithm>
#include <ctime>

namespace kestrova {
namespace {

constexpr long kSecondsPerDay = 86400;

// Far beyond any file time, yet small enough that the date arithmetic below
// cannot overflow whatever a peer puts into its offer (about 34 000 years).
constexpr long kSecondsLimit = 1L << 40;

long FloorDiv(long a, long b) {
  const long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The local zone described as a Windows time-zone record does it: minutes,
// with UTC = local + bias in standard time and UTC = local + bias +
// daylightBias in daylight time. The C library has no such record, so it is
// read off the zone's offsets in the middle of January and of July of the
// year in question; whichever of the two is not daylight time is standard
// (in the southern hemisphere that is July).
struct ZoneRecord {
  long bias = 0;
  long standardBias = 0;
  long daylightBias = 0;
  bool hasDaylightRule = false;
};

ZoneRecord LocalZone(int year) {
  ::tzset();  // a changed TZ must be seen; localtime_r need not look
  auto probe = [year](int month, std::tm& out) {
    const std::time_t t = (FileEngine::DayNumber(year, month, 15) - kUnixEpochDayNumber) * kSecondsPerDay + 43200;
    return ::localtime_r(&t, &out) != nullptr;
  };
  std::tm january{};
  std::tm july{};
  if (!probe(1, january) || !probe(7, july)) return {};
  ZoneRecord zone;
  const bool januaryDaylight = january.tm_isdst > 0;
  const bool julyDaylight = july.tm_isdst > 0;
  const std::tm& standard = (januaryDaylight && !julyDaylight) ? july : january;
  zone.bias = -standard.tm_gmtoff / 60;
  if (januaryDaylight != julyDaylight) {
    const std::tm& daylight = januaryDaylight ? january : july;
    zone.hasDaylightRule = true;
    zone.daylightBias = -(daylight.tm_gmtoff - standard.tm_gmtoff) / 60;
  }
  return zone;
}

}  // namespace

std::string FileEngine::Resolved(const std::string& name) const {
  if (baseFolder_.empty() || (!name.empty() && name.front() == '/')) return name;
  return baseFolder_.back() == '/' ? baseFolder_ + name : baseFolder_ + "/" + name;
}

long FileEngine::DayNumber(int year, int month, int day) {
  // Integer division truncating towards zero is part of the algorithm:
  // (m - 14) / 12 is -1 for January and February and 0 otherwise.
  const long y = year;
  const long m = month;
  const long d = day;
  const long a = (m - 14) / 12;
  return d - 32075 + 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - a * 12) / 12 - 3 * ((y + 4900 + a) / 100) / 4;
}

void FileEngine::DateFromDayNumber(long dayNumber, int& year, int& month, int& day) {
  long l = dayNumber + 68569;
  const long n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  const long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const long j = 80 * l / 2447;
  day = static_cast<int>(l - 2447 * j / 80);
  l = j / 11;
  month = static_cast<int>(j + 2 - 12 * l);
  year = static_cast<int>(100 * (n - 49) + i + l);
}

void FileEngine::SetFromUnixTime(long seconds) {
  seconds = std::clamp(seconds, -kSecondsLimit, kSecondsLimit);
  int year = 0;
  int month = 0;
  int day = 0;
  DateFromDayNumber(FloorDiv(seconds, kSecondsPerDay) + kUnixEpochDayNumber, year, month, day);

  // The stored time is the local reading plus the bias, plus standard and
  // daylight bias whenever the zone has a daylight rule at all - whatever
  // the season of `seconds`. The season is ignored on purpose: every
  // receiver stamps a given offer with the same time, summer or winter.
  const ZoneRecord zone = LocalZone(year);
  long stored = seconds + 60 * zone.bias;
  if (zone.hasDaylightRule) stored += 60 * (zone.standardBias + zone.daylightBias);

  // Floor division: a local time just after the epoch in a zone east of
  // Greenwich lands on 31 December 1969, not on a negative hour of 1 January.
  const long days = FloorDiv(stored, kSecondsPerDay);
  const long rest = stored - days * kSecondsPerDay;
  SetDateFromDayNumber(days + kUnixEpochDayNumber);
  hour_ = static_cast<int>(rest / 3600);
  minute_ = static_cast<int>(rest / 60 % 60);
  second_ = static_cast<int>(rest % 60);
}

void FileEngine::SetDateFromDayNumber(long dayNumber) {
  DateFromDayNumber(dayNumber, year_, month_, day_);
}

long FileEngine::GetUnixTime() const {
  const long dayNumber = GetDayNumber();
  if (dayNumber < kUnixEpochDayNumber) return 0;
  return (dayNumber - kUnixEpochDayNumber) * kSecondsPerDay + 3600L * hour_ + 60L * minute_ + second_;
}

long FileEngine::GetDayNumber() const {
  return DayNumber(year_, month_, day_);
}

void FileEngine::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  year_ = year;
  month_ = month;
  day_ = day;
  hour_ = hour;
  minute_ = minute;
  second_ = second;
}

void FileEngine::GetDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) const {
  year = year_;
  month = month_;
  day = day_;
  hour = hour_;
  minute = minute_;
  second = second_;
}

}  // namespace kestrova
