/*
 * Converts object streams between a binary form, which starts with "TPF0" and nests records of
 * class name, object name, properties and children, each list ended by a zero byte, and an
 * indented text form. TBinaryToText walks the records recursively and writes text into a buffer
 * sized up front. TTextToBinary parses the text recursively and appends binary; given a device and
 * a sink, it reads the text a window at a time and hands the output on in pieces between children
 * of the root. The public functions wrap the two classes for byte arrays, devices, components and
 * files.
 */
#include "platform/ObjectText.h"

#include "platform/Extended.h"
#include "platform/Streams.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <algorithm>
#include <array>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

constexpr int LineLength = 64;    // characters of a string per text line
constexpr int BytesPerLine = 32;  // bytes of binary data per text line
// The UTF-8 byte order mark: prepended to text when FNonAscii was set and skipped at the start of
// text being read.
const char Bom[] = "\xEF\xBB\xBF";

bool IsIntKind(TValueType K) {
  return K == TValueType::vaInt8 || K == TValueType::vaInt16 || K == TValueType::vaInt32 ||
         K == TValueType::vaInt64;
}

// Character classes of the text form.
enum : uint8_t { ccIdentStart = 1, ccIdentChar = 2, ccDigit = 4, ccBlank = 8 };
// Built at compile time. Digits and '.' continue an identifier but cannot start one, so a dotted
// name such as "Font.Name" reads as one identifier; '\0' counts as a blank.
constexpr auto CharClass = [] {
  std::array<uint8_t, 256> T{};
  for (int C = 0; C < 256; ++C) {
    // Identifiers: bytes of 128 and above are taken as letters.
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80;
    const bool Digit = C >= '0' && C <= '9';
    T[C] = uint8_t((Letter ? ccIdentStart | ccIdentChar : 0) | (Digit ? ccDigit | ccIdentChar : 0) |
                   (C == '.' ? ccIdentChar : 0) |
                   (C == ' ' || C == '\t' || C == '\f' || C == '\v' || C == '\0' ? ccBlank : 0));
  }
  return T;
}();

bool IsIdentStart(unsigned char C) {
  return CharClass[C] & ccIdentStart;
}
bool IsIdentChar(unsigned char C) {
  return CharClass[C] & ccIdentChar;
}
// Keyword: letters only. A byte matches a letter when it is that letter in
// either case, so "| 0x20" is exact here.
template <size_t N>
bool IsKeyword(QByteArrayView Word, const char (&Keyword)[N]) {
  // N - 1 leaves out the literal's terminating zero.
  if (Word.size() != qsizetype(N - 1)) return false;
  for (size_t I = 0; I + 1 < N; ++I)
    if ((Word[I] | 0x20) != (Keyword[I] | 0x20)) return false;
  return true;
}

// Currency: a 64-bit count of ten-thousandths, written exactly.
QByteArray CurrencyText(int64_t V) {
  QByteArray T;
  // The magnitude is taken in unsigned arithmetic, so the most negative value does not overflow
  // when negated.
  uint64_t U = V < 0 ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
  if (V < 0) T += '-';
  T += QByteArray::number(static_cast<qulonglong>(U / 10000));
  T += '.';
  const QByteArray Frac = QByteArray::number(static_cast<qulonglong>(U % 10000));
  // The fraction is padded to four digits: V = -10005 gives "-1" + "." + "0005".
  T += QByteArray(4 - Frac.size(), '0') + Frac;
  return T;
}

// Reserves room for a large output. Each fresh page costs a fault when first
// written; on Linux, huge pages make that one fault per 2 MB.
void ReserveOutput(QByteArray& Out, qsizetype N) {
  Out.reserve(N);
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t Huge = uintptr_t(2) << 20;
  // Only outputs of at least 8 MB are advised.
  if (N >= qsizetype(4 * Huge)) {
    const auto At = reinterpret_cast<uintptr_t>(Out.data());
    // Begin rounds up and End rounds down to a 2 MB boundary, so only whole huge pages inside the
    // reserved buffer are advised; a failing madvise is ignored.
    const uintptr_t Begin = (At + Huge - 1) & ~(Huge - 1);
    const uintptr_t End = (At + static_cast<uintptr_t>(N)) & ~(Huge - 1);
    if (End > Begin) madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_HUGEPAGE);
  }
#endif
}

// ---------------------------------------------------------------- binary -> text

class TBinaryToText {
 public:
  TBinaryToText(const char* Data, qsizetype Size) : FP(Data), FBegin(Data), FE(Data + Size) {}

  QByteArray Run() {
    Need(4);
    // Input that does not start with the signature is refused before anything is written.
    if (std::memcmp(FP, "TPF0", 4) != 0) throw EStreamFormatError();
    FP += 4;
    // Text takes about twice the bytes; room that stays unused is never
    // touched, and growing would copy everything written so far.
    ReserveOutput(FOut, (FE - FP) * 3 + 256);
    // The buffer is used at full capacity, so writes go through FW without size bookkeeping; the
    // size is cut back to what was written once conversion ends.
    FOut.resize(FOut.capacity());
    FW = FOut.data();
    FWEnd = FW + FOut.size();
    ConvertObject(0);
    FOut.resize(FW - FOut.data());
    FOut.squeeze();
    // FNonAscii is set only by Name, for identifiers with a byte of 128 or above.
    if (FNonAscii) FOut.prepend(Bom);
    return FOut;
  }
  // Counts the signature too, so a caller can move a device just past the stream.
  qsizetype Consumed() const { return FP - FBegin; }

