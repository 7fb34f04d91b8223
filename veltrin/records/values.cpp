/*
 * Defines how numbers, date-times, durations and untyped JSON are compared, hashed, converted or
 * written as text. Equality and hashing are kept in step: numbers that compare equal, such as 2
 * and 2.0, also hash alike, so a change to one side has to be matched on the other. A date-time is
 * held as microseconds since the epoch plus a UTC flag. Reading tries parseZonedFast first and
 * falls back to the pattern in tryParse; writing goes through civilFromDays for UTC and QDateTime
 * for local time. The JSON functions recurse through lists and maps and reuse the number hashes.
 */
#include "veltrin/records/values.h"

#include "veltrin/common/json.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace veltrin {

namespace detail {

// Each shift-xor and each multiplication by an odd constant can be undone, so with a 64-bit size_t
// two different integers never share a result. Zero hashes to zero.
size_t hashInteger(qint64 value) {
    quint64 x = quint64(value);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return size_t(x);
}

// NaN gets one fixed hash because Number and jsonEquals treat NaNs as equal whatever their bits.
// The range test has to come before the cast to qint64, which is undefined for values that do not
// fit; infinities and very large reals are hashed by their bits instead.
size_t hashDouble(double value) {
    if (std::isnan(value))
        return 0x7ff80000;
    // Integral doubles hash like the equal integer, so that 2 and 2.0 (which
    // are equal as general numbers and in untyped JSON) hash alike.
    if (std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return hashInteger(qint64(value));
    quint64 bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return hashInteger(qint64(bits));
}

// Comparing as double would round 9007199254740993 to 9007199254740992 and call the two equal.
bool numbersEqual(qint64 a, double b) {
    // long double holds every 64-bit integer and every double exactly.
    return static_cast<long double>(a) == static_cast<long double>(b);
}

QString doubleText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // It leaves out the point for whole values, so 2.0 arrives as "2" and gets ".0" added below,
    // while "1e+22" already shows that it is a real and stays as it is.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace detail

// --------------------------------------------------------------------- Number

qint64 Number::toInt() const {
    if (isInt())
        return std::get<qint64>(value_);
    // Reals are cut toward zero and limited to the 64-bit range, since casting a value outside it
    // is undefined: 2.9 gives 2, 1e30 the maximum and -1e30 the minimum. NaN becomes 0.
    const double d = std::get<double>(value_);
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

double Number::toDouble() const { return isInt() ? double(std::get<qint64>(value_)) : std::get<double>(value_); }

// Two integers are compared exactly and two reals as doubles, with NaN equal to NaN so that a
// value always equals itself. Mixed pairs go through numbersEqual, integer first.
bool Number::operator==(const Number &other) const {
    if (isInt() && other.isInt())
        return std::get<qint64>(value_) == std::get<qint64>(other.value_);
    if (!isInt() && !other.isInt()) {
        const double a = std::get<double>(value_), b = std::get<double>(other.value_);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    if (isInt())
        return detail::numbersEqual(std::get<qint64>(value_), std::get<double>(other.value_));
    return detail::numbersEqual(std::get<qint64>(other.value_), std::get<double>(value_));
}

size_t Number::hashCode() const {
    return isInt() ? detail::hashInteger(std::get<qint64>(value_)) : detail::hashDouble(std::get<double>(value_));
}

QString Number::toString() const {
    return isInt() ? QString::number(std::get<qint64>(value_)) : detail::doubleText(std::get<double>(value_));
}

// ------------------------------------------------------------------- DateTime

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMicrosPerDay = 86400 * kMicrosPerSecond;

// Division rounding down rather than toward zero, which times before the epoch need: -1 by 1000
// gives -1 here, not 0, so the remainder the callers work out is never negative.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
qint64 daysFromCivil(qint64 y, int m, int d) {
    // Years are counted from March, so that a leap day comes last and the month lengths follow one
    // formula; January and February belong to the year before. For 1970-01-01 this gives year
    // 1969, era 4 and day 306 of the year, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    qint64 year;
    int month;
    int day;
};

Civil civilFromDays(qint64 z) {
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // Takes out the leap days gathered within the 400-year era before dividing by 365. For day 0,
    // doe is 135080 and (135080 - 92 + 3 - 0) / 365 gives 369, the year 1969 counted from March.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February move back to the following calendar year, undoing the shift in
    // daysFromCivil.
    return {yoe + era * 400 + (m <= 2), m, d};
}

// Expects a month from 1 to 12, since it indexes the table directly; the parsers test the month
// before calling it.
int daysInMonth(qint64 year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return days[month - 1];
}

QString pad(qint64 value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// Years outside 0 to 9999 get a sign and at least six digits, as tryParse requires: -1 becomes
// "-000001" and 12345 becomes "+012345".
QString yearText(qint64 year) {
    if (year >= 0 && year <= 9999)
        return pad(year, 4);
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(std::llabs(year), 6);
}

} // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 micros, bool isUtc) {
    DateTime t;
    t.micros_ = micros;
    t.utc_ = isUtc;
    return t;
}

// The instant is kept with milliseconds as its finest part. Only a Qt::UTC value is marked as UTC;
// one with another time spec will be shown in local time.
DateTime DateTime::fromQDateTime(const QDateTime &value) {
    return fromMicrosecondsSinceEpoch(value.toMSecsSinceEpoch() * 1000, value.timeSpec() == Qt::UTC);
}

DateTime DateTime::now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return fromMicrosecondsSinceEpoch(std::chrono::duration_cast<std::chrono::microseconds>(now).count(), false);
}

// Rounds down, so that toIso8601String always finds a remainder of 0 to 999 microseconds, before
// the epoch too.
qint64 DateTime::millisecondsSinceEpoch() const { return floorDiv(micros_, 1000); }

QDateTime DateTime::toQDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), utc_ ? Qt::UTC : Qt::LocalTime);
}

