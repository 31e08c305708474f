// 80-bit x87 extended floats, the form in which the object stream stores every
// floating-point value, converted bit by bit with integer arithmetic only.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

// An x87 extended float: a 64-bit mantissa with an explicit integer bit (bit 63)
// and a 16-bit word holding the sign (bit 15) and the exponent (bits 0..14,
// bias 16383). Exponent 0 holds zero and the subnormals, 0x7FFF infinities
// (mantissa 0x8000000000000000) and NaNs.
struct TExtended80 {
  uint64_t Mantissa = 0;
  uint16_t SignExp = 0;
  bool operator==(const TExtended80&) const = default;
};

// The 10-byte little-endian layout: 8 mantissa bytes, then the sign/exponent word.
void ExtendedToBytes(const TExtended80& V, unsigned char Out[10]);
TExtended80 ExtendedFromBytes(const unsigned char In[10]);

// Exact: every double, subnormals, signed zeros, infinities and NaNs included
// (a NaN keeps its payload and its quiet bit).
TExtended80 DoubleToExtended(double V);

// Rounds to nearest, ties to even; too large values become infinities, tiny ones
// subnormals or zero. Encodings the x87 rejects are read as follows: a mantissa
// without integer bit (unnormal, pseudo-denormal) by its numeric value, an
// exponent of 0x7FFF without integer bit (pseudo-infinity, pseudo-NaN) as NaN.
double ExtendedToDouble(const TExtended80& V);

// Decimal text of the object stream's text form: the fewest significant digits,
// from 16 to 21, that read back as the same value; fixed notation with at least
// 18 digits after the point ("100.000000000000000000", "0.10000000000000000555"
// for the double nearest 0.1), scientific notation ("1.0E-25",
// "1.18973149535723176502E+4932") when the value is 1e18 or larger or below
// 1e-18; "INF", "-INF", "NAN".
// Non-canonical encodings are written by their value, so they read back in
// canonical form.
QString ExtendedToText(const TExtended80& V);

// Parses [sign] digits [. digits] [e|E [sign] digits] (".5" and "5." included),
// or "INF"/"NAN" in any case with an optional sign, rounded to nearest with ties
// to even. No surrounding blanks. Returns false on a syntax error and leaves Out
// unchanged. A NaN always reads as the default quiet NaN (mantissa
// 0xC000000000000000), so a NaN with another payload does not survive text.
bool TextToExtended(QStringView Text, TExtended80& Out);
// The same for Latin-1 text.
bool TextToExtended(const char* Text, qsizetype Size, TExtended80& Out);

// ExtendedToText into Buf, which holds ExtendedTextMax characters; returns the
// length.
constexpr int ExtendedTextMax = 64;
int ExtendedToChars(const TExtended80& V, char* Buf);
