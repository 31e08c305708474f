#include "platform/Extended.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using u128 = unsigned __int128;

constexpr int kExpMax = 0x7FFF;
// A finite value is Mantissa * 2^(max(Exp, 1) - kExpShift).
constexpr int kExpShift = 16383 + 63;
constexpr int kMinUlpExp = 1 - kExpShift;  // -16445: the subnormal spacing
constexpr uint64_t kTopBit = uint64_t(1) << 63;

// Significant digits that decide the rounding of any decimal: every midpoint
// between neighbouring extended values has fewer digits than this, so digits
// beyond it only matter as "something non-zero follows".
constexpr int kMaxParseDigits = 12000;

constexpr auto kPow10 = [] {
  std::array<u128, 39> T{};
  T[0] = 1;
  for (size_t I = 1; I < T.size(); ++I) T[I] = T[I - 1] * 10;
  return T;
}();

// Up to 5^55, the largest power of five below 2^128.
constexpr auto kPow5 = [] {
  std::array<u128, 56> T{};
  T[0] = 1;
  for (size_t I = 1; I < T.size(); ++I) T[I] = T[I - 1] * 5;
  return T;
}();

int BitWidth(u128 V) {
  const uint64_t High = uint64_t(V >> 64);
  return High ? 64 + std::bit_width(High) : std::bit_width(uint64_t(V));
}

// floor(X * log10(2)) and floor(X * log2(10)), close enough that callers
// correct an error of one.
int FloorLog10Pow2(int X) {
  return int((int64_t(X) * 1292913986LL) >> 32);
}
int FloorLog2Pow10(int X) {
  return int((int64_t(X) * 14267572527LL) >> 32);
}

// Unsigned integer of any size, little-endian 32-bit limbs, no leading zero
// limbs. Small values live in an inline buffer.
class TBigUInt {
 public:
  TBigUInt() = default;
  TBigUInt(const TBigUInt&) = delete;
  TBigUInt& operator=(const TBigUInt&) = delete;

  int Size() const { return FSize; }
  bool IsZero() const { return FSize == 0; }
  uint32_t* Data() { return FData; }
  const uint32_t* Data() const { return FData; }
  int BitLength() const { return FSize ? 32 * (FSize - 1) + std::bit_width(FData[FSize - 1]) : 0; }

  void Reserve(int N) {
    if (N <= FCap) return;
    int Cap = std::max(N, FCap * 2);
    if (FData == FInline) {
      FHeap.assign(size_t(Cap), 0);
      std::copy(FInline, FInline + FSize, FHeap.begin());
    } else {
      FHeap.resize(size_t(Cap));
    }
    FData = FHeap.data();
    FCap = Cap;
  }
  void SetSize(int N) {
    Reserve(N);
    FSize = N;
  }
  void Trim() {
    while (FSize > 0 && FData[FSize - 1] == 0) --FSize;
  }

  void Assign(const uint32_t* Limbs, int N) {
    SetSize(N);
    std::copy(Limbs, Limbs + N, FData);
  }
  void Assign(const TBigUInt& Other) { Assign(Other.FData, Other.FSize); }
  void SetU128(u128 V) {
    FSize = 0;
    Reserve(4);
    while (V) {
      FData[FSize++] = uint32_t(V);
      V >>= 32;
    }
  }
  u128 ToU128() const {
    Q_ASSERT(FSize <= 4);
    u128 R = 0;
    for (int I = FSize - 1; I >= 0; --I) R = (R << 32) | FData[I];
    return R;
  }

  void MulAdd(uint32_t M, uint32_t A) {
    uint64_t Carry = A;
    for (int I = 0; I < FSize; ++I) {
      uint64_t T = uint64_t(FData[I]) * M + Carry;
      FData[I] = uint32_t(T);
      Carry = T >> 32;
    }
    if (Carry) {
      Reserve(FSize + 1);
      FData[FSize++] = uint32_t(Carry);
    }
  }
  void MulPow5(int N) {
    for (; N >= 13; N -= 13) MulAdd(uint32_t(kPow5[13]), 0);
    if (N > 0) MulAdd(uint32_t(kPow5[N]), 0);
  }

