/*
 * Tests the 80-bit extended-precision routines: conversion to and from double, to and from ten raw
 * bytes, writing as text, and parsing text from UTF-16 or Latin-1 input. The helpers in the
 * anonymous namespace build encodings, step to the next larger magnitude, and compute exact
 * decimal expansions of N * 2^E2. That gives an independent reference for checking parse rounding
 * at midpoints and the shortest written form. Each data-driven slot reads its matching _data rows
 * through QFETCH. Random sweeps use fixed seeds so any failure repeats.
 */
#include "platform/Extended.h"

#include <QtTest>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds an encoding from a mantissa and a combined sign/exponent word; the int is cut to 16 bits,
// so 0x8000 carries the sign and the low 15 bits the exponent.
TExtended80 X(quint64 Mantissa, int SignExp) {
  return TExtended80{Mantissa, uint16_t(SignExp)};
}

// Formats both fields as zero-padded hex (16 and 4 digits), so comparisons through Show are
// bitwise and failures print the raw encoding, e.g. X(1 << 63, 0x3FFF) shows "8000000000000000
// 3fff".
QString Show(const TExtended80& V) {
  return QString("%1 %2")
      .arg(V.Mantissa, 16, 16, QChar('0'))
      .arg(uint(V.SignExp), 4, 16, QChar('0'));
}

TExtended80 Parse(const QString& Text) {
  // Starts from a marker encoding, so a rejected text returns the marker and compares unequal to
  // the expected value instead of passing unnoticed.
  TExtended80 V{0x1234, 0x4321};
  // Only the first 80 characters are logged, because some inputs run to tens of thousands of
  // digits.
  if (!TextToExtended(Text, V)) qWarning("not parsed: %s", qPrintable(Text.left(80)));
  return V;
}

// The next larger magnitude (the x87 encoding is monotonic in its low 79 bits).
TExtended80 NextUp(const TExtended80& V) {
  TExtended80 R = V;
  // An all-ones mantissa carries into the exponent and restarts at the explicit integer bit, e.g.
  // {FFFFFFFFFFFFFFFF, 3FFF} becomes {8000000000000000, 4000}.
  if (R.Mantissa == ~quint64(0)) {
    R.Mantissa = quint64(1) << 63;
    ++R.SignExp;
  } else {
    ++R.Mantissa;
    // A subnormal that reaches bit 63 becomes the least normal with exponent field 1, e.g.
    // {7FFFFFFFFFFFFFFF, 0000} becomes {8000000000000000, 0001}. Only the low bits of SignExp
    // change, so the sign is kept.
    if ((R.SignExp & 0x7FFF) == 0 && R.Mantissa == quint64(1) << 63) ++R.SignExp;
  }
  return R;
}

// Exact decimal expansion of N * 2^E2: digits of an integer D and the power of
// ten P with value D * 10^P. Independent of the code under test (base 10^9).
struct TDecimal {
  // Decimal digits with no leading zeros, from the most significant limb down.
  std::string Digits;
  // Power of ten; 0 when E2 >= 0, otherwise equal to E2.
  int Exp = 0;
  // Written in a form the parser accepts, e.g. "15e-1" for 1.5.
  QString Text() const { return QString::fromStdString(Digits) + 'e' + QString::number(Exp); }
};

// For negative E2 it uses N * 2^E2 = N * 5^-E2 * 10^E2, so the digits stay integral and Exp is E2.
// For positive E2 it multiplies by powers of two. Example: N = 3, E2 = -1 gives 3 * 5 = 15 with
// Exp -1, i.e. 1.5.
TDecimal ExactDecimal(unsigned __int128 N, int E2) {
  std::vector<uint64_t> L;  // base 10^9, little-endian
  while (N) {
    // Splits N into base-10^9 limbs, least significant first.
    L.push_back(uint64_t(N % 1000000000u));
    N /= 1000000000u;
  }
  // Every factor passed in is at most 2^29, and each limb is below 10^9, so Limb * M + Carry stays
  // well under 2^64.
  auto MulSmall = [&](uint64_t M) {
    uint64_t Carry = 0;
    for (uint64_t& Limb : L) {
      const uint64_t T = Limb * M + Carry;
      Limb = T % 1000000000u;
      Carry = T / 1000000000u;
    }
    // A carry can span more than one limb, so it is peeled off in base 10^9 until it is used up.
    while (Carry) {
      L.push_back(Carry % 1000000000u);
      Carry /= 1000000000u;
    }
  };
  TDecimal R;
  if (E2 >= 0) {
    int K = E2;
    // Multiplies in chunks of 2^29 to stay within MulSmall's bound; the last chunk has K < 29.
    for (; K >= 29; K -= 29) MulSmall(uint64_t(1) << 29);
    MulSmall(uint64_t(1) << K);
  } else {
    int K = -E2;
    for (; K >= 12; K -= 12) MulSmall(244140625);  // 5^12
    uint64_t F = 1;
    while (K-- > 0) F *= 5;
    MulSmall(F);
    R.Exp = E2;
  }
  // The top limb is written without padding; every lower limb is zero-padded to exactly nine
  // digits.
  R.Digits = std::to_string(L.back());
  for (int I = int(L.size()) - 2; I >= 0; --I) {
    std::string Part = std::to_string(L[size_t(I)]);
    R.Digits += std::string(9 - Part.size(), '0') + Part;
  }
  return R;
}