 private:
  void Need(qint64 N) {
    // The N < 0 test refuses lengths that became negative, so no read runs past FE.
    if (N < 0 || FE - FP < N) throw EStreamFormatError();
  }
  uint8_t Byte() {
    Need(1);
    return static_cast<uint8_t>(*FP++);
  }
  uint8_t Peek() {
    Need(1);
    return static_cast<uint8_t>(*FP);
  }
  template <class T>
  T LE() {
    Need(sizeof(T));
    const T V = qFromLittleEndian<T>(FP);
    FP += sizeof(T);
    return V;
  }
  qsizetype Length() {
    const int32_t L = LE<int32_t>();
    // An int32 length prefix; negative lengths and lengths past the end of the input are refused
    // here.
    if (L < 0 || L > FE - FP) throw EStreamFormatError();
    return L;
  }
  // A length byte followed by at most 255 bytes.
  QByteArrayView Short() {
    const uint8_t N = Byte();
    Need(N);
    QByteArrayView V(FP, N);
    FP += N;
    return V;
  }
  // A name of the text: noted for the byte order mark. Names that the text
  // reader would not take back as they are refused here.
  QByteArrayView Name(const char* What, bool MayBeEmpty = false) {
    const QByteArrayView V = Short();
    if (V.isEmpty()) {
      if (MayBeEmpty) return V;
    } else if (IsIdentStart(static_cast<unsigned char>(V[0]))) {
      unsigned char Seen = 0;  // every byte or'ed: bit 7 tells a non-ASCII name
      qsizetype I = 1;
      for (; I < V.size(); ++I) {
        const unsigned char C = static_cast<unsigned char>(V[I]);
        if (!IsIdentChar(C)) break;
        Seen |= C;
      }
      if (I == V.size()) {
        // V[0] is or'ed in separately because the loop starts at the second byte.
        if ((Seen | static_cast<unsigned char>(V[0])) & 0x80) FNonAscii = true;
        return V;
      }
    }
    throw EStreamFormatError(QStringLiteral("%1 %2 is not an identifier")
                                 .arg(QLatin1String(What), StreamQuoteBytes(V)));
  }
  // A property name; InItem: of a collection item, whose list only "end" ends.
  QByteArrayView PropName(bool InItem) {
    const QByteArrayView N = Name("property name");
    // Outside an item the text reader takes "object", "inherited" and "inline" as the start of a
    // child object, so they cannot be property names; inside an item only "end" ends the list.
    if (IsKeyword(N, "end") || (!InItem && (IsKeyword(N, "object") || IsKeyword(N, "inherited") ||
                                            IsKeyword(N, "inline"))))
      throw EStreamFormatError(
          QStringLiteral("property name %1 is a keyword").arg(StreamQuoteBytes(N)));
    return N;
  }
  TValueType Kind() {
    const uint8_t B = Byte();
    // Bytes past the last kind are refused, so the cast always gives a declared kind.
    if (B >= ValueTypeCount) throw EStreamFormatError();
    return static_cast<TValueType>(B);
  }
  void Enter() {
    // Depth is bounded so that malformed, deeply nested input cannot exhaust the stack through the
    // recursive conversion.
    if (++FNesting > MaxStreamNesting) throw EStreamFormatError();
  }
  void Leave() { --FNesting; }

  // The output: FOut's bytes up to FW are written, FW..FWEnd is room.
  char* Room(qsizetype N) {
    if (FWEnd - FW < N) GrowOutput(N);
    return FW;
  }
  void GrowOutput(qsizetype N) {
    const qsizetype Used = FW - FOut.data();
    // The buffer at least doubles, so growth stays amortised; FW and FWEnd are rebuilt because
    // resize may move the data.
    FOut.resize(std::max(Used + N, 2 * FOut.size()));
    FW = FOut.data() + Used;
    FWEnd = FOut.data() + FOut.size();
  }
  void Put(char C) {
    *Room(1) = C;
    ++FW;
  }
  void Put(const char* Data, qsizetype N) {
    if (N) std::memcpy(Room(N), Data, static_cast<size_t>(N));
    FW += N;
  }
  void Put(QByteArrayView V) { Put(V.data(), V.size()); }
  template <size_t N>
  void Put(const char (&Literal)[N]) {
    Put(Literal, N - 1);
  }
  void PutInt(int64_t V) {
    // Digits are written backwards from the end of Buf; 24 bytes hold the 20 digits of the largest
    // magnitude and a sign. -305 gives "305" and then '-'.
    char Buf[24];
    char* E = Buf + sizeof Buf;
    char* P = E;
    uint64_t U = V < 0 ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
    do {
      *--P = static_cast<char>('0' + U % 10);
      U /= 10;
    } while (U);
    if (V < 0) *--P = '-';
    Put(P, E - P);
  }
  void Indent(int Level) {
    const qsizetype N = 2 * qsizetype(Level);
    std::memset(Room(N), ' ', static_cast<size_t>(N));
    FW += N;
  }
  void NewLine(int Level) {
    Put("\r\n");
    Indent(Level);
  }

  int64_t IntValue(TValueType K) {
    switch (K) {
      case TValueType::vaInt8:
        // Going through int8_t sign-extends: byte 0xFF reads as -1.
        return static_cast<int8_t>(Byte());
      case TValueType::vaInt16:
        return LE<int16_t>();
      case TValueType::vaInt32:
        return LE<int32_t>();
      default:
        return LE<int64_t>();
    }
  }

  void ConvertObject(int Level) {
    Enter();
    uint8_t Flags = 0;
    int64_t Pos = 0;
    // A first byte with the high nibble all set marks a prefix of flags and an optional position;
    // the text reader keeps class names shorter than 240 bytes, so a name's length byte never
    // looks like one.
    if ((Peek() & 0xF0) == 0xF0) {
      Flags = Byte() & 0x0F;
      if (Flags & ffChildPos) {
        const TValueType K = Kind();
        if (!IsIntKind(K)) throw EStreamFormatError();
        Pos = IntValue(K);
      }
    }
    // The binary order is class name then object name; the text writes "Name: Class", or only the
    // class when the name is empty.
    const QByteArrayView ClassName = Name("class name");
    const QByteArrayView ObjName = Name("object name", true);
    Indent(Level);
    if (Flags & ffInherited)
      Put("inherited ");
    else if (Flags & ffInline)
      Put("inline ");
    else
      Put("object ");
    if (!ObjName.isEmpty()) {
      Put(ObjName);
      Put(": ");
    }
    Put(ClassName);
    if (Flags & ffChildPos) {
      Put(" [");
      PutInt(Pos);
      Put(']');
    }
    Put("\r\n");
    while (Peek() != 0) {
      Indent(Level + 1);
      ConvertProperty(Level + 1, false);
      Put("\r\n");
    }
    ++FP;
    while (Peek() != 0) ConvertObject(Level + 1);
    ++FP;
    Indent(Level);
    Put("end\r\n");
    Leave();
  }

  void ConvertProperty(int Level, bool InItem) {
    Put(PropName(InItem));
    Put(" = ");
    ConvertValue(Level);
  }

  void ConvertFloat(const TExtended80& E, char Suffix) {
    // Room for the longest number and its suffix is reserved at once, so the suffix write needs no
    // check of its own.
    char* P = Room(ExtendedTextMax + 1);
    FW += ExtendedToChars(E, P);
    if (Suffix) *FW++ = Suffix;
  }