  void Shl(int Bits) {
    if (FSize == 0 || Bits == 0) return;
    const int L = Bits / 32, B = Bits % 32, N = FSize;
    Reserve(N + L + 1);
    FData[N + L] = B ? FData[N - 1] >> (32 - B) : 0;
    for (int I = N - 1; I > 0; --I)
      FData[I + L] = B ? (FData[I] << B) | (FData[I - 1] >> (32 - B)) : FData[I];
    FData[L] = FData[0] << B;
    std::fill(FData, FData + L, 0u);
    FSize = N + L + 1;
    Trim();
  }
  // Shifts right; true when a non-zero bit fell off.
  bool Shr(int Bits) {
    const int L = Bits / 32, B = Bits % 32;
    if (L >= FSize) {
      bool Lost = FSize > 0;
      FSize = 0;
      return Lost;
    }
    bool Lost = false;
    for (int I = 0; I < L; ++I) Lost |= FData[I] != 0;
    if (B) Lost |= (FData[L] & ((uint32_t(1) << B) - 1)) != 0;
    const int N = FSize - L;
    for (int I = 0; I < N; ++I) {
      uint32_t V = FData[I + L];
      if (B) {
        V >>= B;
        if (I + L + 1 < FSize) V |= FData[I + L + 1] << (32 - B);
      }
      FData[I] = V;
    }
    FSize = N;
    Trim();
    return Lost;
  }

 private:
  static constexpr int kInline = 24;
  uint32_t FInline[kInline];
  uint32_t* FData = FInline;
  int FSize = 0;
  int FCap = kInline;
  std::vector<uint32_t> FHeap;
};

// floor(U / V) for a quotient known to fit in 128 bits; RemNonZero tells
// whether the division left a remainder. U is used as work space.
u128 DivSmallQuotient(TBigUInt& U, const TBigUInt& V, bool& RemNonZero) {
  const int N = V.Size(), M = U.Size();
  Q_ASSERT(N > 0);
  const uint32_t* Vd = V.Data();
  if (M < N) {
    RemNonZero = !U.IsZero();
    return 0;
  }
  if (N == 1) {
    const uint64_t D = Vd[0];
    uint64_t Rem = 0;
    u128 Q = 0;
    const uint32_t* Ud = U.Data();
    for (int I = M - 1; I >= 0; --I) {
      uint64_t Cur = (Rem << 32) | Ud[I];
      Q_ASSERT((Q >> 96) == 0);
      Q = (Q << 32) | (Cur / D);
      Rem = Cur % D;
    }
    RemNonZero = Rem != 0;
    return Q;
  }

  // Knuth's algorithm D on normalised copies.
  const int S = std::countl_zero(Vd[N - 1]);
  TBigUInt VN, UN;
  VN.SetSize(N);
  UN.SetSize(M + 1);
  uint32_t* Vn = VN.Data();
  uint32_t* Un = UN.Data();
  const uint32_t* Ud = U.Data();
  for (int I = N - 1; I > 0; --I) Vn[I] = (Vd[I] << S) | (S ? Vd[I - 1] >> (32 - S) : 0);
  Vn[0] = Vd[0] << S;
  Un[M] = S ? Ud[M - 1] >> (32 - S) : 0;
  for (int I = M - 1; I > 0; --I) Un[I] = (Ud[I] << S) | (S ? Ud[I - 1] >> (32 - S) : 0);
  Un[0] = Ud[0] << S;

  constexpr uint64_t Base = uint64_t(1) << 32;
  u128 Q = 0;
  for (int J = M - N; J >= 0; --J) {
    const uint64_t Num = (uint64_t(Un[J + N]) << 32) | Un[J + N - 1];
    uint64_t QHat = Num / Vn[N - 1];
    uint64_t RHat = Num % Vn[N - 1];
    while (QHat >= Base || QHat * Vn[N - 2] > ((RHat << 32) | Un[J + N - 2])) {
      --QHat;
      RHat += Vn[N - 1];
      if (RHat >= Base) break;
    }
    int64_t Borrow = 0, T = 0;
    for (int I = 0; I < N; ++I) {
      const uint64_t P = QHat * Vn[I];
      T = int64_t(Un[I + J]) - Borrow - int64_t(P & 0xFFFFFFFFu);
      Un[I + J] = uint32_t(T);
      Borrow = int64_t(P >> 32) - (T >> 32);
    }
    T = int64_t(Un[J + N]) - Borrow;
    Un[J + N] = uint32_t(T);
    if (T < 0) {
      --QHat;
      uint64_t Carry = 0;
      for (int I = 0; I < N; ++I) {
        const uint64_t Sum = uint64_t(Un[I + J]) + Vn[I] + Carry;
        Un[I + J] = uint32_t(Sum);
        Carry = Sum >> 32;
      }
      Un[J + N] += uint32_t(Carry);
    }
    Q_ASSERT((Q >> 96) == 0);
    Q = (Q << 32) | QHat;
  }
  RemNonZero = false;
  for (int I = 0; I < N; ++I) RemNonZero |= Un[I] != 0;
  return Q;
}

