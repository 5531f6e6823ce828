#include "db/sqlfunctions.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double kPi = 3.141592653589793;

// strerror_r comes in a GNU and an XSI flavour; these overloads accept either result.
[[maybe_unused]] const char *errorText(int, const char *buffer)
{
    return buffer;
}
[[maybe_unused]] const char *errorText(const char *text, const char *)
{
    return text;
}

// strerror itself is not safe on the worker threads that run statements concurrently.
void resultErrno(sqlite3_context *ctx, int error)
{
    char buffer[128] = {};
#ifdef _WIN32
    strerror_s(buffer, sizeof buffer, error);
    sqlite3_result_error(ctx, buffer, -1);
#else
    sqlite3_result_error(ctx, errorText(strerror_r(error, buffer, sizeof buffer), buffer), -1);
#endif
}

// The computation ran with errno cleared: a domain or range error fails the call.
void resultChecked(sqlite3_context *ctx, double value)
{
    if (errno != 0)
        resultErrno(ctx, errno);
    else
        sqlite3_result_double(ctx, value);
}

using Unary = double (*)(double);
using Binary = double (*)(double, double);

template <Unary F> void unaryMath(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    const double x = sqlite3_value_double(argv[0]);
    errno = 0;
    resultChecked(ctx, F(x));
}

template <Binary F, bool Checked> void binaryMath(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    const double a = sqlite3_value_double(argv[0]);
    const double b = sqlite3_value_double(argv[1]);
    errno = 0;
    const double value = F(a, b);
    if (Checked)
        resultChecked(ctx, value);
    else
        sqlite3_result_double(ctx, value);
}

double acosOf(double x)
{
    return std::acos(x);
}
double asinOf(double x)
{
    return std::asin(x);
}
double atanOf(double x)
{
    return std::atan(x);
}
double atan2Of(double y, double x)
{
    return std::atan2(y, x);
}
double acoshOf(double x)
{
    return std::acosh(x);
}
double asinhOf(double x)
{
    return std::asinh(x);
}
double atanhOf(double x)
{
    return std::atanh(x);
}
double cosOf(double x)
{
    return std::cos(x);
}
double sinOf(double x)
{
    return std::sin(x);
}
double tanOf(double x)
{
    return std::tan(x);
}
double cotOf(double x)
{
    return 1.0 / std::tan(x);
}
double coshOf(double x)
{
    return std::cosh(x);
}
double sinhOf(double x)
{
    return std::sinh(x);
}
double tanhOf(double x)
{
    return std::tanh(x);
}
double cothOf(double x)
{
    return 1.0 / std::tanh(x);
}
double degreesOf(double x)
{
    return x * 180.0 / kPi;
}
double radiansOf(double x)
{
    return x * kPi / 180.0;
}
double expOf(double x)
{
    return std::exp(x);
}
double logOf(double x)
{
    return std::log(x);
}
double log10Of(double x)
{
    return std::log10(x);
}
double powerOf(double b, double e)
{
    return std::pow(b, e);
}
double sqrtOf(double x)
{
    return std::sqrt(x);
}

// Saturates like SQLite's own real-to-integer conversion instead of overflowing.
sqlite3_int64 saturatedInt64(double x)
{
    if (x >= 9223372036854775808.0)
        return INT64_MAX;
    if (x < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<sqlite3_int64>(x);
}

void square(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        // Wraps on overflow, computed unsigned so that the wrap is well defined.
        const auto x = static_cast<std::uint64_t>(sqlite3_value_int64(argv[0]));
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(x * x));
        return;
    }
    const double x = sqlite3_value_double(argv[0]);
    sqlite3_result_double(ctx, x * x);
}

void sign(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        const sqlite3_int64 x = sqlite3_value_int64(argv[0]);
        sqlite3_result_int64(ctx, (x > 0) - (x < 0));
        return;
    }
    const double x = sqlite3_value_double(argv[0]);
    sqlite3_result_double(ctx, (x > 0.0) - (x < 0.0));
}

template <Unary Round> void rounding(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    else
        sqlite3_result_int64(ctx, saturatedInt64(Round(sqlite3_value_double(argv[0]))));
}

double ceilOf(double x)
{
    return std::ceil(x);
}
double floorOf(double x)
{
    return std::floor(x);
}

void pi(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_double(ctx, kPi);
}

void monthQuarter(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    const sqlite3_int64 month = sqlite3_value_int64(argv[0]);
    if (month < 1 || month > 12)
        resultErrno(ctx, ENODEV);
    else
        sqlite3_result_int64(ctx, (month + 2) / 3);
}
} // namespace

const SqlFunctionTable &mathFunctions()
{
    static const SqlFunctionTable table = {
        {"acos", 1, unaryMath<acosOf>, nullptr, nullptr},
        {"asin", 1, unaryMath<asinOf>, nullptr, nullptr},
        {"atan", 1, unaryMath<atanOf>, nullptr, nullptr},
        {"atn2", 2, binaryMath<atan2Of, false>, nullptr, nullptr},
        {"atan2", 2, binaryMath<atan2Of, false>, nullptr, nullptr},
        {"acosh", 1, unaryMath<acoshOf>, nullptr, nullptr},
        {"asinh", 1, unaryMath<asinhOf>, nullptr, nullptr},
        {"atanh", 1, unaryMath<atanhOf>, nullptr, nullptr},
        {"cos", 1, unaryMath<cosOf>, nullptr, nullptr},
        {"sin", 1, unaryMath<sinOf>, nullptr, nullptr},
        {"tan", 1, unaryMath<tanOf>, nullptr, nullptr},
        {"cot", 1, unaryMath<cotOf>, nullptr, nullptr},
        {"cosh", 1, unaryMath<coshOf>, nullptr, nullptr},
        {"sinh", 1, unaryMath<sinhOf>, nullptr, nullptr},
        {"tanh", 1, unaryMath<tanhOf>, nullptr, nullptr},
        {"coth", 1, unaryMath<cothOf>, nullptr, nullptr},
        {"degrees", 1, unaryMath<degreesOf>, nullptr, nullptr},
        {"radians", 1, unaryMath<radiansOf>, nullptr, nullptr},
        {"exp", 1, unaryMath<expOf>, nullptr, nullptr},
        {"log", 1, unaryMath<logOf>, nullptr, nullptr},
        {"log10", 1, unaryMath<log10Of>, nullptr, nullptr},
        {"power", 2, binaryMath<powerOf, true>, nullptr, nullptr},
        {"sqrt", 1, unaryMath<sqrtOf>, nullptr, nullptr},
        {"square", 1, square, nullptr, nullptr},
        {"sign", 1, sign, nullptr, nullptr},
        {"ceil", 1, rounding<ceilOf>, nullptr, nullptr},
        {"floor", 1, rounding<floorOf>, nullptr, nullptr},
        {"pi", 0, pi, nullptr, nullptr},
        {"monthQuarter", 1, monthQuarter, nullptr, nullptr},
    };
    return table;
}
