/*
 * Implements the SQL string functions and lists them for registration. A handler checks for NULL,
 * views its arguments as UTF-8 bytes without copying them, and converts between character
 * positions and byte offsets with the helpers at the top. Results that are a slice of an argument
 * are copied by SQLite; results built here go into a buffer that is checked against the
 * connection's length limit and then handed over to SQLite. Letter case and sound codes work on
 * ASCII letters, while the other functions keep multi-byte characters whole.
 */
#include "db/sqlfunctions.h"

#include <array>
#include <cstring>
#include <string_view>

// Lengths and positions count UTF-8 characters: a character starts at the first byte and at every
// byte that is not a continuation byte, so malformed text is still walked safely.
namespace
{
bool startsCharacter(std::string_view text, size_t at)
{
    // Continuation bytes have the form 10xxxxxx. In é, stored as C3 A9, only C3 starts a
    // character.
    return at == 0 || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

sqlite3_int64 characterCount(std::string_view text)
{
    sqlite3_int64 count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        count += startsCharacter(text, i);
    return count;
}

// Byte offset of the character with the given 0-based index; the text's size when beyond the end.
size_t characterOffset(std::string_view text, sqlite3_int64 index)
{
    // The index counts down only at character starts, because && skips the decrement elsewhere. In
    // "aéb", index 2 passes a and é and stops at byte 3.
    for (size_t i = 0; i < text.size(); ++i)
        if (startsCharacter(text, i) && index-- == 0)
            return i;
    return text.size();
}

size_t characterEnd(std::string_view text, size_t start)
{
    // Starting one byte ahead means loops that step by this function move on even over malformed
    // bytes.
    size_t end = start + 1;
    while (end < text.size() && !startsCharacter(text, end))
        ++end;
    return end;
}

// The UTF-8 text of an argument known not to be NULL; false after reporting out-of-memory.
bool textArgument(sqlite3_context *ctx, sqlite3_value *value, std::string_view *text)
{
    // The text must be fetched before the byte count, since this call may convert the value and so
    // change its size. The view points into memory SQLite owns and is good only while the handler
    // runs.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!bytes) {
        sqlite3_result_error_nomem(ctx);
        return false;
    }
    *text = std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(value)));
    return true;
}

void resultText(sqlite3_context *ctx, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the view may point
    // into an argument.
    sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

sqlite3_uint64 lengthLimit(sqlite3_context *ctx)
{
    // A new limit of -1 leaves the setting alone and just returns the current one.
    return static_cast<sqlite3_uint64>(
        sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1));
}

// A buffer for a result of the given size, or null after reporting why there is none.
char *resultBuffer(sqlite3_context *ctx, sqlite3_uint64 size)
{
    if (size > lengthLimit(ctx)) {
        sqlite3_result_error_toobig(ctx);
        return nullptr;
    }
    // A request for zero bytes would return null, so one byte is asked for and null can only mean
    // out of memory.
    auto *buffer = static_cast<char *>(sqlite3_malloc64(size ? size : 1));
    if (!buffer)
        sqlite3_result_error_nomem(ctx);
    return buffer;
}

// Takes over a buffer from resultBuffer: SQLite frees it with sqlite3_free, so the caller must
// neither free nor use it afterwards.
void resultOwnedText(sqlite3_context *ctx, char *buffer, sqlite3_uint64 size)
{
    sqlite3_result_text64(ctx, buffer, size, sqlite3_free, SQLITE_UTF8);
}

// Reads the (text, count) arguments of replicate and the pad family: NULL only for a NULL text,
// a negative count is a domain error. False when the result is already set.
bool textAndCount(sqlite3_context *ctx, sqlite3_value **argv, std::string_view *text, sqlite3_int64 *count)
{
    // Passing 1 as the argument count leaves the second argument out of the check. A NULL count
    // then reads as 0, so replicate gives an empty text and the pad functions return the text as
    // it is.
    if (resultNullOnNullArgument(ctx, 1, argv))
        return false;
    *count = sqlite3_value_int64(argv[1]);
    if (*count < 0) {
        sqlite3_result_error(ctx, "domain error", -1);
        return false;
    }
    return textArgument(ctx, argv[0], text);
}

void replicate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string_view text;
    sqlite3_int64 times = 0;
    if (!textAndCount(ctx, argv, &text, &times))
        return;
    const auto size = static_cast<sqlite3_uint64>(text.size());
    // Dividing the limit avoids an overflow in size * times. With a limit of 10 and a text of 3
    // bytes, 10 / 3 allows 3 copies and refuses a fourth. The test on size keeps an empty text
    // from dividing by zero.
    if (size && static_cast<sqlite3_uint64>(times) > lengthLimit(ctx) / size) {
        sqlite3_result_error_toobig(ctx);
        return;
    }
    const sqlite3_uint64 total = size * static_cast<sqlite3_uint64>(times);
    char *buffer = resultBuffer(ctx, total);
    if (!buffer)
        return;
    // An empty text makes total 0, so the loop does not start with a step of zero.
    for (sqlite3_uint64 at = 0; at < total; at += size)
        std::memcpy(buffer + at, text.data(), size);
    resultOwnedText(ctx, buffer, total);
}

