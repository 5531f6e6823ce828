#include "db/sqlfunctions.h"

#include <cmath>
#include <map>
#include <new>
#include <type_traits>

namespace
{
// Running mean and sum of squared deviations (Welford), stable for long columns.
struct VarianceState {
    double mean;
    double m2;
    sqlite3_int64 count;
};

void addValue(VarianceState *state, double x)
{
    ++state->count;
    const double delta = x - state->mean;
    state->mean += delta / static_cast<double>(state->count);
    state->m2 += delta * (x - state->mean);
}

double sampleVariance(const VarianceState &state)
{
    return state.count >= 2 ? state.m2 / static_cast<double>(state.count - 1) : 0.0;
}

template <typename State> State *stateOf(sqlite3_context *ctx, bool create)
{
    return static_cast<State *>(sqlite3_aggregate_context(ctx, create ? int(sizeof(State)) : 0));
}

void varianceStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    if (auto *state = stateOf<VarianceState>(ctx, true))
        addValue(state, sqlite3_value_double(argv[0]));
    else
        sqlite3_result_error_nomem(ctx);
}

void varianceFinal(sqlite3_context *ctx)
{
    const auto *state = stateOf<VarianceState>(ctx, false);
    sqlite3_result_double(ctx, state ? sampleVariance(*state) : 0.0);
}

void stdevFinal(sqlite3_context *ctx)
{
    const auto *state = stateOf<VarianceState>(ctx, false);
    sqlite3_result_double(ctx, state ? std::sqrt(sampleVariance(*state)) : 0.0);
}

// The deviation of the values padded with zeros up to a target count (e.g. days without sales).
struct PaddedVarianceState {
    VarianceState values;
    sqlite3_int64 target;
};

// The missing values as one group of zeros joined to the running state, exactly what adding them
// one by one gives (the pairwise combination of means and squared deviations): a target of two
// billion costs no more than one of two, and carries no rounding of its own per value.
void padWithZeros(VarianceState *state, sqlite3_int64 target)
{
    if (state->count >= target)
        return;
    const double n = static_cast<double>(state->count);
    const double total = static_cast<double>(target);
    const double zeros = total - n;
    state->m2 += state->mean * state->mean * n * (zeros / total);
    state->mean *= n / total;
    state->count = target;
}

void paddedStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *state = stateOf<PaddedVarianceState>(ctx, true);
    if (!state) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return;
    state->target = sqlite3_value_int(argv[1]);
    addValue(&state->values, sqlite3_value_double(argv[0]));
}

void paddedFinal(sqlite3_context *ctx)
{
    auto *state = stateOf<PaddedVarianceState>(ctx, false);
    if (!state || (state->values.count < 2 && state->target < 2)) {
        sqlite3_result_double(ctx, 0.0);
        return;
    }
    padWithZeros(&state->values, state->target);
    sqlite3_result_double(ctx, std::sqrt(sampleVariance(state->values)));
}

// Every value with its number of occurrences, ordered; the first value decides whether the whole
// column is kept as 64-bit integers (exact beyond 2^53) or as doubles.
struct QuantileValues {
    bool integers = false;
    sqlite3_int64 count = 0;
    std::map<sqlite3_int64, sqlite3_int64> intCounts;
    std::map<double, sqlite3_int64> realCounts;
};

struct QuantileState {
    QuantileValues *values;
};

void quantileStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto *state = stateOf<QuantileState>(ctx, true);
    if (state && !state->values) {
        state->values = new (std::nothrow) QuantileValues;
        if (state->values)
            state->values->integers = sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER;
    }
    if (!state || !state->values) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    QuantileValues &values = *state->values;
    try {
        if (values.integers)
            ++values.intCounts[sqlite3_value_int64(argv[0])];
        else
            ++values.realCounts[sqlite3_value_double(argv[0])];
        ++values.count;
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(ctx);
    }
}

void resultValue(sqlite3_context *ctx, sqlite3_int64 value)
{
    sqlite3_result_int64(ctx, value);
}
void resultValue(sqlite3_context *ctx, double value)
{
    sqlite3_result_double(ctx, value);
}

// The one most frequent value, or NULL when several share the highest count.
template <typename Key> void modeOf(sqlite3_context *ctx, const std::map<Key, sqlite3_int64> &counts)
{
    sqlite3_int64 best = 0, sharing = 0;
    Key bestValue{};
    for (const auto &[value, count] : counts) {
        if (count > best) {
            best = count;
            bestValue = value;
            sharing = 1;
        } else if (count == best) {
            ++sharing;
        }
    }
    if (sharing == 1)
        resultValue(ctx, bestValue);
    else
        sqlite3_result_null(ctx);
}

// Averages the values that straddle position count * q; a single integer comes back unchanged.
template <typename Key>
void quantileOf(sqlite3_context *ctx, const std::map<Key, sqlite3_int64> &counts, sqlite3_int64 total,
                double q)
{
    const double n = static_cast<double>(total);
    const double position = n * q;
    double below = 0.0, sum = 0.0;
    sqlite3_int64 chosen = 0;
    Key first{};
    for (const auto &[value, count] : counts) {
        if (below + static_cast<double>(count) >= position) {
            if (n - below < n - position)
                break;
            if (chosen++ == 0)
                first = value;
            sum += static_cast<double>(value);
        }
        below += static_cast<double>(count);
    }
    if (std::is_integral<Key>::value && chosen == 1)
        resultValue(ctx, first);
    else
        sqlite3_result_double(ctx, sum / static_cast<double>(chosen));
}

// Runs the final over the collected values and frees them (SQLite calls the final exactly once).
template <typename Final> void finishQuantile(sqlite3_context *ctx, Final final)
{
    auto *state = stateOf<QuantileState>(ctx, false);
    QuantileValues *values = state ? state->values : nullptr;
    if (!values || values->count == 0)
        sqlite3_result_null(ctx);
    else if (values->integers)
        final(values->intCounts, values->count);
    else
        final(values->realCounts, values->count);
    delete values;
}

void modeFinal(sqlite3_context *ctx)
{
    finishQuantile(ctx, [ctx](const auto &counts, sqlite3_int64) { modeOf(ctx, counts); });
}

template <int Quarters> void quantileFinal(sqlite3_context *ctx)
{
    finishQuantile(ctx, [ctx](const auto &counts, sqlite3_int64 total) {
        quantileOf(ctx, counts, total, Quarters / 4.0);
    });
}
} // namespace

const SqlFunctionTable &aggregateFunctions()
{
    static const SqlFunctionTable table = {
        {"variance", 1, nullptr, varianceStep, varianceFinal},
        {"stdev", 1, nullptr, varianceStep, stdevFinal},
        {"stdev_vrt", 2, nullptr, paddedStep, paddedFinal},
        {"mode", 1, nullptr, quantileStep, modeFinal},
        {"median", 1, nullptr, quantileStep, quantileFinal<2>},
        {"lower_quartile", 1, nullptr, quantileStep, quantileFinal<1>},
        {"upper_quartile", 1, nullptr, quantileStep, quantileFinal<3>},
    };
    return table;
}