  void ConvertValue(int Level) {
    Enter();
    const TValueType K = Kind();
    switch (K) {
      case TValueType::vaNull:
        throw EStreamFormatError();
      // Each element goes on its own line one level deeper; the closing parenthesis follows the
      // last element on its line.
      case TValueType::vaList:
        Put('(');
        while (Peek() != 0) {
          NewLine(Level + 1);
          ConvertValue(Level + 1);
        }
        ++FP;
        Put(')');
        break;
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
        PutInt(IntValue(K));
        break;
      case TValueType::vaExtended: {
        Need(10);
        const TExtended80 E = ExtendedFromBytes(reinterpret_cast<const unsigned char*>(FP));
        FP += 10;
        ConvertFloat(E, 0);
        break;
      }
      // Single and double values are widened to extended for text; the suffix ('s', 'f', or 'd'
      // for dates) tells the reader which kind to write back.
      case TValueType::vaSingle: {
        const uint32_t Bits = LE<uint32_t>();
        float F;
        std::memcpy(&F, &Bits, 4);
        ConvertFloat(DoubleToExtended(F), 's');
        break;
      }
      case TValueType::vaCurrency:
        Put(CurrencyText(LE<int64_t>()));
        Put('c');
        break;
      case TValueType::vaDate:
      case TValueType::vaDouble: {
        const bool IsDate = K == TValueType::vaDate;
        const uint64_t Bits = LE<uint64_t>();
        double D;
        std::memcpy(&D, &Bits, 8);
        ConvertFloat(DoubleToExtended(D), IsDate ? 'd' : 'f');
        break;
      }
      case TValueType::vaString: {
        const uint8_t N = Byte();
        Need(N);
        ConvertString8(QByteArrayView(FP, N), Level);
        FP += N;
        break;
      }
      case TValueType::vaLString: {
        const qsizetype N = Length();
        ConvertString8(QByteArrayView(FP, N), Level);
        FP += N;
        break;
      }
      case TValueType::vaWString: {
        const int32_t N = LE<int32_t>();
        // The count is of UTF-16 units; doubling it in 64 bits keeps the bound check from
        // overflowing.
        if (N < 0 || 2 * static_cast<qint64>(N) > FE - FP) throw EStreamFormatError();
        QString S(N, Qt::Uninitialized);
        char16_t* D = reinterpret_cast<char16_t*>(S.data());
        for (int32_t I = 0; I < N; ++I) D[I] = qFromLittleEndian<uint16_t>(FP + 2 * I);
        FP += 2 * static_cast<qint64>(N);
        ConvertWide(S, Level);
        break;
      }
      case TValueType::vaUTF8String: {
        const qsizetype N = Length();
        ConvertWide(QString::fromUtf8(FP, N), Level);
        FP += N;
        break;
      }
      case TValueType::vaIdent:
        Put(Name("identifier"));
        break;
      case TValueType::vaFalse:
        Put("False");
        break;
      case TValueType::vaTrue:
        Put("True");
        break;
      case TValueType::vaNil:
        Put("nil");
        break;
      // Hex digits, 32 bytes a line; under 32 bytes everything stays inside the braces on one
      // line, while 40 bytes give a line of 32 and a line of 8.
      case TValueType::vaBinary: {
        static constexpr char Hex[] = "0123456789ABCDEF";
        const qsizetype N = Length();
        Put('{');
        const bool MultiLine = N >= BytesPerLine;
        for (qsizetype I = 0; I < N; I += BytesPerLine) {
          if (MultiLine) NewLine(Level + 1);
          const qsizetype Count = std::min<qsizetype>(BytesPerLine, N - I);
          char* P = Room(2 * Count);
          for (qsizetype J = 0; J < Count; ++J) {
            const auto B = static_cast<unsigned char>(FP[I + J]);
            P[2 * J] = Hex[B >> 4];
            P[2 * J + 1] = Hex[B & 15];
          }
          FW += 2 * Count;
        }
        FP += N;
        Put('}');
        break;
      }
      case TValueType::vaSet: {
        Put('[');
        bool First = true;
        for (;;) {
          // An empty name ends the set; "[]" comes from a set whose first name is empty.
          const QByteArrayView N = Name("set member", true);
          if (N.isEmpty()) break;
          if (!First) Put(", ");
          First = false;
          Put(N);
        }
        Put(']');
        break;
      }
      case TValueType::vaCollection:
        Put('<');
        while (Peek() != 0) {
          NewLine(Level + 1);
          Put("item");
          // Any integer kind byte before an item's list is read as the item's index and written as
          // "item [n]".
          if (IsIntKind(static_cast<TValueType>(Peek()))) {
            const TValueType IK = Kind();
            Put(" [");
            PutInt(IntValue(IK));
            Put(']');
          }
          // An item's properties must follow as a list, read with InItem set so only "end" is
          // refused as a name.
          if (Kind() != TValueType::vaList) throw EStreamFormatError();
          while (Peek() != 0) {
            NewLine(Level + 2);
            ConvertProperty(Level + 2, true);
          }
          ++FP;
          NewLine(Level + 1);
          Put("end");
        }
        ++FP;
        Put('>');
        break;
    }
    Leave();
  }

  // Quoted runs of printable characters and #codes, LineLength characters a
  // line. Unit(I) gives the code of character I; Quoted(I) whether it may go
  // between quotes; Emit appends characters [From, To) inside quotes.
  template <class UnitFn, class QuotedFn, class EmitFn>
  void ConvertStringUnits(qsizetype N, int Level, UnitFn Unit, QuotedFn Quoted, EmitFn Emit) {
    // An empty string is written as a pair of quotes.
    if (N == 0) {
      Put("''");
      return;
    }
    // K is the index where the current text line began; a quoted run stops when 64 characters have
    // gone since K, and a #code counts as one. 100 printable characters give a run of 64, " +", a
    // new line and a run of 36.
    if (N > LineLength) NewLine(Level + 1);
    qsizetype I = 0, K = 0;
    while (I < N) {
      bool Break = false;
      if (Quoted(I)) {
        const qsizetype J = I;
        do ++I;
        while (I < N && Quoted(I) && I - K < LineLength);
        if (I - K >= LineLength) Break = true;
        Put('\'');
        Emit(J, I);
        Put('\'');
      } else {
        Put('#');
        PutInt(Unit(I));
        ++I;
        if (I - K >= LineLength) Break = true;
      }
      if (Break && I < N) {
        Put(" +");
        NewLine(Level + 1);
        K = I;
      }
    }
  }