// Value of a canonical finite encoding as N * 2^E2.
int ExpOf(const TExtended80& V) {
  // The sign is masked off and field 0 is treated as 1, because subnormals share the least
  // normal's scale. Example: 0x3FFF gives 16383 - 16446 = -63, so mantissa 2^63 means 1.
  return std::max(V.SignExp & 0x7FFF, 1) - 16446;
}

// D rounded to N significant digits, ties to even, written as "digits e exp".
QString RoundDecimal(const TDecimal& D, int N) {
  // With no more digits than requested, the expansion is already exact and returned as it stands.
  if (int(D.Digits.size()) <= N) return D.Text();
  std::string Head = D.Digits.substr(0, size_t(N));
  const std::string Tail = D.Digits.substr(size_t(N));
  // Looks for any nonzero digit after the first dropped one.
  const bool RestZero = Tail.find_first_not_of('0', 1) == std::string::npos;
  // Rounds up past half, or at an exact half when the last kept digit is odd. Example: "125" to 2
  // digits keeps "12", because 2 is even.
  const bool Up = Tail[0] > '5' || (Tail[0] == '5' && (!RestZero || (Head.back() - '0') % 2));
  // Each dropped digit raises the power of ten by one, so the value keeps its scale.
  int Exp = D.Exp + int(Tail.size());
  if (Up) {
    int I = N - 1;
    while (I >= 0 && Head[size_t(I)] == '9') Head[size_t(I--)] = '0';
    if (I >= 0)
      ++Head[size_t(I)];
    else
      Head.insert(Head.begin(), '1');
  }
  return QString::fromStdString(Head) + 'e' + QString::number(Exp);
}

// Significant digits of a written number, without sign, point, exponent,
// leading and trailing zeros.
QString SignificantDigits(QString Text) {
  // Only upper-case 'E' is cut here; Expected at the exact check has its 'e' part removed by
  // section first. Example: "-1.0E+18" becomes "1", and "0.000123000" becomes "123".
  Text.remove('-');
  const qsizetype E = Text.indexOf('E');
  if (E >= 0) Text.truncate(E);
  Text.remove('.');
  while (Text.startsWith('0')) Text.remove(0, 1);
  while (Text.endsWith('0')) Text.chop(1);
  return Text;
}

// Subtracts one from a decimal digit string, borrowing through trailing zeros, e.g. "1000" becomes
// "0999". The caller passes the digits of an odd, hence nonzero, number, and the parser accepts
// the leading zero.
std::string Decrement(std::string Digits) {
  int I = int(Digits.size()) - 1;
  while (Digits[size_t(I)] == '0') Digits[size_t(I--)] = '9';
  --Digits[size_t(I)];
  return Digits;
}

quint64 Bits(double D) {
  // Comparing raw bits tells +0 from -0 and keeps NaN payloads apart, which == on doubles would
  // not.
  return std::bit_cast<quint64>(D);
}

}  // namespace

