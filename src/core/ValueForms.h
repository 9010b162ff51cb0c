#pragma once
// The forms in which two servers' values are compared: equal values get equal bytes, whatever
// the column's width, scale or precision on either server.

#include "Field.h"

#include <string>

enum class CompareAs {
    Bytes,     // text and everything else: byte for byte, case and trailing blanks count
    Number,    // integers, decimals and floating point: by numeric value
    DateTime,  // dates and date-times: by instant (a date is its midnight)
    Time,
};

// How a column pair compares, from the kinds the two servers give it.
CompareAs compareAsFor(FieldKind a, FieldKind b);

// Appends the canonical form of a non-NULL value; false when the value cannot be read that way
// (a text that is no number, say).
bool appendCanonical(CompareAs as, std::string_view value, std::string& out);