  void ConvertString8(QByteArrayView S, int Level) {
    // Control bytes and the quote go out as #codes, so "it's" becomes 'it'#39's'; bytes of 128 and
    // above stay between the quotes as they are.
    auto Unit = [&](qsizetype I) { return static_cast<uint>(static_cast<unsigned char>(S[I])); };
    ConvertStringUnits(
        S.size(), Level, Unit, [&](qsizetype I) { return Unit(I) >= 32 && Unit(I) != '\''; },
        [&](qsizetype From, qsizetype To) { Put(S.data() + From, To - From); });
  }

  void ConvertWide(const QString& S, int Level) {
    // Only printable ASCII is quoted; every other UTF-16 unit goes out as its #code, so "é"
    // becomes #233.
    auto Unit = [&](qsizetype I) { return static_cast<uint>(S[I].unicode()); };
    ConvertStringUnits(
        S.size(), Level, Unit,
        [&](qsizetype I) { return Unit(I) >= 32 && Unit(I) != '\'' && Unit(I) <= 127; },
        [&](qsizetype From, qsizetype To) {
          char* P = Room(To - From);
          for (qsizetype I = From; I < To; ++I) *P++ = static_cast<char>(S[I].unicode());
          FW = P;
        });
  }

  const char* FP;
  const char* FBegin;
  const char* FE;
  QByteArray FOut;
  // FW is the write cursor into FOut and FWEnd the end of its room; both are rebuilt whenever FOut
  // grows.
  char* FW = nullptr;
  char* FWEnd = nullptr;
  int FNesting = 0;
  bool FNonAscii = false;
};

// ---------------------------------------------------------------- text -> binary

class TTextToBinary {
 public:
  // FAllRead starts true here, so MoreText does nothing and Tentatively runs each step once over
  // the whole text.
  TTextToBinary(const char* Data, qsizetype Size) : FP(Data), FE(Data + Size) {
    if (Size >= 3 && std::memcmp(Data, Bom, 3) == 0) FP += 3;
  }
  // Reads the text from In as the conversion needs it and hands the binary
  // form to Sink in pieces, each complete once handed on.
  TTextToBinary(QIODevice& In, TBinarySink Sink, qsizetype PieceSize, qsizetype ReadAhead)
      : FSink(std::move(Sink)),
        FPieceSize(std::max<qsizetype>(PieceSize, 1)),
        FReadAhead(std::max<qsizetype>(ReadAhead, 1)) {
    // A sequential device cannot give its size, so its text is read whole and converted from
    // memory.
    if (In.isSequential()) {
      FText = In.readAll();
      FRead = FText.size();
    } else {
      FIn = &In;
      FAllRead = false;
      // A window over the text: what is converted is dropped from it (see MoreText).
      const qint64 Size = std::max<qint64>(In.size() - In.pos(), 0) + 1;
      // The window starts at the rest of the device plus one byte, capped at four read-aheads;
      // ReadUntil doubles it when it fills.
      FText = QByteArray(std::min<qint64>(Size, 4 * FReadAhead), Qt::Uninitialized);
    }
    FP = FText.constData();
    FE = FP + FRead;
    MoreText();
    // The byte order mark is looked for only once the first window has been read.
    if (FE - FP >= 3 && std::memcmp(FP, Bom, 3) == 0) FP += 3;
  }

  QByteArray Run() {
    // With a sink, room for one piece plus a quarter; otherwise half the text, as binary takes
    // fewer bytes than its text.
    FOut.reserve(FSink ? FPieceSize + FPieceSize / 4 : (FE - FP) / 2 + 16);
    FOut.append("TPF0", 4);
    ConvertObject();
    if (!FSink) return FOut;
    // The last piece, ending with the root's terminator, goes to the sink and Run returns an empty
    // array.
    FSink(std::move(FOut));
    FOut = QByteArray();
    return {};
  }

 private:
  // Reads until FReadAhead bytes past FP are in or the input ends. Until it
  // ends, the text taken ends after the last line break read: no token is cut.
  void MoreText() {
    if (FAllRead) return;
    qsizetype At = FP - FText.constData();
    // The text before FP is converted: the rest moves to the front, so that
    // the window stays a few read-aheads long however long the text is.
    if (At > 0 && At >= FText.size() / 2) {
      std::memmove(FText.data(), FText.constData() + At, static_cast<size_t>(FRead - At));
      FRead -= At;
      At = 0;
    }
    ReadUntil(At + FReadAhead);
    const char* Base = FText.constData();
    qsizetype End = FRead;
    if (!FAllRead) {
      // Without a line break in what was read, End equals At and the window is empty; the step
      // then fails and Tentatively reads the rest.
      const void* NewLine = memrchr(Base + At, '\n', static_cast<size_t>(FRead - At));
      End = NewLine ? static_cast<const char*>(NewLine) - Base + 1 : At;
    }
    FP = Base + At;
    FE = Base + End;
  }
  void ReadAll() {
    const qsizetype At = FP - FText.constData();
    ReadUntil(std::numeric_limits<qsizetype>::max());
    // ReadUntil may resize FText and move its data, so FP is rebuilt from its offset.
    FP = FText.constData() + At;
    FE = FText.constData() + FRead;
  }
  // Reads until Size bytes are in or the input ends; may move the text.
  void ReadUntil(qsizetype Size) {
    while (!FAllRead && FRead < Size) {
      if (FRead == FText.size()) FText.resize(FText.size() * 2);
      const qint64 R =
          FIn->read(FText.data() + FRead, std::min(FText.size() - FRead, FReadAhead));
      if (R <= 0)
        FAllRead = true;  // as readAll: what came is the text
      else
        FRead += R;
    }
  }
  // Converts with Step the text read so far; when that fails before the input
  // ended, the rest is read and Step runs again from the same point, so that
  // the result and every error are those of the whole text.
  template <class F>
  void Tentatively(F&& Step) {
    if (FAllRead) {
      Step();
      return;
    }
    const qsizetype At = FP - FText.constData();
    const int Line = FLine, Nesting = FNesting;
    const qsizetype Out = FOut.size();
    try {
      Step();
    } catch (const std::exception&) {
      ReadAll();
      FP = FText.constData() + At;
      FLine = Line;
      FNesting = Nesting;
      FOut.truncate(Out);
      Step();
    }
  }
  // Hands the output on between two children of the root.
  void Flush() {
    // Pieces are handed on only once they reach PieceSize, so each piece but the last is at least
    // that long and ends on a child boundary.
    if (!FSink || FOut.size() < FPieceSize) return;
    FSink(std::move(FOut));
    FOut = QByteArray();
    FOut.reserve(FPieceSize + FPieceSize / 4);
  }

  [[noreturn]] void Error(const QString& Message) {
    throw EParserError(QStringLiteral("%1 on line %2").arg(Message).arg(FLine));
  }
  [[noreturn]] void Expected(char C) { Error(QStringLiteral("'%1' expected").arg(QLatin1Char(C))); }