struct TScaled {
  u128 Floor = 0;
  bool Inexact = false;  // the exact value has a non-zero fraction
};

// Product of two integers.
void Multiply(const TBigUInt& A, const TBigUInt& B, TBigUInt& Out) {
  Out.SetSize(A.Size() + B.Size());
  uint32_t* O = Out.Data();
  std::fill(O, O + Out.Size(), 0u);
  for (int I = 0; I < A.Size(); ++I) {
    const uint64_t Ai = A.Data()[I];
    uint64_t Carry = 0;
    for (int J = 0; J < B.Size(); ++J) {
      const uint64_t T = Ai * B.Data()[J] + O[I + J] + Carry;
      O[I + J] = uint32_t(T);
      Carry = T >> 32;
    }
    O[I + B.Size()] = uint32_t(Carry);
  }
  Out.Trim();
}

// 5^(256 K) for K below 68, which covers every power the conversions ask for;
// built once, on first use.
constexpr int kPow5Block = 256;
const std::vector<std::vector<uint32_t>>& Pow5Blocks() {
  static const std::vector<std::vector<uint32_t>> Blocks = [] {
    std::vector<std::vector<uint32_t>> B;
    TBigUInt V;
    V.SetU128(1);
    for (int K = 0; K < 68; ++K) {
      B.emplace_back(V.Data(), V.Data() + V.Size());
      V.MulPow5(kPow5Block);
    }
    return B;
  }();
  return Blocks;
}

// 5^N, kept for the next request of the same power.
class TPow5 {
 public:
  const TBigUInt& Get(int N) {
    if (N != FN) {
      if (N < 28) {
        FValue.SetU128(kPow5[N]);
      } else {
        const auto& Blocks = Pow5Blocks();
        const size_t K = std::min(size_t(N / kPow5Block), Blocks.size() - 1);
        FValue.Assign(Blocks[K].data(), int(Blocks[K].size()));
        FValue.MulPow5(N - int(K) * kPow5Block);
      }
      FN = N;
    }
    return FValue;
  }

 private:
  int FN = -1;
  TBigUInt FValue;
};

// floor(A * 2^P2 * 5^P5) for a result below 2^128. A is consumed.
TScaled ScaledFloor(TBigUInt& A, int P2, int P5, TPow5& Pow5) {
  TScaled R;
  if (P5 >= 0) {
    TBigUInt Prod;
    TBigUInt* X = &A;
    if (P5 <= 27) {
      A.MulPow5(P5);
    } else {
      Multiply(A, Pow5.Get(P5), Prod);
      X = &Prod;
    }
    if (P2 >= 0)
      X->Shl(P2);
    else
      R.Inexact = X->Shr(-P2);
    R.Floor = X->ToU128();
    return R;
  }
  TBigUInt Den;
  Den.Assign(Pow5.Get(-P5));
  if (P2 >= 0)
    A.Shl(P2);
  else
    Den.Shl(-P2);
  R.Floor = DivSmallQuotient(A, Den, R.Inexact);
  return R;
}