QString DateTime::toIso8601String() const {
    const qint64 ms = millisecondsSinceEpoch();
    const int microPart = int(micros_ - ms * 1000);
    qint64 year;
    int month, day, hour, minute, second, milli;
    if (utc_) {
        // Rounding down keeps the time within the day positive. One microsecond before the epoch
        // is day -1 with 86399999999 microseconds, written as 1969-12-31T23:59:59.999999Z.
        const qint64 days = floorDiv(micros_, kMicrosPerDay);
        const qint64 inDay = micros_ - days * kMicrosPerDay;
        const Civil c = civilFromDays(days);
        year = c.year;
        month = c.month;
        day = c.day;
        hour = int(inDay / (3600 * kMicrosPerSecond));
        minute = int(inDay / (60 * kMicrosPerSecond) % 60);
        second = int(inDay / kMicrosPerSecond % 60);
        milli = int(inDay / 1000 % 1000);
    } else {
        // QDateTime supplies the local zone's offset for that instant but carries only
        // milliseconds; microPart holds the rest.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        year = local.date().year();
        month = local.date().month();
        day = local.date().day();
        hour = local.time().hour();
        minute = local.time().minute();
        second = local.time().second();
        milli = local.time().msec();
    }
    QString out = yearText(year) + u'-' + pad(month, 2) + u'-' + pad(day, 2) + u'T' + pad(hour, 2) + u':' +
                  pad(minute, 2) + u':' + pad(second, 2) + u'.' + pad(milli, 3);
    // The last three digits appear only when they are not all zero: 123456 microseconds end in
    // ".123456", 123000 in ".123".
    if (microPart != 0)
        out += pad(microPart, 3);
    if (utc_)
        out += u'Z';
    return out;
}