  static bool IsDigit(unsigned char C) { return CharClass[C] & ccDigit; }
  static int HexDigit(unsigned char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
  }

  void SkipBlanks() {
    while (FP < FE) {
      const unsigned char C = static_cast<unsigned char>(*FP);
      if (CharClass[C] & ccBlank) {
        ++FP;
        continue;
      }
      if (C == '\n') {
        ++FLine;
      } else if (C == '\r') {
        // LF counts a line and CR only when no LF follows, so CRLF, LF and a lone CR each count
        // one line.
        if (FP + 1 >= FE || FP[1] != '\n') ++FLine;
      } else {
        return;
      }
      ++FP;
    }
  }
  // The next significant character, or 0 at the end.
  unsigned char PeekChar() {
    SkipBlanks();
    // '\0' is skipped as a blank, so 0 comes back only at the end of the text.
    return FP < FE ? static_cast<unsigned char>(*FP) : 0;
  }
  void Expect(char C) {
    if (PeekChar() != static_cast<unsigned char>(C)) Expected(C);
    ++FP;
  }
  bool Accept(char C) {
    if (PeekChar() != static_cast<unsigned char>(C)) return false;
    ++FP;
    return true;
  }

  // The end of the identifier characters from P on.
  const char* IdentEnd(const char* P) const {
    while (P < FE && IsIdentChar(static_cast<unsigned char>(*P))) ++P;
    return P;
  }
  QByteArrayView Ident() {
    if (!IsIdentStart(PeekChar())) Error(QStringLiteral("Identifier expected"));
    const char* Start = FP;
    FP = IdentEnd(FP + 1);
    // Names longer than 255 bytes are refused because the binary form stores a one-byte length.
    if (FP - Start > 255) Error(QStringLiteral("Identifier too long"));
    return QByteArrayView(Start, FP - Start);
  }
  // The identifier that follows, without consuming it (empty when none).
  QByteArrayView PeekIdent() {
    if (!IsIdentStart(PeekChar())) return {};
    return QByteArrayView(FP, IdentEnd(FP + 1) - FP);
  }
  template <size_t N>
  static bool Is(QByteArrayView Word, const char (&Keyword)[N]) {
    return IsKeyword(Word, Keyword);
  }

  // Room for N more bytes at the end of the output.
  char* Grow(qsizetype N) {
    const qsizetype Size = FOut.size();
    FOut.resize(Size + N);
    return FOut.data() + Size;
  }
  void AppendKind(TValueType K) { *Grow(1) = static_cast<char>(K); }
  void AppendName(QByteArrayView Name) {
    // A name too long for one length byte is passed to StreamAppendShortStr, which raises its own
    // error.
    if (Name.size() > 255) StreamAppendShortStr(FOut, Name);  // raises
    char* P = Grow(1 + Name.size());
    P[0] = static_cast<char>(Name.size());
    if (!Name.isEmpty()) std::memcpy(P + 1, Name.data(), static_cast<size_t>(Name.size()));
  }
  // The smallest integer kind that holds V.
  void AppendInteger(int64_t V) {
    // Example: 100 takes two bytes as vaInt8, 200 three as vaInt16, 70000 five as vaInt32.
    if (V >= -128 && V <= 127) {
      char* P = Grow(2);
      P[0] = static_cast<char>(TValueType::vaInt8);
      P[1] = static_cast<char>(V);
    } else if (V >= -32768 && V <= 32767) {
      char* P = Grow(3);
      P[0] = static_cast<char>(TValueType::vaInt16);
      qToLittleEndian<int16_t>(static_cast<int16_t>(V), P + 1);
    } else if (V >= std::numeric_limits<int32_t>::min() &&
               V <= std::numeric_limits<int32_t>::max()) {
      char* P = Grow(5);
      P[0] = static_cast<char>(TValueType::vaInt32);
      qToLittleEndian<int32_t>(static_cast<int32_t>(V), P + 1);
    } else {
      char* P = Grow(9);
      P[0] = static_cast<char>(TValueType::vaInt64);
      qToLittleEndian<int64_t>(V, P + 1);
    }
  }

  void Enter() {
    if (++FNesting > MaxStreamNesting) Error(QStringLiteral("Nesting too deep"));
  }
  void Leave() { --FNesting; }

  void ConvertObject() {
    // FNesting is still 0 only for the root, as ConvertHead's Enter has not yet run; nested
    // objects and conversions without a sink recurse straight through.
    if (FNesting > 0 || !FSink) {
      ConvertHead();
      while (!Is(PeekIdent(), "end")) ConvertObject();
    } else {
      // The root of a converted input: read and handed on child by child.
      Tentatively([this] { ConvertHead(); });
      for (bool Done = false; !Done;) {
        Flush();
        // Between children the output is handed on and the window moves forward before the next
        // child is parsed.
        MoreText();
        Tentatively([this, &Done] {
          if (Is(PeekIdent(), "end"))
            Done = true;
          else
            ConvertObject();
        });
      }
    }
    // The zero ends the children's list; the following Ident consumes "end", and Leave balances
    // the Enter in ConvertHead.
    FOut.append('\0');
    Ident();  // end
    Leave();
  }

  // The object's line and its properties.
  void ConvertHead() {
    Enter();
    const QByteArrayView Keyword = Ident();
    uint8_t Flags = 0;
    // Keywords compare without regard to case.
    if (Is(Keyword, "inherited"))
      Flags |= ffInherited;
    else if (Is(Keyword, "inline"))
      Flags |= ffInline;
    else if (!Is(Keyword, "object"))
      Error(QStringLiteral("'object' expected"));
    // With a colon the first identifier is the object name ("object Form1: TForm1"); without one
    // it is the class name and the object name is empty.
    QByteArrayView ObjName = Ident();
    int ClassLine = FLine;
    QByteArrayView ClassName;
    if (Accept(':')) {
      ClassName = Ident();
      ClassLine = FLine;
    } else {
      ClassName = ObjName;
      ObjName = {};
    }
    // A record starting with a byte of 0xF0 or more has a prefix: class names
    // stay below 240 bytes.
    if (ClassName.size() >= 0xF0) {
      FLine = ClassLine;
      Error(QStringLiteral("Class name too long"));
    }
    int64_t Pos = 0;
    if (Accept('[')) {
      Pos = Integer();
      Expect(']');
      Flags |= ffChildPos;
    }
    // The prefix byte is written only when a flag is set, so a plain "object" line has none.
    if (Flags) {
      FOut.append(static_cast<char>(0xF0 | Flags));
      if (Flags & ffChildPos) StreamAppendInteger(FOut, Pos);
    }
    AppendName(ClassName);
    AppendName(ObjName);
    for (;;) {
      const QByteArrayView W = PeekIdent();
      if (W.isEmpty()) Error(QStringLiteral("Identifier expected"));
      // Properties run until "end" or a word that starts a child object; anything that is not an
      // identifier is an error.
      if (Is(W, "end") || Is(W, "object") || Is(W, "inherited") || Is(W, "inline")) break;
      ConvertProperty();
    }
    FOut.append('\0');
  }