TScaled ScaledFloor(u128 N, int P2, int P5, TPow5& Pow5) {
  if (P5 >= 0 && P5 <= 27) {  // 5^27 < 2^63: try plain 128-bit arithmetic
    const uint64_t F = uint64_t(kPow5[P5]);
    if (BitWidth(N) + std::bit_width(F) <= 128) {
      const u128 Prod = N * F;
      TScaled R;
      if (P2 >= 0) {
        if (BitWidth(Prod) + P2 <= 128) {
          R.Floor = Prod << P2;
          return R;
        }
      } else if (P2 <= -128) {
        R.Inexact = Prod != 0;
        return R;
      } else {
        R.Floor = Prod >> -P2;
        R.Inexact = (Prod & ((u128(1) << -P2) - 1)) != 0;
        return R;
      }
    }
  } else if (P5 < 0 && -P5 < int(kPow5.size())) {
    // A 128-bit division when numerator and denominator both fit.
    u128 Num = N, Den = kPow5[-P5];
    bool Fits = true;
    if (P2 >= 0) {
      Fits = N == 0 || BitWidth(N) + P2 <= 128;
      if (Fits) Num = N << P2;
    } else {
      Fits = BitWidth(Den) - P2 <= 128;
      if (Fits) Den <<= -P2;
    }
    if (Fits) {
      TScaled R;
      R.Floor = Num / Den;
      R.Inexact = Num % Den != 0;
      return R;
    }
  }
  TBigUInt A;
  A.SetU128(N);
  return ScaledFloor(A, P2, P5, Pow5);
}

// R / 2^Sh rounded to nearest, ties to even; Inexact says that R itself was
// truncated from a larger exact value. Sh >= 1.
u128 RoundShift(u128 R, int Sh, bool Inexact) {
  if (Sh >= 128) return 0;  // callers keep R below 2^127
  const u128 Q = R >> Sh;
  const u128 Rem = R & ((u128(1) << Sh) - 1);
  const u128 Half = u128(1) << (Sh - 1);
  if (Rem > Half || (Rem == Half && (Inexact || (Q & 1)))) return Q + 1;
  return Q;
}

enum class TKind { Zero, Finite, Inf, NaN };

// The value of an encoding in canonical form: finite values have the integer
// bit set, or exponent 0 for subnormals.
struct TUnpacked {
  TKind Kind = TKind::Zero;
  bool Neg = false;
  uint64_t Mant = 0;
  int Exp = 0;  // biased exponent field, 0..0x7FFE for finite values
};

TUnpacked Unpack(const TExtended80& V) {
  TUnpacked U;
  U.Neg = (V.SignExp & 0x8000) != 0;
  int E = V.SignExp & 0x7FFF;
  uint64_t M = V.Mantissa;
  if (E == kExpMax) {
    U.Kind = M == kTopBit ? TKind::Inf : TKind::NaN;
    U.Mant = M;
    return U;
  }
  if (M == 0) return U;
  if (E == 0) {
    if (M & kTopBit) E = 1;  // pseudo-denormal: same value as exponent 1
  } else if (!(M & kTopBit)) {
    // Unnormal: normalise as far as the exponent allows.
    const int Shift = std::min(std::countl_zero(M), E - 1);
    M <<= Shift;
    E -= Shift;
    if (!(M & kTopBit)) E = 0;
  }
  U.Kind = TKind::Finite;
  U.Mant = M;
  U.Exp = E;
  return U;
}

TExtended80 Make(bool Neg, uint64_t Mant, int Exp) {
  TExtended80 R;
  R.Mantissa = Mant;
  R.SignExp = uint16_t((Neg ? 0x8000 : 0) | Exp);
  return R;
}

// ---- Text output ----