// before: spaces in front of the text, the rest of the padding to `width` goes after it.
void pad(sqlite3_context *ctx, sqlite3_value **argv, sqlite3_int64 (*before)(sqlite3_int64 padding))
{
    std::string_view text;
    sqlite3_int64 width = 0;
    if (!textAndCount(ctx, argv, &text, &width))
        return;
    const sqlite3_int64 length = characterCount(text);
    // A text already wide enough is returned whole, never cut.
    if (length >= width) {
        resultText(ctx, text);
        return;
    }
    const sqlite3_int64 padding = width - length;
    // Width is in characters but the buffer is in bytes: "é" padded to 3 has 2 spaces and needs 4
    // bytes.
    const sqlite3_uint64 total = text.size() + static_cast<sqlite3_uint64>(padding);
    char *buffer = resultBuffer(ctx, total);
    if (!buffer)
        return;
    // Must lie between 0 and padding, or the copy below would leave the buffer.
    const auto lead = static_cast<size_t>(before(padding));
    std::memset(buffer, ' ', total);
    std::memcpy(buffer + lead, text.data(), text.size());
    resultOwnedText(ctx, buffer, total);
}

sqlite3_int64 allBefore(sqlite3_int64 padding)
{
    return padding;
}
sqlite3_int64 noneBefore(sqlite3_int64)
{
    return 0;
}
// Integer division puts the odd space behind the text: "abc" centred in 6 has 3 spaces to place, 1
// before and 2 after.
sqlite3_int64 halfBefore(sqlite3_int64 padding)
{
    return padding / 2;
}

void padl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    pad(ctx, argv, allBefore);
}
void padr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    pad(ctx, argv, noneBefore);
}
void padc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    pad(ctx, argv, halfBefore);
}

// Returns the 1-based character position of the first match at or after the start, or 0 when there
// is none. The position counts from the beginning of the haystack, even when a start is given.
void charindex(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string_view needle, haystack;
    if (resultNullOnNullArgument(ctx, argc, argv) || !textArgument(ctx, argv[0], &needle) ||
        !textArgument(ctx, argv[1], &haystack))
        return;
    sqlite3_int64 start = argc == 3 ? sqlite3_value_int64(argv[2]) : 1;
    if (start < 1)
        start = 1;
    const size_t from = characterOffset(haystack, start - 1);
    // An empty needle would match anywhere, so it is ruled out here and gives 0, as does a start
    // beyond the end.
    const size_t found =
        needle.empty() || from >= haystack.size() ? std::string_view::npos : haystack.find(needle, from);
    // The match is a byte offset and has to be turned back into characters: "b" in "éb" is found
    // at byte 2, one character precedes it, and the result is 2.
    sqlite3_result_int64(ctx,
                         found == std::string_view::npos ? 0 : characterCount(haystack.substr(0, found)) + 1);
}

// Reads the (text, count) arguments of leftstr and rightstr; false when the result is already set.
bool textAndLength(sqlite3_context *ctx, int argc, sqlite3_value **argv, std::string_view *text,
                   sqlite3_int64 *length)
{
    // Unlike in textAndCount, a NULL length gives NULL, and a negative one is passed on; both
    // callers treat it as zero.
    if (resultNullOnNullArgument(ctx, argc, argv) || !textArgument(ctx, argv[0], text))
        return false;
    *length = sqlite3_value_int64(argv[1]);
    return true;
}

// The cut falls where the first unwanted character begins: for "éab" and 2 that is byte 3, which
// leaves "éa". A length beyond the end yields the whole text.
void leftstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string_view text;
    sqlite3_int64 length = 0;
    if (textAndLength(ctx, argc, argv, &text, &length))
        resultText(ctx, text.substr(0, length > 0 ? characterOffset(text, length) : 0));
}

void rightstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string_view text;
    sqlite3_int64 length = 0;
    if (!textAndLength(ctx, argc, argv, &text, &length))
        return;
    const sqlite3_int64 count = characterCount(text);
    // Counts the characters to drop from the front: "éab" with length 2 drops 1 and keeps "ab".
    // The minimum keeps the result from going negative, and a length of zero or less drops
    // everything.
    const sqlite3_int64 skip = length <= 0 ? count : count - std::min(length, count);
    resultText(ctx, text.substr(characterOffset(text, skip)));
}

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bytes outside a to z come back unchanged, so the bytes of multi-byte characters survive and the
// locale plays no part.
unsigned char asciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

unsigned char asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The text functions whose result is never longer than their first argument: rewrite() fills the
// buffer from the text (and the second argument, if any) and returns the size it used.
using Rewrite = size_t (*)(std::string_view text, std::string_view second, char *buffer);