namespace {

// The form the core and our own writer use, "2024-01-02T03:04:05.123456Z" or
// with an offset "+08:00", parsed without the general pattern: connection
// lists carry thousands of these. Anything else (local times, other
// spellings, out-of-range fields) is left to the general parser, so both
// ways give the same value. False: not handled here.
// The range of the date-time type: 100,000,000 days either side of the
// epoch. Six-digit years reach far past it (and past 64-bit microseconds).
constexpr qint64 kMaxEpochMicros = qint64(100'000'000) * 86400 * 1'000'000;

bool withinRange(qint64 seconds, qint64 fraction) {
    // Needs 128 bits: year 999999 lies about 3.15e13 seconds from the epoch, which in microseconds
    // is more than 64 bits can hold.
    const __int128 micros = __int128(seconds) * 1'000'000 + fraction;
    return micros >= -kMaxEpochMicros && micros <= kMaxEpochMicros;
}

template <typename Ch> [[gnu::always_inline]] inline int digitAt(const Ch *s, std::size_t i) {
    const auto c = s[i];
    return c >= Ch('0') && c <= Ch('9') ? int(c - Ch('0')) : -1;
}

template <typename Ch> [[gnu::always_inline]] inline int twoDigitsAt(const Ch *s, std::size_t i) {
    const int a = digitAt(s, i), b = digitAt(s, i + 1);
    return a < 0 || b < 0 ? -1 : a * 10 + b;
}

// Reads bytes and UTF-16 units alike. It writes to out only on success, so a false result leaves
// the caller's value untouched and the text free for the general parser.
template <typename Ch> bool parseZonedFast(const Ch *s, std::size_t n, DateTime &out) {
    // The shortest accepted form, "2024-01-02T03:04:05Z", has 20 characters. Testing the length
    // first keeps the fixed positions read here and below within the text.
    if (n < 20 || s[4] != Ch('-') || s[7] != Ch('-') || (s[10] != Ch('T') && s[10] != Ch(' ')) || s[13] != Ch(':') ||
        s[16] != Ch(':'))
        return false;
    const int y1 = twoDigitsAt(s, 0), y2 = twoDigitsAt(s, 2), month = twoDigitsAt(s, 5), day = twoDigitsAt(s, 8),
              hour = twoDigitsAt(s, 11), minute = twoDigitsAt(s, 14), second = twoDigitsAt(s, 17);
    if (y1 < 0 || y2 < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    const qint64 year = y1 * 100 + y2;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return false;
    std::size_t i = 19;
    qint64 fraction = 0;
    if (i < n && (s[i] == Ch('.') || s[i] == Ch(','))) {
        ++i;
        const std::size_t start = i;
        // Only six digits count, the rest are skipped, and short fractions are filled with zeros:
        // ".5" becomes 500000 and ".1234567" becomes 123456.
        int kept = 0;
        while (i < n && digitAt(s, i) >= 0) {
            if (kept < 6) {
                fraction = fraction * 10 + digitAt(s, i);
                ++kept;
            }
            ++i;
        }
        if (i == start)
            return false;
        for (; kept < 6; ++kept)
            fraction *= 10;
    }
    qint64 offsetMinutes = 0;
    // The zone must end the text exactly. A text without one means local time and is left to
    // tryParse.
    if (i + 1 == n && (s[i] == Ch('Z') || s[i] == Ch('z'))) {
        // UTC
    } else if (i + 6 == n && (s[i] == Ch('+') || s[i] == Ch('-')) && s[i + 3] == Ch(':')) {
        const int offHour = twoDigitsAt(s, i + 1), offMinute = twoDigitsAt(s, i + 4);
        if (offHour < 0 || offMinute < 0 || offHour > 23 || offMinute > 59)
            return false;
        offsetMinutes = (offHour * 60 + offMinute) * (s[i] == Ch('-') ? -1 : 1);
    } else {
        return false;
    }
    // The offset is subtracted to reach UTC: 2024-01-02T03:00:00+08:00 has 480 minutes and becomes
    // 2024-01-01T19:00:00Z. Four-digit years stay well inside kMaxEpochMicros, so no range test is
    // needed here.
    const qint64 seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    out = DateTime::fromMicrosecondsSinceEpoch(seconds * kMicrosPerSecond + fraction, true);
    return true;
}

} // namespace

// Text in the usual zoned form is read without building a QString. Anything else goes through
// parse, which throws FormatError when the text is no date.
DateTime DateTime::parseUtf8(std::string_view text) {
    DateTime value;
    if (parseZonedFast(text.data(), text.size(), value))
        return value;
    return parse(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

std::optional<DateTime> DateTime::tryParse(const QString &text) {
    {
        DateTime value;
        if (parseZonedFast(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()), value))
            return value;
    }
    // Separators are optional and so is the time, so "20240102" is read as local midnight of
    // 2024-01-02. Groups 1 to 7 are the fields down to the fraction, 8 the whole zone, and 9 to 11
    // the offset's sign, hours and minutes.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString yearPart = m.captured(1);
    // Six-digit years carry a sign; a bare six-digit run is not a year.
    if (yearPart.size() > 4 && yearPart[0] != u'+' && yearPart[0] != u'-')
        return std::nullopt;
    const qint64 year = yearPart.toLongLong();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    qint64 fraction = 0;
    if (!m.captured(7).isEmpty()) {
        // Microsecond precision; further digits are cut off.
        const QString digits = (m.captured(7) + QStringLiteral("000000")).left(6);
        fraction = digits.toLongLong();
    }
    const bool zoned = !m.captured(8).isEmpty();
    qint64 micros;
    if (zoned) {
        qint64 offsetMinutes = 0;
        // Group 9 is empty for "Z", which leaves the offset at zero.
        if (!m.captured(9).isEmpty()) {
            const int offHour = m.captured(10).toInt();
            const int offMinute = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
            if (offHour > 23 || offMinute > 59)
                return std::nullopt;
            offsetMinutes = (offHour * 60 + offMinute) * (m.captured(9) == u"-" ? -1 : 1);
        }
        const qint64 seconds =
            daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
        // Has to come before the multiplication below, which could overflow for six-digit years.
        if (!withinRange(seconds, fraction))
            return std::nullopt;
        micros = seconds * kMicrosPerSecond + fraction;
    } else {
        if (year < 1 || year > 9999)
            return std::nullopt;
        const QDateTime local(QDate(int(year), month, day), QTime(hour, minute, second), Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        // The fraction is added afterwards because QTime holds no microseconds; the local time
        // passed in has whole seconds only.
        micros = local.toMSecsSinceEpoch() * 1000 + fraction;
    }
    return fromMicrosecondsSinceEpoch(micros, zoned);
}

DateTime DateTime::parse(const QString &text) {
    if (auto value = tryParse(text))
        return *value;
    throw FormatError(QStringLiteral("Invalid date format"), text);
}

// The sign is written once in front and the hours are not wrapped into days: 26 hours give
// "26:00:00.000000" and minus 1.5 seconds "-0:00:01.500000".
QString durationText(Duration value) {
    qint64 micros = value.count();
    QString sign;
    if (micros < 0) {
        sign = QStringLiteral("-");
        micros = -micros;
    }
    const qint64 hours = micros / (3600 * kMicrosPerSecond);
    const qint64 minutes = micros / (60 * kMicrosPerSecond) % 60;
    const qint64 seconds = micros / kMicrosPerSecond % 60;
    return sign + QString::number(hours) + u':' + pad(minutes, 2) + u':' + pad(seconds, 2) + u'.' +
           pad(micros % kMicrosPerSecond, 6);
}

// ----------------------------------------------------------- untyped JSON

namespace {

// Brings the three JSON number kinds to one type so that jsonEquals compares them by value.
// Returns false and leaves out unset for anything that is not a number.
bool numberValue(const Json &v, long double &out) {
    switch (v.type()) {
    case Json::value_t::number_integer:
        out = static_cast<long double>(v.get<std::int64_t>());
        return true;
    case Json::value_t::number_unsigned:
        out = static_cast<long double>(v.get<std::uint64_t>());
        return true;
    case Json::value_t::number_float:
        out = static_cast<long double>(v.get<double>());
        return true;
    default:
        return false;
    }
}

} // namespace

// Numbers are equal across kinds, so 2 equals 2.0 at every depth; other values must share a type.
// Lists compare in order, maps by key whatever their order.
bool jsonEquals(const Json &a, const Json &b) {
    if (&a == &b)
        return true;
    long double x, y;
    if (numberValue(a, x) && numberValue(b, y))
        return x == y || (std::isnan(x) && std::isnan(y));
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        // With equal sizes and unique keys, finding each entry of a in b is enough. Larger maps
        // get a hash index of b first, so that a lookup does not depend on how the object type
        // searches its keys.
        if (a.size() <= 16) {
            for (auto it = a.begin(); it != a.end(); ++it) {
                const auto other = b.find(it.key());
                if (other == b.end() || !jsonEquals(it.value(), *other))
                    return false;
            }
            return true;
        }
        // The keys are views into b, so the index is valid only while b stays unchanged.
        std::unordered_map<std::string_view, const Json *> index;
        index.reserve(b.size());
        for (auto it = b.begin(); it != b.end(); ++it)
            index.emplace(it.key(), &it.value());
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = index.find(it.key());
            if (other == index.end() || !jsonEquals(it.value(), *other->second))
                return false;
        }
        return true;
    }
    case Json::value_t::array: {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!jsonEquals(a[i], b[i]))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

// Must give equal hashes wherever jsonEquals says equal, so a change to either one concerns both.
size_t jsonHash(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
        return 0x2545F491;
    case Json::value_t::boolean:
        return value.get<bool>() ? 1231 : 1237;
    case Json::value_t::number_integer:
        return detail::hashInteger(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // Values that fit are hashed as signed integers, so 5 hashes alike in both integer kinds.
        // Larger ones go through double to match an equal real, such as 9223372036854775808.0;
        // neighbours may then share a hash, which equality still tells apart.
        return u <= std::uint64_t(std::numeric_limits<qint64>::max()) ? detail::hashInteger(qint64(u))
                                                                      : detail::hashDouble(double(u));
    }
    case Json::value_t::number_float:
        return detail::hashDouble(value.get<double>());
    case Json::value_t::string:
        return std::hash<std::string>()(value.get_ref<const std::string &>());
    case Json::value_t::array: {
        size_t h = 0x3c6ef372;
        for (const Json &element : value)
            h = detail::hashMix(h, jsonHash(element));
        return h;
    }
    case Json::value_t::object: {
        // Entry hashes are added up, and addition ignores order, so maps with the same entries in
        // a different order hash alike.
        size_t h = 0xbb67ae85;
        for (auto it = value.begin(); it != value.end(); ++it)
            h += detail::hashMix(std::hash<std::string>()(it.key()), jsonHash(it.value())) * 0x9e3779b97f4a7c15ULL + 1;
        return h;
    }
    default:
        return std::hash<std::string>()(value.dump());
    }
}

// Compact JSON with non-ASCII characters kept as they are. Invalid UTF-8 is replaced by a
// substitute character, where the default handler would throw.
QString jsonText(const Json &value) {
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace veltrin