  void ConvertProperty() {
    AppendName(Ident());
    Expect('=');
    ConvertValue();
  }

  // [-] digits, or $hex.
  int64_t Integer() {
    const unsigned char C = PeekChar();
    bool Neg = false;
    if (C == '-') {
      Neg = true;
      ++FP;
    }
    // Hex takes up to 16 digits and wraps to a signed value: $FFFFFFFFFFFFFFFF gives -1, and -$10
    // gives -16.
    if (FP < FE && *FP == '$') {
      ++FP;
      uint64_t V = 0;
      int Digits = 0;
      while (FP < FE && HexDigit(static_cast<unsigned char>(*FP)) >= 0) {
        if (++Digits > 16) Error(QStringLiteral("Invalid integer value"));
        V = V << 4 | static_cast<uint64_t>(HexDigit(static_cast<unsigned char>(*FP++)));
      }
      if (!Digits) Error(QStringLiteral("Number expected"));
      return Neg ? static_cast<int64_t>(0 - V) : static_cast<int64_t>(V);
    }
    if (FP >= FE || !IsDigit(static_cast<unsigned char>(*FP)))
      Error(QStringLiteral("Number expected"));
    uint64_t V = 0;
    // The negative limit is one larger, so -9223372036854775808 is accepted.
    const uint64_t Limit = Neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    while (FP < FE && IsDigit(static_cast<unsigned char>(*FP))) {
      const uint64_t D = static_cast<uint64_t>(*FP++ - '0');
      // V * 10 + D <= Limit exactly when V <= (Limit - D) / 10, tested before the multiply can
      // overflow.
      if (V > (Limit - D) / 10) Error(QStringLiteral("Invalid integer value"));
      V = V * 10 + D;
    }
    return Neg ? static_cast<int64_t>(0 - V) : static_cast<int64_t>(V);
  }

  // A number: an integer, or a float with an optional kind suffix.
  void ConvertNumber() {
    const char* Start = FP;
    const char* Q = FP;
    if (Q < FE && *Q == '-') ++Q;
    if (Q < FE && *Q == '$') {
      AppendInteger(Integer());
      return;
    }
    bool IsFloat = false;
    const char* Digits = Q;
    uint64_t V = 0;
    while (Q < FE && IsDigit(static_cast<unsigned char>(*Q))) V = V * 10 + uint64_t(*Q++ - '0');
    const qsizetype IntDigits = Q - Digits;
    if (Q < FE && *Q == '.') {
      IsFloat = true;
      ++Q;
      while (Q < FE && IsDigit(static_cast<unsigned char>(*Q))) ++Q;
    }
    if (Q < FE && (*Q == 'e' || *Q == 'E')) {
      IsFloat = true;
      ++Q;
      if (Q < FE && (*Q == '+' || *Q == '-')) ++Q;
      while (Q < FE && IsDigit(static_cast<unsigned char>(*Q))) ++Q;
    }
    char Suffix = 0;
    if (Q < FE) {
      switch (*Q) {
        case 's': case 'c': case 'd': case 'f':
        case 'S': case 'C': case 'D': case 'F':
          // Suffixes are taken in either case and lowered with | 0x20; any suffix makes the value
          // a float, so "5c" is the currency value 5.
          Suffix = static_cast<char>(*Q | 0x20);
          IsFloat = true;
          break;
        default:
          break;
      }
    }
    if (!IsFloat) {
      // Up to 18 digits cannot overflow; Integer() handles the rest and the errors.
      if (IntDigits > 0 && IntDigits <= 18) {
        FP = Q;
        AppendInteger(Digits != Start ? -static_cast<int64_t>(V) : static_cast<int64_t>(V));
      } else {
        // More than 18 digits, or none after a '-', go to Integer from the start, which reports
        // overflow and missing digits.
        AppendInteger(Integer());
      }
      return;
    }
    // The suffix is consumed but left out of the text that is parsed.
    FP = Q + (Suffix ? 1 : 0);
    AppendFloat(QByteArrayView(Start, Q - Start), Suffix);
  }

  void AppendFloat(QByteArrayView Text, char Suffix) {
    TExtended80 E;
    // Currency is handled before the extended parse, so that it can be read exactly.
    if (Suffix == 'c') {
      AppendCurrency(Text);
      return;
    }
    if (!TextToExtended(Text.data(), Text.size(), E))
      Error(QStringLiteral("Invalid floating point value"));
    switch (Suffix) {
      case 's': {
        const float F = static_cast<float>(ExtendedToDouble(E));
        uint32_t Bits;
        std::memcpy(&Bits, &F, 4);
        char* P = Grow(5);
        P[0] = static_cast<char>(TValueType::vaSingle);
        qToLittleEndian<uint32_t>(Bits, P + 1);
        break;
      }
      case 'd':
      case 'f': {
        const double D = ExtendedToDouble(E);
        uint64_t Bits;
        std::memcpy(&Bits, &D, 8);
        char* P = Grow(9);
        P[0] = static_cast<char>(Suffix == 'd' ? TValueType::vaDate : TValueType::vaDouble);
        qToLittleEndian<uint64_t>(Bits, P + 1);
        break;
      }
      default: {
        // A number without suffix is stored as an 80-bit extended: a kind byte and 10 data bytes.
        char* P = Grow(11);
        P[0] = static_cast<char>(TValueType::vaExtended);
        ExtendedToBytes(E, reinterpret_cast<unsigned char*>(P + 1));
      }
    }
  }

