/*
 * Reduces a value to a canonical text so that the two servers' values of one column compare byte
 * for byte. compareAsFor picks the form from both sides' kinds. appendCanonical dispatches to the
 * number, date-time or clock reader, or copies the bytes unchanged.
 */
#include "ValueForms.h"

#include <cctype>

namespace {

bool isNumeric(FieldKind kind) { return kind == FieldKind::Integer || kind == FieldKind::Decimal || kind == FieldKind::Float; }
bool isDate(FieldKind kind) { return kind == FieldKind::Date || kind == FieldKind::DateTime; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal with its point moved: digits, the position of the point among them, a sign.
bool appendNumber(std::string_view text, std::string& out)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::string digits;
    long long point = -1;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c))
            digits += c;
        else if (c == '.' && point < 0)
            point = static_cast<long long>(digits.size());
        else
            break;
    }
    if (digits.empty())
        return false;
    if (point < 0)
        point = static_cast<long long>(digits.size());
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negativeExponent = text[at++] == '-';
        long long exponent = 0;
        bool any = false;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            any = true;
            // The exponent stops growing once it reaches 100000, so a long run of exponent digits
            // cannot overflow.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[at] - '0');
        }
        if (!any)
            return false;
        point += negativeExponent ? -exponent : exponent;
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at != text.size())
        return false;
    // Leading and trailing zeros carry no value.
    std::size_t first = digits.find_first_not_of('0');
    // All zeros give "0" with no sign or exponent, so "-0", "0.00" and "0e5" are equal.
    if (first == std::string::npos) {
        out += '0';
        return true;
    }
    std::size_t last = digits.find_last_not_of('0');
    point -= static_cast<long long>(first);
    digits = digits.substr(first, last - first + 1);
    if (negative)
        out += '-';
    // Scientific form keeps huge exponents short; equal values still give equal bytes.
    out += digits;
    out += 'e';
    out += std::to_string(point);
    return true;
}

// "hh:mm:ss[.ffffff]" with the fraction's trailing zeros dropped.
bool appendClock(std::string_view text, std::string& out)
{
    const std::size_t dot = text.find('.');
    // Only the fraction after the first dot is trimmed; the clock part is copied as is.
    // "12:00:00.500000" gives "12:00:00.5", and "12:00:00.000" gives "12:00:00".
    std::string_view whole = text.substr(0, dot);
    if (whole.empty())
        return false;
    out.append(whole);
    if (dot != std::string_view::npos) {
        std::string_view fraction = text.substr(dot + 1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.remove_suffix(1);
        if (!fraction.empty()) {
            out += '.';
            out.append(fraction);
        }
    }
    return true;
}

bool appendDateTime(std::string_view text, std::string& out)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    out.append(text.substr(0, 10));
    out += ' ';
    // A bare date reads as its midnight, and a 'T' separator is written as a space, so
    // "yyyy-mm-dd" equals "yyyy-mm-dd 00:00:00".
    if (text.size() == 10)
        return appendClock("00:00:00", out);
    if (text[10] != ' ' && text[10] != 'T')
        return false;
    return appendClock(text.substr(11), out);
}

}  // namespace

CompareAs compareAsFor(FieldKind a, FieldKind b)
{
    // A numeric kind on either side wins over a date, so an integer paired with a text column
    // compares numerically and the text must read as a number; Time needs both sides.
    if (isNumeric(a) || isNumeric(b))
        return CompareAs::Number;
    if (isDate(a) || isDate(b))
        return CompareAs::DateTime;
    if (a == FieldKind::Time && b == FieldKind::Time)
        return CompareAs::Time;
    return CompareAs::Bytes;
}

bool appendCanonical(CompareAs as, std::string_view value, std::string& out)
{
    switch (as) {
    case CompareAs::Number:
        return appendNumber(value, out);
    case CompareAs::DateTime:
        return appendDateTime(value, out);
    case CompareAs::Time:
        return appendClock(value, out);
    case CompareAs::Bytes:
        break;
    }
    out.append(value);
    return true;
}
