/*
 * Turns C math routines into SQL functions and lists them for registration. The templates take the
 * routine as a template argument, so each instance is a plain function with the signature SQLite
 * calls. Handlers that have arguments let a NULL end the call first, then read numbers, compute
 * and set one result. Errors of the checked routines travel through errno, which is cleared just
 * before the computation and read right after it. square, sign and the rounding functions look at
 * the storage class first, so integers do not pass through double.
 */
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
    // The GNU variant may return a constant string and leave the buffer untouched, so the returned
    // pointer is the one to use.
    return text;
}

// strerror itself is not safe on the worker threads that run statements concurrently.
void resultErrno(sqlite3_context *ctx, int error)
{
    // SQLite copies the error message, so a buffer on the stack is enough.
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

// The standard functions are passed by address; the target type picks the double overload.
using Unary = double (*)(double);
using Binary = double (*)(double, double);

// Text that is not a number reads as 0.0. Where the math library reports through errno, sqrt(-1)
// ends as an SQL error and not as a NaN, which SQLite would turn into NULL.
template <Unary F> void unaryMath(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    const double x = sqlite3_value_double(argv[0]);
    // Library functions do not reset errno on success, so a value left by earlier code would fail
    // a good call.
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
    // With Checked false, as for atan2, the value is returned whatever errno says.
    if (Checked)
        resultChecked(ctx, value);
    else
        sqlite3_result_double(ctx, value);
}

double cotOf(double x)
{
    return 1.0 / std::tan(x);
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

// Saturates like SQLite's own real-to-integer conversion instead of overflowing.
sqlite3_int64 saturatedInt64(double x)
{
    // The bound is 2^63, which a double holds exactly; INT64_MAX itself has no exact double.
    if (x >= 9223372036854775808.0)
        return INT64_MAX;
    // The comparison is strict because -2^63 still fits the integer type.
    if (x < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<sqlite3_int64>(x);
}

// An integer gives an integer; other types, numeric text included, give a real, so '3' becomes
// 9.0.
void square(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        // Wraps on overflow, computed unsigned so that the wrap is well defined.
        const auto x = static_cast<std::uint64_t>(sqlite3_value_int64(argv[0]));
        // For example 4294967296, which is 2^32, squares to 2^64 and wraps to 0.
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
        // The difference of the two comparisons is 1, 0 or -1; for -5 it is 0 - 1.
        sqlite3_result_int64(ctx, (x > 0) - (x < 0));
        return;
    }
    const double x = sqlite3_value_double(argv[0]);
    sqlite3_result_double(ctx, (x > 0.0) - (x < 0.0));
}

// The result is an integer in both branches, so ceil of 2.1 is 3. Integers pass through unchanged,
// because a double would lose digits above 2^53.
template <Unary Round> void rounding(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (resultNullOnNullArgument(ctx, argc, argv))
        return;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    else
        sqlite3_result_int64(ctx, saturatedInt64(Round(sqlite3_value_double(argv[0]))));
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
    // Text without a leading number reads as 0 and is refused here too.
    if (month < 1 || month > 12)
        resultErrno(ctx, ENODEV);
    else
        sqlite3_result_int64(ctx, (month + 2) / 3);
}
} // namespace

// Built once on the first call and kept until the program ends, so the reference stays valid. An
// entry replaces a built-in function of the same name and argument count on that connection; log
// is the natural logarithm here, while SQLite's own is base 10.
const SqlFunctionTable &mathFunctions()
{
    static const SqlFunctionTable table = {
        {"acos", 1, unaryMath<std::acos>, nullptr, nullptr},
        {"asin", 1, unaryMath<std::asin>, nullptr, nullptr},
        {"atan", 1, unaryMath<std::atan>, nullptr, nullptr},
        {"atn2", 2, binaryMath<std::atan2, false>, nullptr, nullptr},
        {"atan2", 2, binaryMath<std::atan2, false>, nullptr, nullptr},
        {"acosh", 1, unaryMath<std::acosh>, nullptr, nullptr},
        {"asinh", 1, unaryMath<std::asinh>, nullptr, nullptr},
        {"atanh", 1, unaryMath<std::atanh>, nullptr, nullptr},
        {"cos", 1, unaryMath<std::cos>, nullptr, nullptr},
        {"sin", 1, unaryMath<std::sin>, nullptr, nullptr},
        {"tan", 1, unaryMath<std::tan>, nullptr, nullptr},
        {"cot", 1, unaryMath<cotOf>, nullptr, nullptr},
        {"cosh", 1, unaryMath<std::cosh>, nullptr, nullptr},
        {"sinh", 1, unaryMath<std::sinh>, nullptr, nullptr},
        {"tanh", 1, unaryMath<std::tanh>, nullptr, nullptr},
        {"coth", 1, unaryMath<cothOf>, nullptr, nullptr},
        {"degrees", 1, unaryMath<degreesOf>, nullptr, nullptr},
        {"radians", 1, unaryMath<radiansOf>, nullptr, nullptr},
        {"exp", 1, unaryMath<std::exp>, nullptr, nullptr},
        {"log", 1, unaryMath<std::log>, nullptr, nullptr},
        {"log10", 1, unaryMath<std::log10>, nullptr, nullptr},
        {"power", 2, binaryMath<std::pow, true>, nullptr, nullptr},
        {"sqrt", 1, unaryMath<std::sqrt>, nullptr, nullptr},
        {"square", 1, square, nullptr, nullptr},
        {"sign", 1, sign, nullptr, nullptr},
        {"ceil", 1, rounding<std::ceil>, nullptr, nullptr},
        {"floor", 1, rounding<std::floor>, nullptr, nullptr},
        {"pi", 0, pi, nullptr, nullptr},
        {"monthQuarter", 1, monthQuarter, nullptr, nullptr},
    };
    return table;
}