class TestExtended : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives a double, the expected extended encoding, and the ten bytes in hex: mantissa
  // low byte first, then SignExp. A double's fraction lands in the high mantissa bits with the low
  // bits zero, and double subnormals come out normalised with a smaller exponent.
  void knownValues_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<quint64>("mantissa");
    QTest::addColumn<int>("signExp");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("1") << 1.0 << quint64(0x8000000000000000) << 0x3FFF
                       << QByteArray("0000000000000080ff3f");
    QTest::newRow("100") << 100.0 << quint64(0xC800000000000000) << 0x4005
                         << QByteArray("00000000000000c80540");
    QTest::newRow("-2.5") << -2.5 << quint64(0xA000000000000000) << 0xC000
                          << QByteArray("00000000000000a000c0");
    QTest::newRow("0.1") << 0.1 << quint64(0xCCCCCCCCCCCCD000) << 0x3FFB
                         << QByteArray("00d0ccccccccccccfb3f");
    QTest::newRow("least subnormal")
        << std::numeric_limits<double>::denorm_min() << quint64(0x8000000000000000) << 0x3BCD
        << QByteArray("0000000000000080cd3b");
    QTest::newRow("largest subnormal")
        << std::bit_cast<double>(quint64(0x000FFFFFFFFFFFFF)) << quint64(0xFFFFFFFFFFFFF000)
        << 0x3C00 << QByteArray("00f0ffffffffffff003c");
    QTest::newRow("max") << DBL_MAX << quint64(0xFFFFFFFFFFFFF800) << 0x43FE
                         << QByteArray("00f8fffffffffffffe43");
    QTest::newRow("+0") << 0.0 << quint64(0) << 0x0000 << QByteArray("00000000000000000000");
    QTest::newRow("-0") << -0.0 << quint64(0) << 0x8000 << QByteArray("00000000000000000080");
    QTest::newRow("inf") << HUGE_VAL << quint64(0x8000000000000000) << 0x7FFF
                         << QByteArray("0000000000000080ff7f");
    QTest::newRow("-inf") << -HUGE_VAL << quint64(0x8000000000000000) << 0xFFFF
                          << QByteArray("0000000000000080ffff");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << quint64(0xC000000000000000)
                         << 0x7FFF << QByteArray("00000000000000c0ff7f");
    QTest::newRow("signalling nan")
        << std::bit_cast<double>(quint64(0xFFF0000000000001)) << quint64(0x8000000000000800)
        << 0xFFFF << QByteArray("0008000000000080ffff");
  }
  void knownValues() {
    QFETCH(double, value);
    QFETCH(quint64, mantissa);
    QFETCH(int, signExp);
    QFETCH(QByteArray, bytes);
    // Checks all four directions on one row: double to extended, extended to bytes, bytes to
    // extended (using ==), and extended back to the same double bits.
    const TExtended80 V = DoubleToExtended(value);
    QCOMPARE(Show(V), Show(X(mantissa, signExp)));
    unsigned char Out[10];
    ExtendedToBytes(V, Out);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(Out), 10).toHex(), bytes);
    const QByteArray Raw = QByteArray::fromHex(bytes);
    QVERIFY(ExtendedFromBytes(reinterpret_cast<const unsigned char*>(Raw.constData())) == V);
    QCOMPARE(Bits(ExtendedToDouble(V)), Bits(value));
  }

  // Every double survives the trip through extended bit for bit, NaN payloads
  // included.
  void doubleRoundTrip() {
    // Fixed seed, so a failing sample can be reproduced.
    std::mt19937_64 Rng(20240611);
    // Hand-picked boundary encodings, including zeros, subnormal ends, the finite maximum,
    // infinity and NaNs, precede the random ones.
    std::vector<quint64> Samples = {0,
                                    quint64(1) << 63,
                                    1,
                                    0x000FFFFFFFFFFFFF,
                                    0x0010000000000000,
                                    0x7FEFFFFFFFFFFFFF,
                                    0x7FF0000000000000,
                                    0x7FF8000000000000,
                                    0x7FF0000000000001,
                                    0xFFFFFFFFFFFFFFFF};
    for (int I = 0; I < 200000; ++I) Samples.push_back(Rng());
    // Masking clears the double exponent field and keeps the sign and fraction, giving subnormals
    // or zero.
    for (int I = 0; I < 20000; ++I) Samples.push_back(Rng() & 0x800FFFFFFFFFFFFF);  // subnormals
    for (quint64 B : Samples) {
      const TExtended80 V = DoubleToExtended(std::bit_cast<double>(B));
      const quint64 Back = Bits(ExtendedToDouble(V));
      // The failure message names the input bits and the intermediate encoding.
      if (Back != B) QFAIL(qPrintable(QString::number(B, 16) + " -> " + Show(V)));
      // Finite non-zero values come out normalised.
      if ((V.SignExp & 0x7FFF) != 0x7FFF && V.Mantissa) QVERIFY(V.Mantissa >> 63);
    }
  }

  void toDoubleRounding_data() {
    QTest::addColumn<quint64>("mantissa");
    QTest::addColumn<int>("signExp");
    QTest::addColumn<quint64>("expected");
    // Around 1: the double keeps the top 53 mantissa bits; bit 10 is the half.
    QTest::newRow("tie to even, down")
        << quint64(0x8000000000000400) << 0x3FFF << quint64(0x3FF0000000000000);
    QTest::newRow("tie to even, up")
        << quint64(0x8000000000000C00) << 0x3FFF << quint64(0x3FF0000000000002);
    QTest::newRow("above tie") << quint64(0x8000000000000401) << 0x3FFF
                               << quint64(0x3FF0000000000001);
    QTest::newRow("below tie") << quint64(0x80000000000003FF) << 0x3FFF
                               << quint64(0x3FF0000000000000);
    QTest::newRow("negative tie") << quint64(0x8000000000000400) << 0xBFFF
                                  << quint64(0xBFF0000000000000);
    // All 53 kept bits are ones and the rest is exactly half, so the tie rounds the odd last bit
    // up; the carry reaches the double exponent and gives 2.0.
    QTest::newRow("carry into exponent")
        << quint64(0xFFFFFFFFFFFFFC00) << 0x3FFF << quint64(0x4000000000000000);
    // The same carry at the top double exponent produces infinity rather than a finite value.
    QTest::newRow("rounds to infinity")
        << quint64(0xFFFFFFFFFFFFFC00) << 0x43FE << quint64(0x7FF0000000000000);
    QTest::newRow("just below infinity")
        << quint64(0xFFFFFFFFFFFFFBFF) << 0x43FE << quint64(0x7FEFFFFFFFFFFFFF);
    // Exponents beyond the double range go straight to infinity, keeping the sign.
    QTest::newRow("beyond double range")
        << quint64(0x8000000000000000) << 0x7FFE << quint64(0x7FF0000000000000);
    QTest::newRow("-beyond double range")
        << quint64(0x8000000000000000) << 0xC400 << quint64(0xFFF0000000000000);
    // Subnormal results: units of 2^-1074.
    QTest::newRow("half least subnormal") << quint64(0x8000000000000000) << 0x3BCC << quint64(0);
    QTest::newRow("above half least subnormal")
        << quint64(0x8000000000000001) << 0x3BCC << quint64(1);
    // 1.5 units rounds to 2 and 2.5 units also to 2, because both ties go to the even count.
    QTest::newRow("1.5 units") << quint64(0xC000000000000000) << 0x3BCD << quint64(2);
    QTest::newRow("2.5 units") << quint64(0xA000000000000000) << 0x3BCE << quint64(2);
    QTest::newRow("-2.5 units") << quint64(0xA000000000000000) << 0xBBCE
                                << quint64(0x8000000000000002);
    QTest::newRow("subnormal to least normal")
        << quint64(0xFFFFFFFFFFFFF800) << 0x3C00 << quint64(0x0010000000000000);
    // Values far below the least double subnormal flush to zero, with the sign kept as in the
    // negative row.
    QTest::newRow("far below range") << quint64(0xFFFFFFFFFFFFFFFF) << 0x2000 << quint64(0);
    QTest::newRow("extended subnormal") << quint64(0x0000000000000001) << 0x0000 << quint64(0);
    QTest::newRow("-extended subnormal")
        << quint64(0x4000000000000000) << 0x8000 << quint64(0x8000000000000000);
    // Encodings the x87 rejects.
    QTest::newRow("unnormal") << quint64(0x4000000000000000) << 0x3FFF
                              << quint64(0x3FE0000000000000);
    QTest::newRow("unnormal zero") << quint64(0) << 0x1234 << quint64(0);
    // A pseudo-denormal has the least normal's value, far below the double range, so it gives 0.
    QTest::newRow("pseudo-denormal") << quint64(0x8000000000000000) << 0x0000 << quint64(0);
  }
  void toDoubleRounding() {
    QFETCH(quint64, mantissa);
    QFETCH(int, signExp);
    QFETCH(quint64, expected);
    // Comparing hex strings makes a failure show both bit patterns.
    QCOMPARE(QString::number(Bits(ExtendedToDouble(X(mantissa, signExp))), 16),
             QString::number(expected, 16));
  }

  // NaN rows show the extended payload shifted right by 11 bits into a quiet double fraction with
  // its sign kept, e.g. 0x12800 becomes 0x25. A payload only in the low 11 bits, pseudo-infinity
  // and pseudo-NaN all give the default quiet NaN.
  void toDoubleNaN_data() {
    QTest::addColumn<quint64>("mantissa");
    QTest::addColumn<int>("signExp");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("default") << quint64(0xC000000000000000) << 0x7FFF
                             << quint64(0x7FF8000000000000);
    QTest::newRow("negative, payload")
        << quint64(0xC000000000012800) << 0xFFFF << quint64(0xFFF8000000000025);
    QTest::newRow("payload below double")
        << quint64(0x8000000000000001) << 0x7FFF << quint64(0x7FF8000000000000);
    QTest::newRow("pseudo-infinity") << quint64(0) << 0x7FFF << quint64(0x7FF8000000000000);
    QTest::newRow("pseudo-nan") << quint64(0x4000000000000000) << 0x7FFF
                                << quint64(0x7FF8000000000000);
  }
  void toDoubleNaN() {
    QFETCH(quint64, mantissa);
    QFETCH(int, signExp);
    QFETCH(quint64, expected);
    QCOMPARE(QString::number(Bits(ExtendedToDouble(X(mantissa, signExp))), 16),
             QString::number(expected, 16));
  }

  // The rows show the written form: fixed notation with at least 18 decimals for moderate
  // magnitudes, E-notation with a signed exponent for large and tiny ones, INF with its sign, and
  // NAN with no sign or payload.
  void toText_data() {
    QTest::addColumn<quint64>("mantissa");
    QTest::addColumn<int>("signExp");
    QTest::addColumn<QString>("expected");
    // Splits an encoding into the two columns the test slot fetches.
    auto Row = [](const char* Name, const TExtended80& V, const char* Text) {
      QTest::newRow(Name) << quint64(V.Mantissa) << int(V.SignExp) << QString(Text);
    };
    // Values taken from doubles keep only 53 significant bits, so the text shows their exact tail,
    // as "double 0.1" does.
    auto D = [](double V) { return DoubleToExtended(V); };
    Row("100", D(100), "100.000000000000000000");
    Row("-2.5", D(-2.5), "-2.500000000000000000");
    Row("123.5", D(123.5), "123.500000000000000000");
    Row("0", D(0.0), "0.000000000000000000");
    Row("-0", D(-0.0), "-0.000000000000000000");
    // The extended value nearest to 0.1 is written as 0.1, because only as many digits are written
    // as are needed to read it back.
    Row("one tenth", X(0xCCCCCCCCCCCCCCCD, 0x3FFB), "0.100000000000000000");
    Row("0.000123", X(0x80F98FA376922D95, 0x3FF2), "0.000123000000000000");
    Row("12345.678", X(0xC0E6B645A1CAC083, 0x400C), "12345.678000000000000000");
    Row("1e-18", X(0x9392EE8E921D5D07, 0x3FC3), "0.000000000000000001");
    Row("1.5e-18", X(0xDD5C65D5DB2C0B8B, 0x3FC3), "0.0000000000000000015");
    Row("1e-25", X(0xF79687AED3EEC551, 0x3FAB), "1.0E-25");
    Row("18 nines", X(0xDE0B6B3A763FFFF0, 0x403A), "999999999999999999.000000000000000000");
    Row("18 digits", X(0xDB4DA5D31879A700, 0x4037), "123456789012345678.000000000000000000");
    Row("1e18", X(0xDE0B6B3A76400000, 0x403A), "1.0E+18");
    Row("2^64", X(0x8000000000000000, 0x403F), "1.8446744073709551616E+19");
    Row("-2^63", X(0x8000000000000000, 0xC03E), "-9.223372036854775808E+18");
    Row("double 0.1", D(0.1), "0.10000000000000000555");
    Row("double 2/3", D(2.0 / 3), "0.66666666666666662966");
    Row("one third", X(0xAAAAAAAAAAAAAAAB, 0x3FFD), "0.33333333333333333334");
    Row("pi", X(0xC90FDAA22168C235, 0x4000), "3.1415926535897932385");
    Row("next after 1", X(0x8000000000000001, 0x3FFF), "1.0000000000000000001");
    Row("double max", D(DBL_MAX), "1.7976931348623157081E+308");
    Row("double least subnormal", D(std::numeric_limits<double>::denorm_min()),
        "4.940656458412465442E-324");
    Row("1e4932", X(0xD72CB2A95C7EF6CD, 0x7FFE), "1.0E+4932");
    Row("largest", X(0xFFFFFFFFFFFFFFFF, 0x7FFE), "1.189731495357231765E+4932");
    Row("least normal", X(0x8000000000000000, 0x0001), "3.3621031431120935063E-4932");
    Row("largest subnormal", X(0x7FFFFFFFFFFFFFFF, 0x0000), "3.362103143112093506E-4932");
    Row("least subnormal", X(1, 0x0000), "3.645199531882475E-4951");
    Row("short subnormal", X(0x00000007DB3D7440, 0x0000), "1.229999999987126E-4940");
    Row("inf", D(HUGE_VAL), "INF");
    Row("-inf", D(-HUGE_VAL), "-INF");
    Row("nan", X(0xC000000000000000, 0x7FFF), "NAN");
    Row("-nan with payload", X(0xC000000000001234, 0xFFFF), "NAN");
    // Non-canonical encodings are written by their value.
    Row("unnormal", X(0x4000000000000000, 0x3FFF), "0.500000000000000000");
    Row("unnormal zero", X(0, 0xC123), "-0.000000000000000000");
    Row("pseudo-denormal", X(0x8000000000000000, 0x0000), "3.3621031431120935063E-4932");
    // Pseudo-infinity has a zero mantissa with the top exponent and is written as NAN.
    Row("pseudo-infinity", X(0, 0x7FFF), "NAN");
  }
  void toText() {
    QFETCH(quint64, mantissa);
    QFETCH(int, signExp);
    QFETCH(QString, expected);
    QCOMPARE(ExtendedToText(X(mantissa, signExp)), expected);
  }

  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("mantissa");
    QTest::addColumn<int>("signExp");
    // Mantissa with only the integer bit set; with an exponent it makes a power of two.
    const quint64 One = 0x8000000000000000;
    QTest::newRow("0.1") << "0.1" << quint64(0xCCCCCCCCCCCCCCCD) << 0x3FFB;
    QTest::newRow("100") << "100" << quint64(0xC800000000000000) << 0x4005;
    QTest::newRow("signs and exponent") << "+1.5E+3" << quint64(0xBB80000000000000) << 0x4009;
    QTest::newRow("negative exponent") << "-25e-1" << quint64(0xA000000000000000) << 0xC000;
    QTest::newRow("no integer digits") << ".5" << One << 0x3FFE;
    QTest::newRow("no fraction digits") << "5." << quint64(0xA000000000000000) << 0x4001;
    QTest::newRow("leading zeros")
        << "000000000000000000000000000000012.5e-1" << quint64(0xA000000000000000) << 0x3FFF;
    // Zero parses to the all-zero encoding, whatever its exponent.
    QTest::newRow("zero") << "0" << quint64(0) << 0;
    QTest::newRow("negative zero") << "-0.000e5" << quint64(0) << 0x8000;
    QTest::newRow("zero, huge exponent") << "0e999999999999" << quint64(0) << 0;
    QTest::newRow("exact 2^64") << "18446744073709551616" << One << 0x403F;
    QTest::newRow("2^64 - 1 fits")
        << "18446744073709551615" << quint64(0xFFFFFFFFFFFFFFFF) << 0x403E;
    // 2^65 - 1 lies halfway between 2^65 - 2 (odd mantissa, all ones) and 2^65, so the tie goes up
    // to the even 2^65.
    QTest::newRow("2^65 - 1 ties up") << "36893488147419103231" << One << 0x4040;
    // At this scale a unit is 2, and 2^65 - 3 is halfway between 2^65 - 4 (even mantissa ...FE)
    // and 2^65 - 2, so it goes down.
    QTest::newRow("2^65 - 3 ties down")
        << "36893488147419103229" << quint64(0xFFFFFFFFFFFFFFFE) << 0x403F;
    QTest::newRow("1 + 2^-64 ties to 1")
        << "1.0000000000000000000542101086242752217003726400434970855712890625" << One << 0x3FFF;
    QTest::newRow("1 + 3*2^-64 ties up")
        << "1.0000000000000000001626303258728256651011179201304912567138671875"
        << quint64(0x8000000000000002) << 0x3FFF;
    QTest::newRow("just above 1 + 2^-64")
        << "1.00000000000000000005421010862427522170037264004349708557128906250001"
        << quint64(0x8000000000000001) << 0x3FFF;
    // Digits far beyond those that are kept still decide a tie.
    QTest::newRow("tie broken after 20000 digits")
        << "1.0000000000000000000542101086242752217003726400434970855712890625" +
               QString(20000, '0') + "1"
        << quint64(0x8000000000000001) << 0x3FFF;
    // Thirty thousand zeros cancelled by e-30000 must still read as exactly 1.
    QTest::newRow("long mantissa, long exponent")
        << "1" + QString(30000, '0') + "e-30000" << One << 0x3FFF;
    // Fifty thousand leading fraction zeros cancelled by e50000 leave exactly 0.25.
    QTest::newRow("many leading fraction zeros")
        << "0." + QString(50000, '0') + "25e50000" << One << 0x3FFD;
    // Past the largest finite value the result is infinity; 1e4932 is still below it and stays
    // finite.
    QTest::newRow("overflow") << "1.2e4932" << One << 0x7FFF;
    QTest::newRow("1e4932") << "1e4932" << quint64(0xD72CB2A95C7EF6CD) << 0x7FFE;
    QTest::newRow("absurd exponent") << "1e999999999" << One << 0x7FFF;
    QTest::newRow("-absurd exponent") << "-1e99999999999999999999999999" << One << 0xFFFF;
    // Underflow gives zero with the input's sign.
    QTest::newRow("absurd negative exponent") << "1e-999999999" << quint64(0) << 0;
    QTest::newRow("-absurd negative exponent") << "-1e-999999999" << quint64(0) << 0x8000;
    // Half the least subnormal lies between 1.8e-4951 and 1.9e-4951, so these two rows fall on
    // opposite sides of it.
    QTest::newRow("below half least subnormal") << "1.8e-4951" << quint64(0) << 0;
    QTest::newRow("above half least subnormal") << "1.9e-4951" << quint64(1) << 0;
    QTest::newRow("least subnormal") << "3.645199531882475E-4951" << quint64(1) << 0;
    QTest::newRow("subnormal") << "1.23e-4940" << quint64(0x00000007DB3D7440) << 0;
    QTest::newRow("inf") << "INF" << One << 0x7FFF;
    QTest::newRow("inf lower case") << "inf" << One << 0x7FFF;
    QTest::newRow("-Inf") << "-Inf" << One << 0xFFFF;
    QTest::newRow("+inf") << "+inf" << One << 0x7FFF;
    QTest::newRow("NAN") << "NAN" << quint64(0xC000000000000000) << 0x7FFF;
    QTest::newRow("nan") << "nan" << quint64(0xC000000000000000) << 0x7FFF;
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(quint64, mantissa);
    QFETCH(int, signExp);
    // Show compares both fields bit for bit, and a rejected text fails with the marker left by
    // Parse.
    QCOMPARE(Show(Parse(text)), Show(X(mantissa, signExp)));
  }

  // Rejected inputs include surrounding or inner spaces, hex and digit separators, partial or
  // extended inf and nan words, doubled signs, a fractional exponent, and a non-ASCII digit. The
  // empty string is named "empty" because a row needs a name.
  void parseErrors_data() {
    QTest::addColumn<QString>("text");
    for (const char* T : {"",      "+",     "-",    ".",        "-.", "e5",   ".e5", "1e",    "1e+",
                          "1e-",   "1.2.3", " 1",   "1 ",       "1x", "0x10", "1,5", "--1",   "+-1",
                          "1e5.0", "1e+-5", "inff", "infinity", "na", "nan1", "- 1", "1_000", "١"})
      QTest::newRow(T[0] ? T : "empty") << QString::fromUtf8(T);
  }
  void parseErrors() {
    QFETCH(QString, text);
    // The marker shows that a failed parse leaves the output untouched.
    TExtended80 V{0x1234, 0x4321};
    QVERIFY(!TextToExtended(text, V));
    QVERIFY(V == X(0x1234, 0x4321));
  }

  // The Latin-1 form gives what the UTF-16 form gives, errors included.
  void latin1Form_data() {
    QTest::addColumn<QByteArray>("text");
    for (const char* T :
         {"0", "-0", "+1.5", ".5", "5.", "100.000000000000000000", "0.10000000000000000555",
          "50.0000000000001149735", "12345678901234567890123456789012345678",
          "123456789012345678901234567890123456789", "1e-4951", "1e-4950", "1e4932", "1e5000",
          "18446744073709551615", "18446744073709551616", "inf", "-INF", "+Inf", "nAn", "-nan",
          "", "-", ".", "1e", "in", "infs", "na n", "1 ", "\xC9NF", "\xCEnf", "1\xB2"})
      QTest::newRow(T[0] ? T : "empty") << QByteArray(T);
    QTest::newRow("70 digits") << "1" + QByteArray(69, '0') + "e-69";
    QTest::newRow("thousands of digits") << "0." + QByteArray(20000, '3');
  }
  void latin1Form() {
    QFETCH(QByteArray, text);
    // Both start from the same marker, so equal output also shows that both overloads leave the
    // output untouched on failure.
    TExtended80 Wide{0x1234, 0x4321}, Narrow{0x1234, 0x4321};
    const bool WideOk = TextToExtended(QString::fromLatin1(text), Wide);
    QCOMPARE(TextToExtended(text.constData(), text.size(), Narrow), WideOk);
    QCOMPARE(Show(Narrow), Show(Wide));
  }

  // The exact decimals of the midpoints between neighbours: ties go to the
  // even mantissa, anything above or below decides.
  void parseMidpoints_data() {
    QTest::addColumn<quint64>("mantissa");
    QTest::addColumn<int>("exp");
    QTest::newRow("1") << quint64(0x8000000000000000) << 0x3FFF;
    QTest::newRow("odd near 1") << quint64(0x8000000000000001) << 0x3FFF;
    QTest::newRow("largest") << quint64(0xFFFFFFFFFFFFFFFF) << 0x7FFE;
    QTest::newRow("largest even") << quint64(0xFFFFFFFFFFFFFFFE) << 0x7FFE;
    QTest::newRow("least subnormal") << quint64(1) << 0;
    QTest::newRow("2 units") << quint64(2) << 0;
    QTest::newRow("largest subnormal") << quint64(0x7FFFFFFFFFFFFFFF) << 0;
    QTest::newRow("least normal") << quint64(0x8000000000000000) << 1;
    QTest::newRow("power of two, large") << quint64(0x8000000000000000) << 0x5000;
    QTest::newRow("power of two, small") << quint64(0x8000000000000000) << 0x1000;
    std::mt19937_64 Rng(77);
    for (int I = 0; I < 24; ++I) {
      const int E = int(Rng() % 0x7FFE) + 1;
      QTest::addRow("random %d", I) << (Rng() | quint64(1) << 63) << E;
    }
  }
  void parseMidpoints() {
    QFETCH(quint64, mantissa);
    QFETCH(int, exp);
    const TExtended80 V = X(mantissa, exp);
    const TExtended80 Up = NextUp(V);
    const int E2 = ExpOf(V);
    const bool Even = (mantissa & 1) == 0;
    // The midpoint between V and its upper neighbour is (2m + 1) * 2^(E2 - 1); an exact tie must
    // pick the one with the even mantissa.
    const TDecimal Hi = ExactDecimal((unsigned __int128)mantissa * 2 + 1, E2 - 1);
    QCOMPARE(Show(Parse(Hi.Text())), Show(Even ? V : Up));
    // Appending a 1 one decimal place further adds 10^(Exp - 1) to the midpoint, which must round
    // up.
    QCOMPARE(Show(Parse(QString::fromStdString(Hi.Digits) + "1e" + QString::number(Hi.Exp - 1))),
             Show(Up));
    // Decrementing and appending 9 gives the midpoint minus 10^(Exp - 1), which must round down to
    // V.
    QCOMPARE(Show(Parse(QString::fromStdString(Decrement(Hi.Digits)) + "9e" +
                        QString::number(Hi.Exp - 1))),
             Show(V));
    // Below: a power of two above the subnormals has a neighbour half as far.
    const bool Narrow = mantissa == quint64(1) << 63 && exp > 1;
    // A power of two with exponent field 1 has the largest subnormal as its lower neighbour, at
    // the same spacing, so only exponents above 1 use the quarter step.
    const TDecimal Lo = Narrow ? ExactDecimal((unsigned __int128)mantissa * 4 - 1, E2 - 2)
                               : ExactDecimal((unsigned __int128)mantissa * 2 - 1, E2 - 1);
    const TExtended80 Parsed = Parse(Lo.Text());
    // At the lower midpoint an even V wins the tie. For an odd V the lower neighbour is even and
    // wins, so it is checked by stepping it back up to V; e.g. the least subnormal's lower
    // midpoint parses to zero.
    if (Even)
      QCOMPARE(Show(Parsed), Show(V));
    else
      QCOMPARE(NextUp(Parsed) == V, true);
    // Just above the lower midpoint the value must round up to V.
    QCOMPARE(Show(Parse(QString::fromStdString(Lo.Digits) + "1e" + QString::number(Lo.Exp - 1))),
             Show(V));
  }

  // Written text reads back to the same ten bytes, and it has the fewest
  // digits from 16 up that do: checked against the exact decimal expansion.
  void textRoundTrip_data() {
    QTest::addColumn<int>("expLo");
    QTest::addColumn<int>("expHi");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("exactChecks");
    QTest::newRow("full range") << 1 << 0x7FFE << 20000 << 150;
    QTest::newRow("near one") << 0x3FFF - 70 << 0x3FFF + 70 << 20000 << 300;
    QTest::newRow("subnormal") << 0 << 0 << 2000 << 20;
    QTest::newRow("range ends") << 1 << 3 << 1000 << 10;
    QTest::newRow("range top") << 0x7FFC << 0x7FFE << 1000 << 10;
  }
  void textRoundTrip() {
    QFETCH(int, expLo);
    QFETCH(int, expHi);
    QFETCH(int, count);
    QFETCH(int, exactChecks);
    // The seed is derived from the range, so each row is repeatable and different from the others.
    std::mt19937_64 Rng(uint64_t(expLo) * 65537 + uint64_t(expHi));
    for (int I = 0; I < count; ++I) {
      const int E = expLo + int(Rng() % uint64_t(expHi - expLo + 1));
      quint64 M = Rng();
      switch (Rng() % 8) {  // also short mantissas, powers of two and all ones
        case 0:
          // Clears a random number of low bits to produce short mantissas.
          M &= ~quint64(0) << (Rng() % 64);
          break;
        case 1:
          M = 0;
          break;
        case 2:
          M = ~quint64(0);
          break;
        default:
          break;
      }
      // Field 0 gets bit 63 cleared to make a true subnormal; other fields get the integer bit to
      // make a normal value.
      if (E == 0)
        M >>= 1 + Rng() % 63;
      else
        M |= quint64(1) << 63;
      // Only a subnormal can reach zero here, and it becomes the least subnormal.
      if (M == 0) M = 1;
      // The sign is random; SignificantDigits drops the '-' for the digit check.
      const TExtended80 V = X(M, E | (Rng() % 2 ? 0x8000 : 0));
      const QString Text = ExtendedToText(V);
      const TExtended80 Back = Parse(Text);
      if (!(Back == V)) QFAIL(qPrintable(Show(V) + " -> " + Text + " -> " + Show(Back)));
      const qsizetype Digits = SignificantDigits(Text).size();
      QVERIFY2(Digits <= 21, qPrintable(Text));

      if (I < exactChecks) {
        // The exact value of the unsigned magnitude; the sign does not change the digits.
        const TDecimal Exact = ExactDecimal(M, ExpOf(V));
        QString Expected;
        // Tries 16 up to 21 significant digits and keeps the first correctly rounded decimal that
        // reads back to the magnitude.
        for (int N = 16; N <= 21 && Expected.isEmpty(); ++N) {
          const QString Rounded = RoundDecimal(Exact, N);
          if (Parse(Rounded) == X(M, E)) Expected = Rounded;
        }
        // Only the significant digits are compared, because the written format differs from the
        // "digits e exp" form.
        QCOMPARE(SignificantDigits(Text), SignificantDigits(Expected.section('e', 0, 0)));
      }
      // The written form again reads to the same value and writes the same text.
      QCOMPARE(ExtendedToText(Back), Text);
    }
  }

  // Decimals of any length and exponent: the value they round to is written
  // as text that reads back to it.
  void decimalRoundTrip() {
    // Exponents are either small, or span beyond both ends of the range so that overflow and
    // underflow values are also written and read back.
    std::mt19937_64 Rng(4242);
    for (int I = 0; I < 20000; ++I) {
      QString T = Rng() % 4 == 0 ? "-" : "";
      const int Digits = 1 + int(Rng() % 40);
      for (int J = 0; J < Digits; ++J) T += QChar('0' + int(Rng() % 10));
      // The point goes somewhere after the first digit, possibly at the end as in "5.".
      if (Rng() % 2) T.insert(T.size() - int(Rng() % uint64_t(Digits)), '.');
      const int Exp = Rng() % 2 ? int(Rng() % 61) - 30 : int(Rng() % 9900) - 4960;
      T += "e" + QString::number(Exp);
      const TExtended80 V = Parse(T);
      const QString Text = ExtendedToText(V);
      // Infinity and zero results also have to read back from their written form.
      if (!(Parse(Text) == V)) QFAIL(qPrintable(T + " -> " + Show(V) + " -> " + Text));
    }
  }

  void longInput() {
    // Junk after thousands of digits is still rejected.
    TExtended80 V;
    QVERIFY(!TextToExtended(QString(100000, '7') + " ", V));
    // 100000 sevens scaled by e-99995 give 77777.777...; the extra digits cannot change the
    // rounded result, so a 34-digit form must parse to the same encoding.
    QVERIFY(TextToExtended(QString(100000, '7') + "e-99995", V));
    QCOMPARE(Show(V), Show(Parse("77777.77777777777777777777777777777")));
  }
};

// Provides main without a GUI application and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestExtended)
#include "tst_extended.moc"