// Runs the steps the rewriting functions share. The second view stays empty for functions of one
// argument.
void rewriteText(sqlite3_context *ctx, int argc, sqlite3_value **argv, Rewrite rewrite)
{
    std::string_view text, second;
    if (resultNullOnNullArgument(ctx, argc, argv) || !textArgument(ctx, argv[0], &text) ||
        (argc > 1 && !textArgument(ctx, argv[1], &second)))
        return;
    // The buffer has exactly the size of the text, so a rewrite that wrote more would overrun it.
    if (char *buffer = resultBuffer(ctx, text.size()))
        resultOwnedText(ctx, buffer, rewrite(text, second, buffer));
}

size_t reversed(std::string_view text, std::string_view, char *buffer)
{
    for (size_t start = 0; start < text.size();) {
        const size_t end = characterEnd(text, start);
        // Each character lands at its mirrored place with its own bytes in order. For "aé", a goes
        // to byte 2 and é to bytes 0 and 1, giving "éa".
        std::memcpy(buffer + text.size() - end, text.data() + start, end - start);
        start = end;
    }
    return text.size();
}

// Only a space or a tab begins a new word, so "o'clock TEA-time" becomes "O'clock Tea-time".
size_t properCase(std::string_view text, std::string_view, char *buffer)
{
    bool wordStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool blank = c == ' ' || c == '\t';
        buffer[i] = static_cast<char>(blank ? c : wordStart ? asciiUpper(c) : asciiLower(c));
        wordStart = blank;
    }
    return text.size();
}

// Keeps the characters of the text that occur in the set, with their order and repeats: "banana"
// filtered by "an" gives "anana". An empty set gives an empty text.
size_t filtered(std::string_view text, std::string_view set, char *buffer)
{
    size_t size = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = characterEnd(text, start);
        const std::string_view character = text.substr(start, end - start);
        // Searching for all bytes of the character at once prevents a match on just a shared lead
        // byte.
        if (set.find(character) != std::string_view::npos) {
            std::memcpy(buffer + size, character.data(), character.size());
            size += character.size();
        }
        start = end;
    }
    return size;
}

void reverse(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    rewriteText(ctx, argc, argv, reversed);
}

void proper(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    rewriteText(ctx, argc, argv, properCase);
}

void strfilter(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    rewriteText(ctx, argc, argv, filtered);
}

char soundDigit(unsigned char c)
{
    static const char *const groups[] = {"BFPV", "CGJKQSXZ", "DT", "L", "MN", "R"};
    // The high bit is dropped before the lookup, so byte C2 is scored like B.
    const auto letter = static_cast<char>(asciiUpper(c & 0x7F));
    // A zero byte has to be skipped, because strchr would find it as the terminator of the first
    // group.
    for (int digit = 0; letter && digit < 6; ++digit)
        if (std::strchr(groups[digit], letter))
            return static_cast<char>('1' + digit);
    return 0;
}

// The first letter, then up to three digits counted from that letter on (its own digit included).
std::array<char, 4> soundCode(std::string_view text)
{
    std::array<char, 4> code = {'?', '0', '0', '0'};
    size_t i = 0;
    while (i < text.size() && !isAsciiLetter(static_cast<unsigned char>(text[i])))
        ++i;
    // Without a letter the code stays ?000, so two such texts compare as fully equal.
    if (i == text.size())
        return code;
    code[0] = static_cast<char>(asciiUpper(static_cast<unsigned char>(text[i])));
    // Letters without a digit are passed over and repeated digits are kept. "tree" gives T360: t
    // adds 3, r adds 6, and the last place keeps its 0.
    for (size_t digits = 1; i < text.size() && digits < code.size(); ++i)
        if (const char digit = soundDigit(static_cast<unsigned char>(text[i])))
            code[digits++] = digit;
    return code;
}

// Counts the places where the two codes agree, from 0 to 4. "tree" and "trees" give T360 and T362,
// so the result is 3.
void difference(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string_view a, b;
    if (resultNullOnNullArgument(ctx, argc, argv) || !textArgument(ctx, argv[0], &a) ||
        !textArgument(ctx, argv[1], &b))
        return;
    const std::array<char, 4> codeA = soundCode(a), codeB = soundCode(b);
    int same = 0;
    for (size_t i = 0; i < codeA.size(); ++i)
        same += codeA[i] == codeB[i];
    sqlite3_result_int(ctx, same);
}
} // namespace

// Built once, on the first call. charindex appears twice because SQLite registers each argument
// count separately; both entries share one handler, which looks at argc.
const SqlFunctionTable &stringFunctions()
{
    static const SqlFunctionTable table = {
        {"replicate", 2, replicate, nullptr, nullptr}, {"charindex", 2, charindex, nullptr, nullptr},
        {"charindex", 3, charindex, nullptr, nullptr}, {"leftstr", 2, leftstr, nullptr, nullptr},
        {"rightstr", 2, rightstr, nullptr, nullptr},   {"reverse", 1, reverse, nullptr, nullptr},
        {"proper", 1, proper, nullptr, nullptr},       {"padl", 2, padl, nullptr, nullptr},
        {"padr", 2, padr, nullptr, nullptr},           {"padc", 2, padc, nullptr, nullptr},
        {"strfilter", 2, strfilter, nullptr, nullptr}, {"difference", 2, difference, nullptr, nullptr},
    };
    return table;
}