// Writes Digits[0..Len) (no leading or trailing zeros), whose first digit
// stands at 10^Exp10, into Buf; returns the length.
int FormatDigits(char* Buf, bool Neg, const char* Digits, int Len, int Exp10) {
  constexpr int kPlaces = 18;
  char* P = Buf;
  if (Neg) *P++ = '-';
  const int LastPos = Exp10 - (Len - 1);
  // Fixed notation, padded to 18 places and longer where the value needs more
  // digits to read back exactly; scientific only far from 1.
  if (Exp10 >= kPlaces || Exp10 < -kPlaces) {
    *P++ = Digits[0];
    *P++ = '.';
    if (Len == 1) *P++ = '0';
    for (int I = 1; I < Len; ++I) *P++ = Digits[I];
    *P++ = 'E';
    *P++ = Exp10 < 0 ? '-' : '+';
    int A = Exp10 < 0 ? -Exp10 : Exp10;
    char Rev[8];
    int N = 0;
    do {
      Rev[N++] = char('0' + A % 10);
      A /= 10;
    } while (A || N < 2);
    while (N) *P++ = Rev[--N];
    return int(P - Buf);
  }
  auto DigitAt = [&](int Pos) {
    const int Index = Exp10 - Pos;
    return Index >= 0 && Index < Len ? Digits[Index] : '0';
  };
  if (Exp10 < 0)
    *P++ = '0';
  else
    for (int Pos = Exp10; Pos >= 0; --Pos) *P++ = DigitAt(Pos);
  *P++ = '.';
  const int Places = std::max(kPlaces, -LastPos);
  for (int Pos = -1; Pos >= -Places; --Pos) *P++ = DigitAt(Pos);
  return int(P - Buf);
}

int FormatFinite(char* Buf, bool Neg, uint64_t M, int Exp) {
  const int E2 = std::max(Exp, 1) - kExpShift;  // value = M * 2^E2
  constexpr int kDigits = 22;                   // one more than the most ever written

  // D = floor(value / 10^(K - 21)) with 22 digits; K is the decimal exponent.
  int K = FloorLog10Pow2(std::bit_width(M) - 1 + E2);
  TPow5 Pow5;
  TScaled D;
  for (;;) {
    D = ScaledFloor(M, E2 - (K - kDigits + 1), -(K - kDigits + 1), Pow5);
    while (D.Floor >= kPow10[kDigits]) {
      D.Inexact |= D.Floor % 10 != 0;
      D.Floor /= 10;
      ++K;
    }
    if (D.Floor >= kPow10[kDigits - 1]) break;
    --K;
  }
  const int Q = K - kDigits + 1;

  // The interval of decimals that read back as this value, scaled like D. Its
  // ends are the midpoints to the neighbours; the one below is closer when M is
  // a power of two above the subnormal range. Ends belong to it when M is even.
  const TScaled Hi = ScaledFloor((u128(M) << 1) + 1, E2 - 1 - Q, -Q, Pow5);
  const bool Narrow = M == kTopBit && Exp > 1;
  const TScaled Lo = Narrow ? ScaledFloor((u128(M) << 2) - 1, E2 - 2 - Q, -Q, Pow5)
                            : ScaledFloor((u128(M) << 1) - 1, E2 - 1 - Q, -Q, Pow5);
  const bool Even = (M & 1) == 0;

  char Dig[kDigits];
  const uint64_t Parts[2] = {uint64_t(D.Floor / kPow10[11]), uint64_t(D.Floor % kPow10[11])};
  for (int P = 0; P < 2; ++P) {
    uint64_t V = Parts[P];
    for (int I = 10; I >= 0; --I) {
      Dig[P * 11 + I] = char('0' + V % 10);
      V /= 10;
    }
  }
  // NonZeroAfter[N]: a non-zero digit or fraction follows digit N.
  bool NonZeroAfter[kDigits + 1];
  NonZeroAfter[kDigits] = D.Inexact;
  for (int I = kDigits - 1; I >= 0; --I) NonZeroAfter[I] = NonZeroAfter[I + 1] || Dig[I] != '0';

  u128 Prefix = Parts[0] * 10000 + Parts[1] / 10000000;  // the first 15 digits
  for (int N = 16; N <= 21; ++N) {
    Prefix = Prefix * 10 + u128(Dig[N - 1] - '0');
    const int Next = Dig[N] - '0';
    const bool Up = Next > 5 || (Next == 5 && (NonZeroAfter[N + 1] || (Prefix & 1)));
    const u128 S = (Prefix + Up) * kPow10[kDigits - N];
    const bool BelowHi = S < Hi.Floor || (S == Hi.Floor && (Hi.Inexact || Even));
    const bool AboveLo = S > Lo.Floor || (S == Lo.Floor && !Lo.Inexact && Even);
    Q_ASSERT(N < 21 || (BelowHi && AboveLo));  // 21 digits always suffice
    if ((BelowHi && AboveLo) || N == 21) {
      int Exp10 = K, Len = N;
      if (Up) {
        int I = N - 1;
        while (I >= 0 && Dig[I] == '9') Dig[I--] = '0';
        if (I >= 0) {
          ++Dig[I];
        } else {  // 99..9 became 100..0
          Dig[0] = '1';
          ++Exp10;
        }
      }
      while (Len > 1 && Dig[Len - 1] == '0') --Len;
      return FormatDigits(Buf, Neg, Dig, Len, Exp10);
    }
  }
  Q_UNREACHABLE();
  return {};
}