  // Currency is exact for up to four decimals; other forms go through double.
  void AppendCurrency(QByteArrayView Text) {
    // Example: "1.5" collects 15 with one fractional digit and is scaled three times to 15000;
    // "1.23456" has a fifth fractional digit, goes through double and rounds half away from zero
    // to 12346.
    int64_t V = 0;
    bool Exact = !Text.contains('e') && !Text.contains('E');
    if (Exact) {
      qsizetype I = 0;
      const bool Neg = Text.startsWith('-');
      if (Neg) ++I;
      const uint64_t Limit = Neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
      uint64_t U = 0;
      int Frac = -1;  // digits after the point, -1 before it
      for (; I < Text.size() && Exact; ++I) {
        const char C = Text[I];
        if (C == '.' && Frac < 0) {
          Frac = 0;
          continue;
        }
        if (!IsDigit(static_cast<unsigned char>(C)) || Frac >= 4) {
          Exact = false;
          break;
        }
        const uint64_t D = static_cast<uint64_t>(C - '0');
        if (U > (Limit - D) / 10) Exact = false;
        U = U * 10 + D;
        if (Frac >= 0) ++Frac;
      }
      for (int F = std::max(Frac, 0); F < 4 && Exact; ++F) {
        if (U > Limit / 10) Exact = false;
        U *= 10;
      }
      if (Exact) V = Neg ? static_cast<int64_t>(0 - U) : static_cast<int64_t>(U);
    }
    if (!Exact) {
      TExtended80 E;
      if (!TextToExtended(Text.data(), Text.size(), E))
        Error(QStringLiteral("Invalid floating point value"));
      const double D = ExtendedToDouble(E) * 10000.0;
      // The range keeps the cast within int64; NaN fails both comparisons and is refused too.
      if (!(D > -9.2e18 && D < 9.2e18)) Error(QStringLiteral("Invalid floating point value"));
      V = static_cast<int64_t>(D < 0 ? D - 0.5 : D + 0.5);
    }
    char* P = Grow(9);
    P[0] = static_cast<char>(TValueType::vaCurrency);
    qToLittleEndian<int64_t>(V, P + 1);
  }

  // INF and NAN, with an optional kind suffix; false when Word is none of them.
  bool SpecialFloat(QByteArrayView Word, bool Neg) {
    if (Word.size() < 3 || Word.size() > 4) return false;
    const QByteArrayView Base = Word.first(3);
    // Unlike keywords, these words match only in upper case, and only the suffixes s, d and f are
    // taken.
    if (Base != "INF" && Base != "NAN") return false;
    char Suffix = 0;
    if (Word.size() == 4) {
      Suffix = Word[3];
      if (Suffix != 's' && Suffix != 'd' && Suffix != 'f') return false;
    }
    // Text[0] is '-', so one buffer gives both "-INF" and "INF".
    char Text[4] = {'-'};
    std::memcpy(Text + 1, Base.data(), 3);
    AppendFloat(Neg ? QByteArrayView(Text, 4) : QByteArrayView(Text + 1, 3), Suffix);
    return true;
  }

  // A string of one quoted run of ASCII, the common case, written straight
  // out; false, with nothing consumed, for any other string.
  bool PlainString() {
    const char* Q = FP + 1;
    while (Q < FE && *Q != '\'') {
      const unsigned char C = static_cast<unsigned char>(*Q);
      // Non-ASCII bytes and line breaks go through the general path.
      if (C >= 0x80 || C == '\r' || C == '\n') return false;
      ++Q;
    }
    if (Q >= FE) return false;
    const char* After = Q + 1;
    // A doubled quote or a #code straight after the closing quote means more pieces follow.
    if (After < FE && (*After == '\'' || *After == '#')) return false;
    const char* Save = FP;
    const int SaveLine = FLine;
    FP = After;
    // PeekChar may have skipped blanks and lines, so FP and FLine are put back before falling
    // back.
    if (PeekChar() == '+') {
      FP = Save;
      FLine = SaveLine;
      return false;
    }
    const qsizetype N = Q - (Save + 1);
    if (N == 0 || N > 255) {  // the encoder's other kinds
      StreamAppendString(FOut, QString::fromLatin1(Save + 1, N));
      return true;
    }
    char* P = Grow(2 + N);
    P[0] = static_cast<char>(TValueType::vaString);
    P[1] = static_cast<char>(N);
    std::memcpy(P + 2, Save + 1, static_cast<size_t>(N));
    return true;
  }

  // String pieces: 'quoted' runs and #codes, joined by "+" across lines.
  void ConvertString() {
    if (*FP == '\'' && PlainString()) return;
    QString Result;
    QByteArray Pending;  // quoted bytes not yet decoded
    // Quoted bytes are collected and decoded together; a #code flushes them first so the order of
    // pieces is kept. 'ab'#13#10'c' gives "ab", CR, LF, "c".
    auto Flush = [&] {
      if (Pending.isEmpty()) return;
      Result += StreamDecode8Bit(Pending.constData(), Pending.size());
      Pending.clear();
    };
    for (;;) {
      for (;;) {
        if (FP < FE && *FP == '\'') {
          ++FP;
          for (;;) {
            // A quoted run cannot cross a line break; runs on separate lines must be joined with
            // "+".
            if (FP >= FE || *FP == '\r' || *FP == '\n')
              Error(QStringLiteral("Unterminated string"));
            if (*FP == '\'') {
              // A doubled quote inside a run stands for one quote.
              if (FP + 1 < FE && FP[1] == '\'') {
                Pending += '\'';
                FP += 2;
                continue;
              }
              ++FP;
              break;
            }
            Pending += *FP++;
          }
        } else if (FP < FE && *FP == '#') {
          ++FP;
          uint32_t Code = 0;
          int Digits = 0;
          if (FP < FE && *FP == '$') {
            ++FP;
            // The loop stops once Code passes 0xFFFF, so a long run of digits cannot overflow; the
            // error follows.
            while (FP < FE && HexDigit(static_cast<unsigned char>(*FP)) >= 0 && Code <= 0xFFFF) {
              Code = Code * 16 + static_cast<uint32_t>(HexDigit(static_cast<unsigned char>(*FP++)));
              ++Digits;
            }
          } else {
            while (FP < FE && IsDigit(static_cast<unsigned char>(*FP)) && Code <= 0xFFFF) {
              Code = Code * 10 + static_cast<uint32_t>(*FP++ - '0');
              ++Digits;
            }
          }
          if (!Digits || Code > 0xFFFF) Error(QStringLiteral("Invalid string constant"));
          Flush();
          Result += QChar(static_cast<char16_t>(Code));
        } else {
          break;
        }
      }
      // Pieces join without "+" only when they touch; across blanks or lines the next piece after
      // "+" must start with a quote or '#'.
      if (PeekChar() != '+') break;
      ++FP;
      const unsigned char C = PeekChar();
      if (C != '\'' && C != '#') Error(QStringLiteral("String expected"));
    }
    Flush();
    StreamAppendString(FOut, Result);
  }