// ---- Text input ----

// Rounds Digits * 10^Exp10 (digits without leading zeros) to an extended value.
TExtended80 DecimalToExtended(bool Neg, const char* Digits, int ND, int Exp10) {
  TPow5 Pow5;
  TScaled R;
  int B;
  if (ND <= 38) {  // below 10^38 < 2^127
    u128 V = 0;
    for (int I = 0; I < ND; ++I) V = V * 10 + unsigned(Digits[I] - '0');
    // Scale to a 67..70-bit integer R with value = (R + fraction) * 2^B.
    B = BitWidth(V) + FloorLog2Pow10(Exp10) - 68;
    R = ScaledFloor(V, Exp10 - B, Exp10, Pow5);
  } else {
    TBigUInt A;
    A.Reserve(ND / 9 + 2);
    int I = 0;
    const int Head = ND % 9;
    auto Chunk = [&](int Len) {
      uint32_t V = 0;
      for (int J = 0; J < Len; ++J) V = V * 10 + uint32_t(Digits[I++] - '0');
      return V;
    };
    if (Head) A.MulAdd(1, Chunk(Head));
    while (I < ND) A.MulAdd(1000000000u, Chunk(9));
    B = A.BitLength() + FloorLog2Pow10(Exp10) - 68;
    R = ScaledFloor(A, Exp10 - B, Exp10, Pow5);
  }
  Q_ASSERT(R.Floor >> 66 && !(R.Floor >> 70));

  int Sh = BitWidth(R.Floor) - 64;
  int E2 = B + Sh;  // exponent of the mantissa's last bit
  if (E2 < kMinUlpExp) {
    Sh += kMinUlpExp - E2;
    E2 = kMinUlpExp;
  }
  u128 Mant = RoundShift(R.Floor, Sh, R.Inexact);
  if (Mant >> 64) {
    Mant >>= 1;
    ++E2;
  }
  if (Mant == 0) return Make(Neg, 0, 0);
  const int Exp = (Mant >> 63) ? E2 + kExpShift : 0;
  if (Exp >= kExpMax) return Make(Neg, kTopBit, kExpMax);
  return Make(Neg, uint64_t(Mant), Exp);
}

}  // namespace

void ExtendedToBytes(const TExtended80& V, unsigned char Out[10]) {
  for (int I = 0; I < 8; ++I) Out[I] = (unsigned char)(V.Mantissa >> (8 * I));
  Out[8] = (unsigned char)(V.SignExp & 0xFF);
  Out[9] = (unsigned char)(V.SignExp >> 8);
}

TExtended80 ExtendedFromBytes(const unsigned char In[10]) {
  TExtended80 V;
  for (int I = 7; I >= 0; --I) V.Mantissa = (V.Mantissa << 8) | In[I];
  V.SignExp = uint16_t(In[8] | (In[9] << 8));
  return V;
}