  void ConvertBinary() {
    ++FP;  // {
    QByteArray Hex;
    for (;;) {
      // PeekChar skips blanks and line breaks, so hex digits may be spread over several lines.
      const unsigned char C = PeekChar();
      if (C == '}') {
        ++FP;
        break;
      }
      if (HexDigit(C) < 0) Error(QStringLiteral("Invalid binary value"));
      Hex += static_cast<char>(C);
      ++FP;
    }
    if (Hex.size() % 2) Error(QStringLiteral("Invalid binary value"));
    // The byte count must fit the int32 length written before the data.
    if (Hex.size() / 2 > std::numeric_limits<int32_t>::max())
      Error(QStringLiteral("Invalid binary value"));
    const QByteArray Data = QByteArray::fromHex(Hex);
    FOut.append(static_cast<char>(TValueType::vaBinary));
    char B[4];
    qToLittleEndian<int32_t>(static_cast<int32_t>(Data.size()), B);
    FOut.append(B, 4);
    FOut.append(Data);
  }

  void ConvertValue() {
    Enter();
    const unsigned char C = PeekChar();
    if (C == '\'' || C == '#') {
      ConvertString();
    } else if (C == '-' && FP + 1 < FE && IsIdentStart(static_cast<unsigned char>(FP[1]))) {
      ++FP;
      if (!SpecialFloat(Ident(), true)) Error(QStringLiteral("Number expected"));
    } else if (IsDigit(C) || C == '-' || C == '$') {
      ConvertNumber();
    } else if (IsIdentStart(C)) {
      const QByteArrayView W = Ident();
      if (Is(W, "False"))
        AppendKind(TValueType::vaFalse);
      else if (Is(W, "True"))
        AppendKind(TValueType::vaTrue);
      else if (Is(W, "nil"))
        AppendKind(TValueType::vaNil);
      else if (!SpecialFloat(W, false)) {
        char* P = Grow(2 + W.size());
        P[0] = static_cast<char>(TValueType::vaIdent);
        P[1] = static_cast<char>(W.size());
        std::memcpy(P + 2, W.data(), static_cast<size_t>(W.size()));
      }
    } else if (C == '[') {
      ++FP;
      // Members are written as names and ended by an empty name, the zero byte.
      FOut.append(static_cast<char>(TValueType::vaSet));
      if (!Accept(']')) {
        for (;;) {
          AppendName(Ident());
          if (Accept(']')) break;
          Expect(',');
        }
      }
      FOut.append('\0');
    } else if (C == '(') {
      ++FP;
      FOut.append(static_cast<char>(TValueType::vaList));
      while (!Accept(')')) {
        // At the end of the text the missing ')' is reported rather than an invalid value.
        if (FP >= FE) Expected(')');
        ConvertValue();
      }
      FOut.append('\0');
    } else if (C == '{') {
      ConvertBinary();
    } else if (C == '<') {
      ++FP;
      FOut.append(static_cast<char>(TValueType::vaCollection));
      while (!Accept('>')) {
        // Each item is "item", an optional [index] written as an integer, then properties as a
        // list ended by "end"; Enter and Leave count the item toward the depth limit.
        if (!Is(Ident(), "item")) Error(QStringLiteral("'item' expected"));
        if (Accept('[')) {
          AppendInteger(Integer());
          Expect(']');
        }
        AppendKind(TValueType::vaList);
        Enter();
        for (;;) {
          const QByteArrayView W = PeekIdent();
          if (W.isEmpty()) Error(QStringLiteral("Identifier expected"));
          if (Is(W, "end")) break;
          ConvertProperty();
        }
        Leave();
        Ident();  // end
        FOut.append('\0');
      }
      FOut.append('\0');
    } else {
      Error(QStringLiteral("Invalid property value"));
    }
    Leave();
  }

  const char* FP;
  const char* FE;
  int FLine = 1;
  int FNesting = 0;
  QByteArray FOut;

  // Progressive input and output in pieces.
  QIODevice* FIn = nullptr;
  QByteArray FText;
  qsizetype FRead = 0;
  // True when the whole text is in FText; false while a device still has text to read.
  bool FAllRead = true;
  TBinarySink FSink;
  qsizetype FPieceSize = 0;
  qsizetype FReadAhead = 0;  // text read ahead of the conversion of a child of the root
};

void WriteAll(QIODevice& Out, const QByteArray& Data) {
  if (Out.write(Data) != Data.size()) throw EWriteError(QStringLiteral("Stream write error"));
}

}  // namespace

QByteArray ObjectBinaryToText(const QByteArray& Binary) {
  TBinaryToText C(Binary.constData(), Binary.size());
  return C.Run();
}

QByteArray ObjectTextToBinary(const QByteArray& Text) {
  TTextToBinary C(Text.constData(), Text.size());
  return C.Run();
}

// Everything after the current position is read, then a random-access device is moved to just past
// the stream, so data after it stays for the next reader.
void ObjectBinaryToText(QIODevice& In, QIODevice& Out) {
  const qint64 Start = In.pos();
  const QByteArray Data = In.readAll();
  TBinaryToText C(Data.constData(), Data.size());
  const QByteArray Text = C.Run();
  if (!In.isSequential()) In.seek(Start + C.Consumed());
  WriteAll(Out, Text);
}

void ObjectTextToBinaryPieces(QIODevice& In, const TBinarySink& Sink, qsizetype PieceSize,
                              qsizetype ReadAhead) {
  TTextToBinary C(In, Sink, PieceSize, ReadAhead);
  C.Run();
}

// The whole device is read and converted in memory.
void ObjectTextToBinary(QIODevice& In, QIODevice& Out) {
  WriteAll(Out, ObjectTextToBinary(In.readAll()));
}

QByteArray ComponentToText(TComponent* Root) {
  return ObjectBinaryToText(ComponentToBinary(Root));
}

void ComponentFromText(const QByteArray& Text, TComponent* Root) {
  ComponentFromBinary(ObjectTextToBinary(Text), Root);
}

// The text is made before the file is opened, so a failing conversion leaves an existing file
// untouched rather than truncated.
void WriteComponentFile(const QString& FileName, TComponent* Root) {
  const QByteArray Text = ComponentToText(Root);
  QFile F(FileName);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EFCreateError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F.errorString()));
  WriteAll(F, Text);
}

void ReadComponentFile(const QString& FileName, TComponent* Root) {
  QFile F(FileName);
  if (!F.open(QIODevice::ReadOnly))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, F.errorString()));
  // The whole file is read and converted before the component is loaded from the binary.
  ComponentFromText(F.readAll(), Root);
}