TExtended80 DoubleToExtended(double V) {
  const uint64_t Bits = std::bit_cast<uint64_t>(V);
  const bool Neg = (Bits >> 63) != 0;
  const int E = int((Bits >> 52) & 0x7FF);
  const uint64_t F = Bits & ((uint64_t(1) << 52) - 1);
  if (E == 0x7FF) return Make(Neg, kTopBit | (F << 11), kExpMax);
  if (E == 0) {
    if (F == 0) return Make(Neg, 0, 0);
    const int S = std::countl_zero(F);  // value = F * 2^-1074
    return Make(Neg, F << S, 16383 - 1074 + 63 - S);
  }
  return Make(Neg, kTopBit | (F << 11), E - 1023 + 16383);
}

double ExtendedToDouble(const TExtended80& V) {
  const TUnpacked U = Unpack(V);
  const uint64_t Sign = U.Neg ? uint64_t(1) << 63 : 0;
  switch (U.Kind) {
    case TKind::Zero:
      return std::bit_cast<double>(Sign);
    case TKind::Inf:
      return std::bit_cast<double>(Sign | 0x7FF0000000000000u);
    case TKind::NaN: {
      uint64_t Payload = (U.Mant << 1) >> 12;  // quiet bit 62 lands on bit 51
      if (Payload == 0) Payload = uint64_t(1) << 51;
      return std::bit_cast<double>(Sign | 0x7FF0000000000000u | Payload);
    }
    case TKind::Finite:
      break;
  }
  const int E2 = std::max(U.Exp, 1) - kExpShift;
  const int Len = std::bit_width(U.Mant);
  int P = Len - 1 + E2;  // exponent of the leading bit
  if (P > 1023) return std::bit_cast<double>(Sign | 0x7FF0000000000000u);
  int Sh = Len - 53;
  if (P < -1022) Sh += -1022 - P;
  u128 Q = Sh <= 0 ? u128(U.Mant) << -Sh : RoundShift(U.Mant, Sh, false);
  if (P < -1022) return std::bit_cast<double>(Sign | uint64_t(Q));  // 2^52 is the least normal
  if (Q >> 53) {
    Q >>= 1;
    ++P;
  }
  if (P > 1023) return std::bit_cast<double>(Sign | 0x7FF0000000000000u);
  const uint64_t Bits =
      Sign | (uint64_t(P + 1023) << 52) | (uint64_t(Q) & ((uint64_t(1) << 52) - 1));
  return std::bit_cast<double>(Bits);
}

int ExtendedToChars(const TExtended80& V, char* Buf) {
  auto Put = [Buf](const char* Text) {
    const int N = int(std::strlen(Text));
    std::memcpy(Buf, Text, size_t(N));
    return N;
  };
  const TUnpacked U = Unpack(V);
  switch (U.Kind) {
    case TKind::NaN:
      return Put("NAN");
    case TKind::Inf:
      return Put(U.Neg ? "-INF" : "INF");
    case TKind::Zero:
      return Put(U.Neg ? "-0.000000000000000000" : "0.000000000000000000");
    case TKind::Finite:
      break;
  }
  return FormatFinite(Buf, U.Neg, U.Mant, U.Exp);
}

QString ExtendedToText(const TExtended80& V) {
  char Buf[ExtendedTextMax];
  return QString::fromLatin1(Buf, ExtendedToChars(V, Buf));
}

namespace {

bool IsDigitUnit(char16_t C) {
  return C >= '0' && C <= '9';
}

// The infinity and NaN of TextToExtended; Neg: the text had a minus sign.
TExtended80 SpecialValue(bool IsNaN, bool Neg) {
  // Text keeps no NaN payload: every NaN reads as the default quiet NaN.
  if (IsNaN) return Make(false, 0xC000000000000000u, kExpMax);  // nor a sign
  return Make(Neg, kTopBit, kExpMax);
}

// The decimal part of TextToExtended from Text[I]; Ch is char (Latin-1) or
// char16_t.
template <class Ch>
bool ParseDecimal(const Ch* Text, qsizetype I, qsizetype N, bool Neg, TExtended80& Out) {
  // Value = Digits[0..ND) * 10^Exp10, plus something below the last digit when
  // Dropped. Room for the kept digits and one that stands for the dropped ones.
  const size_t Room = size_t(std::min<qsizetype>(N, kMaxParseDigits) + 1);
  char Local[64];
  std::string Heap;
  char* Digits = Local;
  if (Room > sizeof Local) {
    Heap.assign(Room, '0');
    Digits = Heap.data();
  }
  int ND = 0;
  int64_t Exp10 = 0;
  bool Dropped = false, AnyDigit = false;
  auto Take = [&](char C, bool Fraction) {
    AnyDigit = true;
    if (ND == 0 && C == '0') {
      if (Fraction) --Exp10;
    } else if (ND < kMaxParseDigits) {
      Digits[ND++] = C;
      if (Fraction) --Exp10;
    } else {
      Dropped |= C != '0';
      if (!Fraction) ++Exp10;
    }
  };
  while (I < N && IsDigitUnit(Text[I])) Take(char(Text[I++]), false);
  if (I < N && Text[I] == '.') {
    ++I;
    while (I < N && IsDigitUnit(Text[I])) Take(char(Text[I++]), true);
  }
  if (!AnyDigit) return false;
  if (I < N && (Text[I] == 'e' || Text[I] == 'E')) {
    ++I;
    bool ExpNeg = false;
    if (I < N && (Text[I] == '+' || Text[I] == '-')) {
      ExpNeg = Text[I] == '-';
      ++I;
    }
    if (I >= N || !IsDigitUnit(Text[I])) return false;
    int64_t E = 0;
    constexpr int64_t kExpCap = int64_t(1) << 40;  // far beyond any finite value
    while (I < N && IsDigitUnit(Text[I])) {
      E = std::min(kExpCap, E * 10 + (Text[I] - '0'));
      ++I;
    }
    Exp10 += ExpNeg ? -E : E;
  }
  if (I != N) return false;

  if (Dropped) {  // stands for the dropped digits without changing the rounding
    Digits[ND++] = '1';
    --Exp10;
  }
  while (ND > 0 && Digits[ND - 1] == '0') {
    --ND;
    ++Exp10;
  }
  if (ND == 0) {
    Out = Make(Neg, 0, 0);
    return true;
  }
  // 10^(Mag-1) <= value < 10^Mag. The largest finite value is about 1.19e4932,
  // half the least subnormal about 1.82e-4951.
  const int64_t Mag = int64_t(ND) + Exp10;
  if (Mag > 4933) {
    Out = Make(Neg, kTopBit, kExpMax);
    return true;
  }
  if (Mag <= -4951) {
    Out = Make(Neg, 0, 0);
    return true;
  }
  Out = DecimalToExtended(Neg, Digits, ND, int(Exp10));
  return true;
}

}  // namespace

namespace {

// Whether the three characters at Text are Word ("inf" or "nan") in any case.
bool IsWord3(const char16_t* Text, const char16_t* Word) {
  return QStringView(Text, 3).compare(QStringView(Word, 3), Qt::CaseInsensitive) == 0;
}
// Only ASCII letters fold to these words in Latin-1.
bool IsWord3(const char* Text, const char16_t* Word) {
  for (int J = 0; J < 3; ++J)
    if ((Text[J] | 0x20) != char(Word[J])) return false;
  return true;
}

template <class Ch>
bool ParseExtended(const Ch* Text, qsizetype N, TExtended80& Out) {
  qsizetype I = 0;
  bool Neg = false;
  if (I < N && (Text[I] == '+' || Text[I] == '-')) {
    Neg = Text[I] == '-';
    ++I;
  }
  if (N - I == 3 && !IsDigitUnit(char16_t(static_cast<std::make_unsigned_t<Ch>>(Text[I])))) {
    if (IsWord3(Text + I, u"inf")) {
      Out = SpecialValue(false, Neg);
      return true;
    }
    if (IsWord3(Text + I, u"nan")) {
      Out = SpecialValue(true, Neg);
      return true;
    }
  }
  return ParseDecimal(Text, I, N, Neg, Out);
}

}  // namespace

bool TextToExtended(QStringView Text, TExtended80& Out) {
  return ParseExtended(reinterpret_cast<const char16_t*>(Text.data()), Text.size(), Out);
}

bool TextToExtended(const char* Text, qsizetype Size, TExtended80& Out) {
  return ParseExtended(Text, Size, Out);
}
