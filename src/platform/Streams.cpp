/*
 * Writes a component tree and its published properties as a binary stream of tagged values, and
 * reads it back into components. TWriter encodes each value as a kind byte plus payload into its
 * own growing buffer, or straight into a QBuffer's array when appending to one, and hands the
 * bytes to the device in FlushBuffer. TReader reads through a pointer window, either over a
 * QBuffer's bytes in place or over a fill buffer topped up from the device. Reading creates
 * components and records references to other components as fixups; these are resolved after the
 * whole tree is in, and then Loaded runs on each surviving loaded component. A destroy hook
 * chained through GTopReader keeps every running reader's bookkeeping clear of objects destroyed
 * mid-read, and a failed read deletes the components it created.
 */
#include "platform/Streams.h"

#include "platform/ScopeGuard.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool IsAscii(QStringView S) {
  for (QChar C : S)
    if (C.unicode() >= 0x80) return false;
  return true;
}

// Lengths are stored as signed 32-bit prefixes, so larger sizes throw EWriteError rather than
// wrapping around.
int32_t CheckedLength(qsizetype N) {
  if (N > std::numeric_limits<int32_t>::max()) throw EWriteError(QStringLiteral("Value too large"));
  return static_cast<int32_t>(N);
}

// The ordinal of a value name given in UTF-8, without regard to case; -1 when
// the enumeration has no such name.
int EnumValueOf(const TEnumInfo& Info, QByteArrayView Name) {
  // Pure-ASCII names are compared as Latin-1 with no conversion; any byte of 0x80 or above falls
  // back to Info.ValueOf on the decoded string.
  for (const char C : Name)
    if (static_cast<unsigned char>(C) >= 0x80) return Info.ValueOf(QString::fromUtf8(Name));
  const QLatin1StringView L(Name.data(), Name.size());
  for (int I = 0; I < Info.Names.size(); ++I)
    if (Info.Names[I].compare(L, Qt::CaseInsensitive) == 0) return I;
  return -1;
}

// A float that a stream may not carry. ItemProp: the property of a collection
// item that held it.
class EFloatRangeError : public EReadError {
 public:
  EFloatRangeError(const QString& Message, QString AItemProp)
      : EReadError(Message), ItemProp(std::move(AItemProp)) {}
  QString ItemProp;
};

// Used to spot the optional item index in collections and the child position in a prefix.
bool IsIntKind(TValueType K) {
  return K == TValueType::vaInt8 || K == TValueType::vaInt16 || K == TValueType::vaInt32 ||
         K == TValueType::vaInt64;
}

// Value encoders over an output that hands out room for N bytes (Room) and
// then keeps the first M of them (Commit): the writer's own buffer, or a
// QByteArray through TArrayOut.
struct TArrayOut {
  // Room grows A by N and returns a pointer into the new tail; Commit trims A back to Pos + N.
  // Every Room must be followed by its Commit before the next Room, since Pos is taken from
  // A.size(); e.g. encoding 5 takes Room(9) and then Commit(2).
  QByteArray& A;
  qsizetype Pos = 0;
  char* Room(qsizetype N) {
    Pos = A.size();
    A.resize(Pos + N);
    return A.data() + Pos;
  }
  void Commit(qsizetype N) { A.resize(Pos + N); }
};

template <class T>
inline void StoreLE(char* P, T V) {
  // Writes through a char pointer, so P needs no alignment.
  qToLittleEndian<T>(V, P);
}

template <class O>
inline void PutKind(O& Out, TValueType K) {
  *Out.Room(1) = static_cast<char>(K);
  Out.Commit(1);
}

template <class O>
void EncodeInteger(O& Out, int64_t V) {
  // Nine bytes, the largest form, are reserved, and then only the smallest fitting width is kept:
  // 100 takes 2 bytes, 1000 takes 3, 100000 takes 5 and 2^40 takes 9.
  char* P = Out.Room(9);
  if (V >= -128 && V <= 127) {
    P[0] = static_cast<char>(TValueType::vaInt8);
    P[1] = static_cast<char>(static_cast<int8_t>(V));
    Out.Commit(2);
  } else if (V >= -32768 && V <= 32767) {
    P[0] = static_cast<char>(TValueType::vaInt16);
    StoreLE<int16_t>(P + 1, static_cast<int16_t>(V));
    Out.Commit(3);
  } else if (V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max()) {
    P[0] = static_cast<char>(TValueType::vaInt32);
    StoreLE<int32_t>(P + 1, static_cast<int32_t>(V));
    Out.Commit(5);
  } else {
    P[0] = static_cast<char>(TValueType::vaInt64);
    StoreLE<int64_t>(P + 1, V);
    Out.Commit(9);
  }
}

// Kind, 4-byte length and payload.
template <class O>
void EncodeLong(O& Out, TValueType K, int32_t Length, const char* Data, qsizetype Size) {
  // Length is the value stored in the prefix and Size the byte count copied; they are equal for
  // binary and UTF-8 payloads.
  char* P = Out.Room(5 + Size);
  P[0] = static_cast<char>(K);
  StoreLE<int32_t>(P + 1, Length);
  if (Size) std::memcpy(P + 5, Data, static_cast<size_t>(Size));
  Out.Commit(5 + Size);
}

template <class O>
void EncodeString(O& Out, QStringView S) {
  // Picks one of four forms. 1 to 255 ASCII characters use a one-byte length, and more ASCII uses
  // a 4-byte length. Otherwise UTF-8 is used when it is shorter than UTF-16's two bytes per unit,
  // and UTF-16 when it is not. E.g. "héllo" is 6 UTF-8 bytes against 10, so it goes as UTF-8. A
  // single CJK character is 3 bytes against 2, so it goes as UTF-16. The empty string matches
  // neither test and becomes a 5-byte vaWString of length 0.
  const qsizetype N = S.size();
  const char16_t* U = reinterpret_cast<const char16_t*>(S.data());
  if (N > 0 && N <= 255) {
    // UTF-8 of ASCII is one byte per character: always shorter than UTF-16.
    char* P = Out.Room(N + 2);
    qsizetype I = 0;
    for (; I < N && U[I] < 0x80; ++I) P[2 + I] = static_cast<char>(U[I]);
    if (I == N) {
      P[0] = static_cast<char>(TValueType::vaString);
      P[1] = static_cast<char>(N);
      Out.Commit(N + 2);
      return;
    }
    // A non-ASCII unit was found, so the reserved room is dropped before the general path.
    Out.Commit(0);
  } else if (N > 255 && IsAscii(S)) {
    const int32_t L = CheckedLength(N);
    char* P = Out.Room(N + 5);
    P[0] = static_cast<char>(TValueType::vaLString);
    StoreLE<int32_t>(P + 1, L);
    for (qsizetype I = 0; I < N; ++I) P[5 + I] = static_cast<char>(U[I]);
    Out.Commit(N + 5);
    return;
  }
  const QByteArray Utf8 = S.toUtf8();
  if (Utf8.size() < 2 * N) {
    EncodeLong(Out, TValueType::vaUTF8String, CheckedLength(Utf8.size()), Utf8.constData(),
               Utf8.size());
    return;
  }
  const int32_t L = CheckedLength(N);
  char* P = Out.Room(5 + 2 * N);
  P[0] = static_cast<char>(TValueType::vaWString);
  StoreLE<int32_t>(P + 1, L);
  // The length counts UTF-16 units, so a surrogate pair counts as two.
  for (qsizetype I = 0; I < N; ++I) StoreLE<uint16_t>(P + 5 + 2 * I, U[I]);
  Out.Commit(5 + 2 * N);
}

template <class O>
void EncodeExtended(O& Out, const TExtended80& V) {
  // A kind byte followed by the 10 bytes of the 80-bit value.
  char* P = Out.Room(11);
  P[0] = static_cast<char>(TValueType::vaExtended);
  ExtendedToBytes(V, reinterpret_cast<unsigned char*>(P + 1));
  Out.Commit(11);
}

template <class O>
void EncodeShortStr(O& Out, QByteArrayView Utf8) {
  // A single length byte caps the name at 255 bytes; the message shows the first 64, which always
  // exist in a longer name.
  if (Utf8.size() > 255)
    throw EWriteError(QStringLiteral("Name too long: %1").arg(QString::fromUtf8(Utf8.first(64))));
  char* P = Out.Room(1 + Utf8.size());
  P[0] = static_cast<char>(Utf8.size());
  if (!Utf8.isEmpty()) std::memcpy(P + 1, Utf8.data(), static_cast<size_t>(Utf8.size()));
  Out.Commit(1 + Utf8.size());
}

// A short string from a QString, without a detour through UTF-8 for ASCII.
template <class O>
void EncodeShortStrOf(O& Out, const QString& S) {
  // ASCII is copied unit by unit; at the first non-ASCII unit the reserved room is dropped and
  // UTF-8 is used instead. Over 255 units also goes to EncodeShortStr, which then throws.
  const qsizetype N = S.size();
  if (N <= 255) {
    const char16_t* U = reinterpret_cast<const char16_t*>(S.constData());
    char* P = Out.Room(N + 1);
    qsizetype I = 0;
    for (; I < N && U[I] < 0x80; ++I) P[1 + I] = static_cast<char>(U[I]);
    if (I == N) {
      P[0] = static_cast<char>(N);
      Out.Commit(N + 1);
      return;
    }
    Out.Commit(0);
  }
  EncodeShortStr(Out, S.toUtf8());
}

}  // namespace

EStreamFormatError::EStreamFormatError() : EReadError(QStringLiteral("Invalid stream format")) {}

EStreamFormatError::EStreamFormatError(const QString& Detail)
    : EReadError(QStringLiteral("Invalid stream format: ") + Detail) {}

// ---------------------------------------------------------------- encoding

void StreamAppendInteger(QByteArray& Out, int64_t Value) {
  // Wrapping the caller's array in TArrayOut lets the writer's encoders append to any QByteArray.
  TArrayOut O{Out};
  EncodeInteger(O, Value);
}

void StreamAppendString(QByteArray& Out, QStringView Value) {
  TArrayOut O{Out};
  EncodeString(O, Value);
}

void StreamAppendExtended(QByteArray& Out, const TExtended80& Value) {
  TArrayOut O{Out};
  EncodeExtended(O, Value);
}

void StreamAppendShortStr(QByteArray& Out, QByteArrayView Utf8) {
  TArrayOut O{Out};
  EncodeShortStr(O, Utf8);
}

QString StreamDecode8Bit(const char* Data, qsizetype Size) {
  // All-ASCII bytes take Latin-1 directly. Otherwise strict UTF-8 is tried, and if that fails each
  // byte becomes one Latin-1 character, so nothing is dropped; e.g. C3 A9 gives "é", and a lone E9
  // also gives "é".
  bool Ascii = true;
  for (qsizetype I = 0; I < Size; ++I)
    if (static_cast<unsigned char>(Data[I]) >= 0x80) {
      Ascii = false;
      break;
    }
  if (Ascii) return QString::fromLatin1(Data, Size);
  QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString S = Decoder(QByteArrayView(Data, Size));
  if (!Decoder.hasError()) return S;
  return QString::fromLatin1(Data, Size);
}

QString StreamQuoteBytes(QByteArrayView Bytes) {
  // Printable runs go in quotes and other bytes as #n, the quote itself included as #39; e.g.
  // bytes A, B, 10, C give 'AB'#10'C'.
  if (Bytes.isEmpty()) return QStringLiteral("''");
  QString R;
  bool Quoted = false;
  for (const char Ch : Bytes) {
    const auto B = static_cast<unsigned char>(Ch);
    const bool Plain = B >= 32 && B < 127 && B != '\'';
    if (Plain != Quoted) {
      R += QLatin1Char('\'');
      Quoted = Plain;
    }
    if (Plain)
      R += QLatin1Char(static_cast<char>(B));
    else
      R += QLatin1Char('#') + QString::number(B);
  }
  if (Quoted) R += QLatin1Char('\'');
  return R;
}

bool StreamFloatInRange(const TExtended80& Value) {
  // An 80-bit value whose conversion to double is infinite or NaN counts as out of range.
  return std::isfinite(ExtendedToDouble(Value));
}

// ---------------------------------------------------------------- writer

TWriter::TWriter(QIODevice* Stream) : TFiler(Stream) {
  // Appending to a buffer: write straight into its bytes.
  auto* Buf = qobject_cast<QBuffer*>(Stream);
  // Direct mode needs a writable, binary QBuffer positioned at its end. Its array is swapped in so
  // that writes land in it without a device call, and FlushBuffer swaps it back; until then the
  // QBuffer holds an empty array. FCap equal to FLen makes the first Room grow the array.
  if (Buf && Buf->isWritable() && !Buf->isTextModeEnabled() && Buf->pos() == Buf->size()) {
    FDirect = Buf;
    FBuffer.swap(Buf->buffer());
    FLen = FBuffer.size();
    FCap = FLen;
    FBase = FCap ? FBuffer.data() : nullptr;
  }
}

TWriter::~TWriter() {
  try {
    // Errors are swallowed because a destructor must not throw; call FlushBuffer or
    // WriteRootComponent to see them.
    FlushBuffer();
  } catch (...) {
  }
}

void TWriter::Grow(qsizetype Count) {
  // Room the buffer already has (a QBuffer's array reserved ahead) is used first.
  const qsizetype NewCap =
      std::max<qsizetype>({FLen + Count, 2 * FCap + 4096, FBuffer.capacity()});
  FBuffer.resize(NewCap);
  FBase = FBuffer.data();
  FCap = NewCap;
}

void TWriter::FlushBuffer() {
  // After a flush, buffer offsets no longer refer to the same bytes, so the last name position is
  // dropped.
  FLastNameAt = -1;
  if (FDirect) {
    QBuffer* Buf = FDirect;
    FDirect = nullptr;
    // The array is trimmed to the bytes written, handed back to the QBuffer, and the QBuffer is
    // seeked to its new end.
    FBuffer.resize(FLen);
    Buf->buffer().swap(FBuffer);
    FBuffer = QByteArray();
    FBase = nullptr;
    FLen = FCap = 0;
    Buf->seek(Buf->buffer().size());
    return;
  }
  if (FLen == 0) return;
  const qint64 Size = FLen;
  const qint64 Written = FStream ? FStream->write(FBase, Size) : -1;
  // FLen is reset before the check, so the bytes of a failed write are dropped rather than sent
  // again.
  FLen = 0;
  if (Written != Size) throw EWriteError(QStringLiteral("Stream write error"));
}

const TWriter::TClassCache& TWriter::CacheOf(const TClassInfo* Info) {
  // Repeated lookups for the same class skip the map; FLastCache points into the map, whose
  // entries are only ever added.
  if (Info == FLastClass) return *FLastCache;
  auto It = FClassCache.find(Info);
  if (It == FClassCache.end()) {
    TClassCache C;
    C.Name = Info->Name.toUtf8();
    for (const TPropInfo* P : Info->AllProps())
      if (P->IsWritable()) C.Props.push_back({P, P->Name.toUtf8()});  // read-only: never written
    It = FClassCache.emplace(Info, std::move(C)).first;
  }
  FLastClass = Info;
  FLastCache = &It->second;
  return It->second;
}

void TWriter::DefineProperty(const QString& Name, std::function<void(TReader*)>,
                             std::function<void(TWriter*)> WriteData, bool HasData) {
  // The read callback is ignored on the writing side; nothing is written when HasData is false.
  if (!HasData || !WriteData) return;
  WritePropName(Name.toUtf8());
  WriteData(this);
}

void TWriter::DefineBinaryProperty(const QString& Name, std::function<void(QIODevice*)>,
                                   std::function<void(QIODevice*)> WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  WritePropName(Name.toUtf8());
  QByteArray Data;
  QBuffer Buf(&Data);
  Buf.open(QIODevice::WriteOnly);
  // The callback writes into a temporary array, which then goes out as a single vaBinary value
  // with its length.
  WriteData(&Buf);
  Buf.close();
  WriteBinary(Data);
}

void TWriter::WriteSignature() {
  std::memcpy(Room(4), "TPF0", 4);
  Commit(4);
}

void TWriter::WriteRootComponent(TComponent* Root) {
  // References are named relative to the root, and the signature comes before it.
  FRoot = Root;
  FLookupRoot = Root;
  WriteSignature();
  WriteComponent(Root);
  // The final flush puts the whole stream on the device.
  FlushBuffer();
}

void TWriter::WriteComponent(TComponent* Component) {
  if (!Component) return;
  // The depth limit bounds recursion through children and nested class properties.
  if (FDepth >= MaxStreamNesting) throw EWriteError(QStringLiteral("Components nested too deeply"));
  ++FDepth;
  // csWriting is cleared afterwards only if this call set it, so a nested write of the same
  // component leaves the outer flag alone.
  const bool WasWriting = Component->ComponentState() & csWriting;
  Component->SetComponentStateFlag(csWriting, true);
  const TComponent* const Outer = FWriting;
  FWriting = Component;
  // The guard runs on every path out, including throws, so FDepth and FWriting stay balanced.
  const auto Done = OnScopeExit([&] {
    --FDepth;
    FWriting = Outer;
    if (!WasWriting) Component->SetComponentStateFlag(csWriting, false);
  });
  const QByteArray& ClassName = CacheOf(Component->ClassInfo()).Name;
  // A first byte of 0xF0 or more would read as a record prefix.
  if (ClassName.size() >= 0xF0)
    throw EWriteError(QStringLiteral("Class name too long: %1").arg(Component->ClassName()));
  // The class name and then the component name go out as short strings; WriteState then writes the
  // body, which WriteData does for TComponent.
  EncodeShortStr(*this, ClassName);
  EncodeShortStrOf(*this, Component->Name());
  Component->WriteState(this);
  MaybeFlush();
}

void TWriter::WriteData(TComponent* Instance) {
  // The record cache is used only for the root in direct mode.
  TStreamRecordCache* const Cache = Instance == FRoot && FDirect ? FRecordCache : nullptr;
  const qsizetype Start = FLen;
  WriteProperties(Instance);
  // The property list ends before the children's list starts.
  WriteListEnd();
  if (!Cache) {
    Instance->GetChildren([this](TComponent* Child) { WriteComponent(Child); }, FRoot);
    WriteListEnd();
    return;
  }
  // The cache receives the root's property bytes and the current length; when it asks to skip
  // children, the children's list is written empty.
  Cache->BeginChildren(QByteArrayView(FBase + Start, FLen - Start), FLen);
  if (Cache->SkipChildren()) {
    WriteListEnd();
    return;
  }
  Instance->GetChildren(
      [this, Cache](TComponent* Child) {
        const qsizetype At = FLen;
        // A child that the cache has bytes for is copied as they are instead of being written
        // again; either way the cache learns where the child lies and how long it is.
        const QByteArrayView Earlier = Cache->Find(Child);
        if (Earlier.isNull()) {
          WriteComponent(Child);
        } else {
          std::memcpy(Room(Earlier.size()), Earlier.data(), static_cast<size_t>(Earlier.size()));
          Commit(Earlier.size());
        }
        Cache->Written(Child, At, FLen - At);
      },
      FRoot);
  WriteListEnd();
}

void TWriter::WriteProperties(const TPersistent* Instance) {
  if (!Instance) return;
  // Published writable properties come first, in cached order, and then custom properties through
  // DefineProperties; const_cast is needed because DefineProperties is not const.
  for (const TWriteProp& P : CacheOf(Instance->ClassInfo()).Props) WriteProperty(Instance, P);
  const_cast<TPersistent*>(Instance)->DefineProperties(this);
}

void TWriter::WritePropName(QByteArrayView Name) {
  // The name is prefixed with the path of the class properties being flattened; e.g. path "Font."
  // and "Size" give "Font.Size", length byte 9.
  const qsizetype PathLen = FPropPath.size();
  const qsizetype Len = PathLen + Name.size();
  if (Len > 255)
    throw EWriteError(
        QStringLiteral("Name too long: %1").arg(QString::fromUtf8(FPropPath + Name.toByteArray())));
  char* P = Room(1 + Len);
  P[0] = static_cast<char>(Len);
  if (PathLen) std::memcpy(P + 1, FPropPath.constData(), static_cast<size_t>(PathLen));
  std::memcpy(P + 1 + PathLen, Name.data(), static_cast<size_t>(Name.size()));
  // FLen + 1 is where the name's bytes start (past the length byte); WriteCollection reads them
  // back to name the collection in messages.
  FLastNameAt = FLen + 1;
  FLastNameLen = Len;
  Commit(1 + Len);
}

void TWriter::WriteProperty(const TPersistent* Instance, const TWriteProp& Prop) {
  const TPropInfo& I = *Prop.Info;
  // Properties that report themselves not stored are skipped.
  if (!I.IsStored(Instance)) return;
  switch (I.Kind) {
    case TPropKind::Char: {
      const int64_t V = I.GetOrd(Instance);
      if (I.HasDefault && V == I.Default) return;
      WritePropName(Prop.Name);
      // A Char goes as a one-character string.
      const QChar C(static_cast<char16_t>(V));
      WriteString(QString(C));
      break;
    }
    case TPropKind::Boolean: {
      const int64_t V = I.GetOrd(Instance);
      if (I.HasDefault && V == I.Default) return;
      WritePropName(Prop.Name);
      WriteBoolean(V != 0);
      break;
    }
    case TPropKind::Enumeration: {
      const int64_t V = I.GetOrd(Instance);
      if (I.HasDefault && V == I.Default) return;
      WritePropName(Prop.Name);
      // An ordinal without enum info, or outside the enum's range, goes as an integer.
      const QString N =
          I.Enum && V >= 0 && V < I.Enum->Count() ? I.Enum->NameOf(static_cast<int>(V)) : QString();
      if (N.isEmpty())
        WriteInteger(V);
      else
        WriteIdent(N);
      break;
    }
    case TPropKind::Set: {
      const int64_t V = I.GetOrd(Instance);
      if (I.HasDefault && V == I.Default) return;
      // A set without enum info is not written at all.
      if (!I.Enum) return;
      WritePropName(Prop.Name);
      WriteSet(static_cast<uint64_t>(V), *I.Enum);
      break;
    }
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Color:
    case TPropKind::Cursor: {
      // Colours, cursors and integers with named values go as identifiers.
      const int64_t V = I.GetOrd(Instance);
      if (I.HasDefault && V == I.Default) return;
      WritePropName(Prop.Name);
      QString Ident;
      // A value the ident table can name goes as that identifier; any other value goes as an
      // integer.
      if (I.Idents && I.Idents->ToIdent && I.Idents->ToIdent(V, Ident))
        WriteIdent(Ident);
      else
        WriteInteger(V);
      break;
    }
    case TPropKind::Float: {
      const double V = I.GetFloat(Instance);
      // For floats only zero is treated as the default, whatever I.Default holds; -0.0 compares
      // equal and is skipped too.
      if (I.HasDefault && V == 0) return;
      // Checked here, not in WriteFloat, so that the message names the property.
      if (!std::isfinite(V)) FloatRangeError(DoubleToExtended(V), Prop.Name);
      WritePropName(Prop.Name);
      EncodeExtended(*this, DoubleToExtended(V));
      break;
    }
    case TPropKind::String: {
      const QString V = I.GetStr(Instance);
      // For strings the default is the empty string.
      if (I.HasDefault && V.isEmpty()) return;
      WritePropName(Prop.Name);
      WriteString(V);
      break;
    }
    case TPropKind::Class: {
      TPersistent* Obj = I.GetObj(Instance);
      if (!Obj) return;
      // A collection goes as one value; any other object adds no value of its own and has its
      // properties written with dotted names.
      if (auto* Coll = AsClass<TCollection>(Obj)) {
        WritePropName(Prop.Name);
        WriteCollection(Coll);
        break;
      }
      if (FDepth >= MaxStreamNesting)
        throw EWriteError(QStringLiteral("Properties nested too deeply"));
      ++FDepth;
      const qsizetype PathLen = FPropPath.size();
      const auto Restore = OnScopeExit([&] {
        --FDepth;
        FPropPath.truncate(PathLen);
      });
      // E.g. property "Font" makes the path "Font."; the guard truncates it back, even on throw.
      FPropPath.append(Prop.Name);
      FPropPath.append('.');
      WriteProperties(Obj);
      break;
    }
    case TPropKind::Component: {
      const TComponent* C = I.GetComp(Instance);
      if (!C) return;
      // A reference that cannot be named (ReferenceName returns empty) writes nothing.
      const QString N = ReferenceName(C);
      if (N.isEmpty()) return;
      WritePropName(Prop.Name);
      WriteIdent(N);
      break;
    }
  }
  // Each property gives the writer a chance to move buffered bytes to the device.
  MaybeFlush();
}

void TWriter::WriteValue(TValueType Value) {
  PutKind(*this, Value);
}

void TWriter::WriteInteger(int64_t Value) {
  EncodeInteger(*this, Value);
}

void TWriter::WriteBoolean(bool Value) {
  WriteValue(Value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteString(const QString& Value) {
  EncodeString(*this, Value);
}

void TWriter::WriteFloat(double Value) {
  // Raised without a property name; WriteProperty checks floats itself so that its message can
  // name the property.
  if (!std::isfinite(Value)) FloatRangeError(DoubleToExtended(Value), {});
  EncodeExtended(*this, DoubleToExtended(Value));
}

void TWriter::WriteExtended(const TExtended80& Value) {
  if (!StreamFloatInRange(Value)) FloatRangeError(Value, {});
  EncodeExtended(*this, Value);
}

void TWriter::FloatRangeError(const TExtended80& Value, QByteArrayView PropName) const {
  const QString Message =
      QStringLiteral("Floating point value out of range: %1").arg(ExtendedToText(Value));
  // Without a property name only the value is reported.
  if (PropName.isEmpty()) throw EWriteError(Message);
  // The component is named by its Name, or by its class when it has none.
  QString Who = FWriting ? FWriting->Name() : QString();
  if (Who.isEmpty() && FWriting) Who = FWriting->ClassName();
  // The path is item path, then property path, then name; e.g. "Error writing Form1.Items.Width:
  // ...".
  throw EWriteError(
      QStringLiteral("Error writing %1.%2: %3")
          .arg(Who, QString::fromUtf8(QByteArray(FItemPath).append(FPropPath).append(PropName)),
               Message));
}

void TWriter::WriteIdent(const QString& Value) {
  // The identifier's text follows as a bare short string.
  WriteValue(TValueType::vaIdent);
  EncodeShortStrOf(*this, Value);
}

void TWriter::WriteSet(uint64_t Mask, const TEnumInfo& Info) {
  WriteValue(TValueType::vaSet);
  // Only the first 64 values, or fewer if the enum has fewer, can be set bits; higher bits of Mask
  // are never written.
  const int N = std::min(Info.Count(), 64);
  for (int I = 0; I < N; ++I)
    if (Mask & (uint64_t(1) << I)) EncodeShortStrOf(*this, Info.Names[I]);
  WriteValue(TValueType::vaNull);
}

void TWriter::WriteCollection(const TCollection* Value) {
  WriteValue(TValueType::vaCollection);
  // A null collection is written as an empty one.
  if (Value) {
    if (FDepth >= MaxStreamNesting)
      throw EWriteError(QStringLiteral("Collections nested too deeply"));
    ++FDepth;
    // Item properties are named relative to the item; messages name the
    // collection too, by the property name written just before it.
    const QByteArray SavedPath = FPropPath;
    const QByteArray SavedItemPath = FItemPath;
    // The bounds check keeps the copy inside the bytes still in the buffer.
    if (FLastNameAt >= 0 && FLastNameAt + FLastNameLen <= FLen)
      FItemPath.append(FBase + FLastNameAt, FLastNameLen).append('.');
    // Item properties start a fresh path; the guard restores both paths and the depth on every
    // exit.
    FPropPath.clear();
    const auto Restore = OnScopeExit([&] {
      --FDepth;
      FPropPath = SavedPath;
      FItemPath = SavedItemPath;
    });
    for (int I = 0; I < Value->Count(); ++I) {
      // Each item is its own list of properties.
      WriteListBegin();
      WriteProperties(Value->Items(I));
      WriteListEnd();
    }
  }
  WriteListEnd();
}

void TWriter::WriteBinary(const QByteArray& Value) {
  // A 4-byte length followed by the bytes as they are.
  EncodeLong(*this, TValueType::vaBinary, CheckedLength(Value.size()), Value.constData(),
             Value.size());
  MaybeFlush();
}

void TWriter::WriteComponentRef(const TComponent* Value) {
  // A reference that cannot be named goes as vaNil.
  const QString N = ReferenceName(Value);
  if (N.isEmpty())
    WriteValue(TValueType::vaNil);
  else
    WriteIdent(N);
}

void TWriter::WriteStr(const QString& Value) {
  // A bare short string with no kind byte.
  EncodeShortStrOf(*this, Value);
}

QString TWriter::ReferenceName(const TComponent* Component) const {
  if (!Component) return {};
  // The lookup root is named "Owner", and a component it owns directly by its own name. An unnamed
  // component further out gives empty, which callers treat as no reference. A component with a
  // named owner gives the owner's path + "." + its name. One without gives "Name.Owner", which
  // ResolveReference hands to the global resolvers.
  if (Component == FLookupRoot) return QStringLiteral("Owner");
  const TComponent* O = Component->Owner();
  if (O && O == FLookupRoot) return Component->Name();
  if (Component->Name().isEmpty()) return {};
  if (O && !O->Name().isEmpty()) {
    // The owner's own path when it lies below the lookup root.
    QString Path;
    // The loop only tests whether the lookup root is an ancestor of O; if it is, the recursion
    // gives O's path from the root.
    for (const TComponent* A = O->Owner(); A; A = A->Owner())
      if (A == FLookupRoot) {
        Path = ReferenceName(O);
        break;
      }
    if (Path.isEmpty()) Path = O->Name();
    return Path + QLatin1Char('.') + Component->Name();
  }
  return Component->Name() + QStringLiteral(".Owner");
}

// ---------------------------------------------------------------- global resolvers

namespace {
struct TGlobalResolver {
  // Handle identifies the entry for UnregisterFindGlobalComponent.
  int Handle;
  std::function<TComponent*(const QString&)> Fn;
};
std::vector<TGlobalResolver>& GlobalResolvers() {
  static std::vector<TGlobalResolver> List;
  return List;
}
int GNextResolverHandle = 1;
}  // namespace

int RegisterFindGlobalComponent(std::function<TComponent*(const QString& Name)> Resolver) {
  // Handles count up from 1 and are never handed out twice.
  const int H = GNextResolverHandle++;
  GlobalResolvers().push_back({H, std::move(Resolver)});
  return H;
}

void UnregisterFindGlobalComponent(int Handle) {
  // An unknown handle removes nothing.
  auto& L = GlobalResolvers();
  L.erase(std::remove_if(L.begin(), L.end(),
                         [Handle](const TGlobalResolver& R) { return R.Handle == Handle; }),
          L.end());
}

TComponent* FindGlobalComponent(const QString& Name) {
  // The first resolver, in registration order, to return non-null wins.
  if (GlobalResolvers().empty()) return nullptr;
  const std::vector<TGlobalResolver> Copy = GlobalResolvers();  // resolvers may unregister
  for (const TGlobalResolver& R : Copy)
    if (R.Fn)
      if (TComponent* C = R.Fn(Name)) return C;
  return nullptr;
}

// ---------------------------------------------------------------- reader

namespace {
// The most recent reader inside ReadRootComponent; each reader keeps the one before it in
// FSavedTop, forming a chain.
TReader* GTopReader = nullptr;
}

// Drops what the running reads know about an object that is being destroyed,
// then passes the object on to the hook that was installed before them.
void ReaderDestroyHook(TPersistent* Instance) {
  // Every reader on the chain forgets the object. The walk goes on while a reader's saved hook is
  // this same function, meaning an earlier reader installed it; otherwise that foreign hook is
  // called once and the walk stops.
  for (TReader* R = GTopReader; R;) {
    R->ObjectDestroyed(Instance);
    if (R->FSavedHook != &ReaderDestroyHook) {
      if (R->FSavedHook) R->FSavedHook(Instance);
      return;
    }
    R = R->FSavedTop;
  }
}

TReader::TReader(QIODevice* Stream) : TFiler(Stream) {}

TReader::~TReader() {
  // Puts the device's position just past the bytes consumed.
  Finish();
}

void TReader::Begin() {
  // Begin is lazy and runs once until Finish.
  if (FStarted) return;
  FStarted = true;
  auto* Buf = qobject_cast<QBuffer*>(FStream);
  if (Buf && Buf->isReadable() && !Buf->isTextModeEnabled()) {
    // In direct mode the QBuffer's bytes are read in place; FHold keeps a reference to them so the
    // window stays valid, and FDirectBase is where reading started.
    FHold = Buf->buffer();
    // The clamp keeps the window inside the array even if the device position lies outside it.
    const qint64 Pos = std::clamp<qint64>(Buf->pos(), 0, FHold.size());
    FDirect = true;
    FDirectBase = Pos;
    FBegin = FHold.constData() + Pos;
    FPtr = FBegin;
    FEnd = FHold.constData() + FHold.size();
  } else {
    FDirect = false;
    FHold.clear();
    FBegin = FPtr = FEnd = nullptr;
  }
}

void TReader::Finish() {
  if (!FStarted) return;
  FStarted = false;
  // Direct mode seeks to where reading started plus the bytes consumed. A buffered random-access
  // device is moved back by the unread read-ahead; a sequential device cannot give it back.
  if (FDirect)
    FStream->seek(FDirectBase + (FPtr - FBegin));
  else if (FStream && FPtr != FEnd && !FStream->isSequential())
    FStream->seek(FStream->pos() - (FEnd - FPtr));
  FDirect = false;
  FHold.clear();
  FBegin = FPtr = FEnd = nullptr;
}

bool TReader::HasAtLeast(qint64 Count) {
  // True when Count bytes can be had. In direct mode that means only the bytes in view.
  Begin();
  const qint64 Have = FEnd - FPtr;
  if (Count <= Have) return true;
  if (FDirect || !FStream) return false;
  const auto Enough = [&] { return Count <= Have + std::max<qint64>(0, FStream->bytesAvailable()); };
  // A sequential device is waited on with no timeout until enough bytes arrive or waiting fails.
  for (;;) {
    if (Enough()) return true;
    // A device that ended may have put its last bytes in after the look above.
    if (!FStream->isSequential() || !FStream->waitForReadyRead(-1)) return Enough();
  }
}

void TReader::Ensure(qint64 Count) {
  // The fast path avoids even the Begin call when the bytes are already in view.
  if (FEnd - FPtr >= Count) return;
  Begin();
  if (FEnd - FPtr >= Count) return;
  Fill(Count);
}

void TReader::Fill(qint64 Count) {
  // In direct mode all bytes are already in view, so a shortage means the stream is cut short.
  if (Count < 0 || FDirect || !FStream) throw EStreamFormatError();
  const qint64 Have = FEnd - FPtr;
  if (!HasAtLeast(Count)) throw EStreamFormatError();
  // The unread bytes move to the front of a buffer of at least 64 KiB. E.g. with Have 3 and Count
  // 10 in a 65536-byte buffer, 3 bytes move and reads go to offset 3 for up to 65533 bytes.
  const qint64 Want = std::max<qint64>(Count, 65536);
  // A new array is allocated only when the current one is too small.
  if (FHold.size() < Want) {
    QByteArray N(Want, Qt::Uninitialized);
    if (Have) std::memcpy(N.data(), FPtr, static_cast<size_t>(Have));
    FHold.swap(N);
  } else if (Have) {
    std::memmove(FHold.data(), FPtr, static_cast<size_t>(Have));
  }
  char* Base = FHold.data();
  FBegin = FPtr = Base;
  FEnd = Base + Have;
  while (FEnd - FPtr < Count) {
    const qint64 R = FStream->read(Base + (FEnd - Base), FHold.size() - (FEnd - Base));
    // A read that returns no bytes, or fails, ends in a format error.
    if (R <= 0) throw EStreamFormatError();
    FEnd += R;
  }
}

template <class T>
T TReader::ReadLE() {
  Ensure(sizeof(T));
  // Reads through the pointer, so no alignment is needed.
  const T V = qFromLittleEndian<T>(FPtr);
  FPtr += sizeof(T);
  return V;
}

qsizetype TReader::ReadLength() {
  const int32_t L = ReadLE<int32_t>();
  // A negative or unavailable length is refused before anything is sized from it.
  if (L < 0 || !HasAtLeast(L)) throw EStreamFormatError();
  return L;
}

QByteArrayView TReader::ReadShortBytes() {
  const uint8_t N = ReadByte();
  Ensure(N);
  // The view points into the window and is valid only until the next Ensure or Fill moves the
  // bytes.
  QByteArrayView V(FPtr, N);
  FPtr += N;
  return V;
}

QString TReader::ReadStr() {
  const QByteArrayView V = ReadShortBytes();
  return QString::fromUtf8(V);
}

void TReader::SkipEnd() {
  // Every list ends with a zero byte.
  if (ReadByte() != 0) throw EStreamFormatError();
}

void TReader::Skip(qint64 Count) {
  // Availability is checked first, so a count past the end fails before Fill sizes a buffer for
  // it.
  if (!HasAtLeast(Count)) throw EStreamFormatError();
  Ensure(Count);
  FPtr += Count;
}

TValueType TReader::NextValue() {
  // Peeks at the next kind without consuming it.
  Ensure(1);
  return static_cast<TValueType>(static_cast<uint8_t>(*FPtr));
}

TValueType TReader::ReadValue() {
  const uint8_t B = ReadByte();
  // Bytes at or above ValueTypeCount are not kinds at all.
  if (B >= ValueTypeCount) throw EStreamFormatError();
  return static_cast<TValueType>(B);
}

void TReader::CheckValue(TValueType Value) {
  if (ReadValue() != Value) PropValueError();
}

void TReader::PropValueError() {
  throw EReadError(QStringLiteral("Invalid property value"));
}

void TReader::PropertyNotFound(QByteArrayView Name) {
  throw EReadError(QStringLiteral("Property %1 does not exist").arg(QString::fromUtf8(Name)));
}

void TReader::EnterNesting() {
  // The limit makes deeply nested input end in a format error rather than deep recursion.
  if (FNesting >= MaxStreamNesting) throw EStreamFormatError();
  ++FNesting;
}

int64_t TReader::ReadIntValue(TValueType Kind) {
  // Each width is sign-extended to 64 bits; any non-integer kind is a property value error.
  switch (Kind) {
    case TValueType::vaInt8:
      return static_cast<int8_t>(ReadByte());
    case TValueType::vaInt16:
      return ReadLE<int16_t>();
    case TValueType::vaInt32:
      return ReadLE<int32_t>();
    case TValueType::vaInt64:
      return ReadLE<int64_t>();
    default:
      PropValueError();
  }
}

double TReader::ReadFloatValue(TValueType Kind, const QString* PropName) {
  double D;
  // Extended, single, currency, date, double and integer kinds are all accepted; a date is read as
  // the raw bits of a double.
  switch (Kind) {
    case TValueType::vaExtended: {
      Ensure(10);
      const TExtended80 E = ExtendedFromBytes(reinterpret_cast<const unsigned char*>(FPtr));
      FPtr += 10;
      D = ExtendedToDouble(E);
      // Extended values are checked through their double conversion.
      if (!std::isfinite(D)) FloatRangeError(E, PropName);
      return D;
    }
    case TValueType::vaSingle: {
      const uint32_t Bits = ReadLE<uint32_t>();
      float F;
      std::memcpy(&F, &Bits, 4);
      D = F;
      break;
    }
    case TValueType::vaCurrency:
      // Currency is a 64-bit count of ten-thousandths; e.g. 12345 reads as 1.2345.
      return static_cast<double>(ReadLE<int64_t>()) / 10000.0;
    case TValueType::vaDate:
    case TValueType::vaDouble: {
      const uint64_t Bits = ReadLE<uint64_t>();
      std::memcpy(&D, &Bits, 8);
      break;
    }
    default:
      return static_cast<double>(ReadIntValue(Kind));
  }
  if (!std::isfinite(D)) FloatRangeError(DoubleToExtended(D), PropName);
  return D;
}

void TReader::FloatRangeError(const TExtended80& Value, const QString* PropName) const {
  // The property read at the outermost level adds its own name.
  throw EFloatRangeError(
      QStringLiteral("Floating point value out of range: %1").arg(ExtendedToText(Value)),
      PropName && FPropNesting > 1 ? *PropName : QString());
}

QString TReader::ReadStringValue(TValueType Kind) {
  switch (Kind) {
    case TValueType::vaString:
    case TValueType::vaLString: {
      // Both 8-bit forms decode through StreamDecode8Bit, which tries UTF-8 and falls back to
      // Latin-1.
      const qsizetype N = Kind == TValueType::vaString ? ReadByte() : ReadLength();
      Ensure(N);
      QString S = StreamDecode8Bit(FPtr, N);
      FPtr += N;
      return S;
    }
    case TValueType::vaUTF8String: {
      const qsizetype N = ReadLength();
      Ensure(N);
      QString S = QString::fromUtf8(FPtr, N);
      FPtr += N;
      return S;
    }
    case TValueType::vaWString: {
      const int32_t N = ReadLE<int32_t>();
      // The length counts UTF-16 units, so 2N bytes are checked before the string is allocated;
      // e.g. length 3 needs 6 bytes.
      if (N < 0 || !HasAtLeast(2 * static_cast<qint64>(N))) throw EStreamFormatError();
      Ensure(2 * static_cast<qint64>(N));
      QString S(N, Qt::Uninitialized);
      char16_t* D = reinterpret_cast<char16_t*>(S.data());
      for (int32_t I = 0; I < N; ++I) D[I] = qFromLittleEndian<uint16_t>(FPtr + 2 * I);
      FPtr += 2 * static_cast<qint64>(N);
      return S;
    }
    default:
      PropValueError();
  }
}

int32_t TReader::ReadInteger() {
  const int64_t V = ReadIntValue(ReadValue());
  // Values outside the 32-bit range are refused rather than truncated.
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max())
    PropValueError();
  return static_cast<int32_t>(V);
}

int64_t TReader::ReadInt64() {
  return ReadIntValue(ReadValue());
}

bool TReader::ReadBoolean() {
  const TValueType K = ReadValue();
  if (K == TValueType::vaTrue) return true;
  if (K == TValueType::vaFalse) return false;
  PropValueError();
}

QString TReader::ReadString() {
  return ReadStringValue(ReadValue());
}

double TReader::ReadFloat() {
  return ReadFloatValue(ReadValue());
}

TExtended80 TReader::ReadExtended() {
  const TValueType K = ReadValue();
  // vaExtended keeps all 80 bits; every other kind goes through double.
  if (K == TValueType::vaExtended) {
    Ensure(10);
    const TExtended80 E = ExtendedFromBytes(reinterpret_cast<const unsigned char*>(FPtr));
    FPtr += 10;
    if (!StreamFloatInRange(E)) FloatRangeError(E, nullptr);
    return E;
  }
  return DoubleToExtended(ReadFloatValue(K));
}

QString TReader::ReadIdent() {
  // True, False and nil kinds are also accepted, spelled as identifiers.
  switch (ReadValue()) {
    case TValueType::vaIdent:
      return ReadStr();
    case TValueType::vaFalse:
      return QStringLiteral("False");
    case TValueType::vaTrue:
      return QStringLiteral("True");
    case TValueType::vaNil:
      return QStringLiteral("nil");
    default:
      PropValueError();
  }
}

uint64_t TReader::ReadSetBody(const TEnumInfo* Info) {
  uint64_t Mask = 0;
  for (;;) {
    // Names run until an empty one; a repeated name only sets its bit again.
    const QByteArrayView N = ReadShortBytes();
    if (N.isEmpty()) break;
    const int I = Info ? EnumValueOf(*Info, N) : -1;
    // An unknown name, no enum info, or an ordinal of 64 or more is an error.
    if (I < 0 || I >= 64) PropValueError();
    Mask |= uint64_t(1) << I;
  }
  return Mask;
}

uint64_t TReader::ReadSet(const TEnumInfo& Info) {
  CheckValue(TValueType::vaSet);
  return ReadSetBody(&Info);
}

void TReader::ReadCollection(TCollection* Value) {
  CheckValue(TValueType::vaCollection);
  // With no collection to read into, the body is consumed and dropped.
  if (Value)
    ReadCollectionItems(Value);
  else
    SkipCollectionBody();
}

void TReader::ReadCollectionItems(TCollection* Value) {
  EnterNesting();
  // The frame lets destruction of the collection during the read be noticed.
  const size_t Frame = PushFrame(Value);
  const auto Leave = OnScopeExit([this] {
    PopFrame();
    LeaveNesting();
  });
  Value->BeginUpdate();
  try {
    // An empty collection in the stream leaves the existing items alone.
    if (!EndOfList()) Value->Clear();
    while (!EndOfList()) {
      // The index is read and dropped, and items are added in stream order.
      if (IsIntKind(NextValue())) ReadInt64();  // the item's index: items come in order
      if (ReadValue() != TValueType::vaList) PropValueError();
      TCollectionItem* Item = Value->Add();
      const size_t ItemFrame = PushFrame(Item);
      const auto Pop = OnScopeExit([this] { PopFrame(); });
      while (!EndOfList()) {
        ReadProperty(Item);
        // A property setter that destroys the item stops the read here.
        CheckFrame(ItemFrame);
      }
      SkipEnd();
    }
    SkipEnd();
  } catch (...) {
    // EndUpdate is skipped if the collection was destroyed, and its own exception is swallowed so
    // the original one is rethrown.
    if (!FFrames[Frame].Dead) {
      try {
        Value->EndUpdate();
      } catch (...) {
      }
    }
    throw;
  }
  Value->EndUpdate();
}

void TReader::SkipCollectionBody() {
  EnterNesting();
  const auto Leave = OnScopeExit([this] { LeaveNesting(); });
  // Walks the same structure as ReadCollectionItems: an optional index, then name and value pairs
  // per item.
  while (!EndOfList()) {
    if (IsIntKind(NextValue())) SkipValue();
    if (ReadValue() != TValueType::vaList) PropValueError();
    while (!EndOfList()) {
      ReadShortBytes();
      SkipValue();
    }
    SkipEnd();
  }
  SkipEnd();
}

QByteArray TReader::ReadBinary() {
  CheckValue(TValueType::vaBinary);
  const qsizetype N = ReadLength();
  Ensure(N);
  // The payload is copied out, because the window's bytes may be replaced later.
  QByteArray Data(FPtr, N);
  FPtr += N;
  return Data;
}

void TReader::SkipValue() {
  EnterNesting();
  const auto Leave = OnScopeExit([this] { LeaveNesting(); });
  // Consumes exactly one value of any kind; lists recurse under the same nesting guard.
  switch (ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      break;
    case TValueType::vaList:
      while (!EndOfList()) SkipValue();
      SkipEnd();
      break;
    case TValueType::vaInt8:
      Skip(1);
      break;
    case TValueType::vaInt16:
      Skip(2);
      break;
    case TValueType::vaInt32:
    case TValueType::vaSingle:
      Skip(4);
      break;
    case TValueType::vaExtended:
      Skip(10);
      break;
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaInt64:
    case TValueType::vaDouble:
      Skip(8);
      break;
    case TValueType::vaString:
    case TValueType::vaIdent:
      ReadShortBytes();
      break;
    case TValueType::vaBinary:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
      Skip(ReadLength());
      break;
    case TValueType::vaWString: {
      const int32_t N = ReadLE<int32_t>();
      if (N < 0) throw EStreamFormatError();
      Skip(2 * static_cast<qint64>(N));
      break;
    }
    case TValueType::vaSet:
      // A set's names run until an empty one.
      while (!ReadShortBytes().isEmpty()) {
      }
      break;
    case TValueType::vaCollection:
      SkipCollectionBody();
      break;
  }
}

void TReader::ReadComponentRef(std::function<void(TComponent*)> Apply) {
  const TValueType K = ReadValue();
  // vaNil is applied at once.
  if (K == TValueType::vaNil) {
    if (Apply) Apply(nullptr);
    return;
  }
  if (K != TValueType::vaIdent) PropValueError();
  // The fixup is filed under the object whose custom property is being read, or else the current
  // component, and is resolved after the whole tree is read.
  AddFixup(FDefining ? FDefining : FCurrent, nullptr, ReadStr(), std::move(Apply));
}

void TReader::ReadPrefix(uint8_t& Flags, int& ChildPos) {
  Flags = 0;
  ChildPos = -1;
  Ensure(1);
  const uint8_t B = static_cast<uint8_t>(*FPtr);
  // Only a byte with a high nibble of F is a prefix; any other byte is left for the class name.
  // This is why the writer refuses class names of 0xF0 or more bytes.
  if ((B & 0xF0) != 0xF0) return;
  ++FPtr;
  // The low nibble holds the flags; e.g. 0xF3 gives Flags 3.
  Flags = B & 0x0F;
  if (Flags & ffChildPos) {
    const TValueType K = ReadValue();
    if (!IsIntKind(K)) throw EStreamFormatError();
    const int64_t P = ReadIntValue(K);
    // A position outside the int range is read as no position (-1).
    ChildPos = P < 0 || P > std::numeric_limits<int>::max() ? -1 : static_cast<int>(P);
  }
}

void TReader::ReadSignature() {
  Ensure(4);
  // Anything else at the start is not a stream this reader knows.
  if (std::memcmp(FPtr, "TPF0", 4) != 0) throw EStreamFormatError();
  FPtr += 4;
}

void TReader::DefineProperty(const QString& Name, std::function<void(TReader*)> ReadData,
                             std::function<void(TWriter*)>, bool) {
  // Only the callback whose name matches the pending one, compared case-insensitively, runs.
  // Clearing the flag tells DoReadProperty the property was found and keeps later same-named
  // definitions from reading again.
  if (!FPropPending || !ReadData || !SameText(Name, FPropName)) return;
  FPropPending = false;
  ReadData(this);
}

void TReader::DefineBinaryProperty(const QString& Name, std::function<void(QIODevice*)> ReadData,
                                   std::function<void(QIODevice*)>, bool) {
  if (!FPropPending || !ReadData || !SameText(Name, FPropName)) return;
  FPropPending = false;
  // The vaBinary payload is handed to the callback as a read-only buffer.
  QByteArray Data = ReadBinary();
  QBuffer Buf(&Data);
  Buf.open(QIODevice::ReadOnly);
  ReadData(&Buf);
}

TReader::TReadClass& TReader::ReadClassOf(const TClassInfo* Info) {
  // Last and previous classes are remembered, because reading often alternates between two
  // classes, such as a collection's owner and its items; a hit on the previous one swaps it to the
  // front.
  if (Info == FLastClass) return *FLastRead;
  if (Info == FPrevClass) {
    std::swap(FLastClass, FPrevClass);
    std::swap(FLastRead, FPrevRead);
    return *FLastRead;
  }
  auto It = FReadClasses.find(Info);
  if (It == FReadClasses.end()) {
    TReadClass C;
    for (const TPropInfo* P : Info->AllProps()) {
      // The map holds each name with its declaration position, which LookupProp uses to predict
      // the next property.
      C.Map.insert(P->Name.toUtf8(), {P, static_cast<int>(C.Ordered.size())});
      C.Ordered.emplace_back(P->Name.toUtf8(), P);
    }
    It = FReadClasses.emplace(Info, std::move(C)).first;
  }
  FPrevClass = FLastClass;
  FPrevRead = FLastRead;
  FLastClass = Info;
  FLastRead = &It->second;
  return It->second;
}

const TPropInfo* TReader::LookupProp(const TClassInfo* Info, QByteArrayView Name) {
  TReadClass& C = ReadClassOf(Info);
  // Properties come in declaration order: try the one after the last found.
  if (C.Next < C.Ordered.size()) {
    const auto& [N, P] = C.Ordered[C.Next];
    if (N.size() == Name.size() && std::memcmp(N.constData(), Name.data(), N.size()) == 0) {
      ++C.Next;
      return P;
    }
  }
  // fromRawData wraps the bytes without copying them for the lookup.
  const auto It = C.Map.constFind(QByteArray::fromRawData(Name.data(), Name.size()));
  if (It != C.Map.cend()) {
    if (It->second >= 0) C.Next = static_cast<size_t>(It->second) + 1;
    return It->first;
  }
  // Another spelling (names are case-insensitive), or not published at all.
  const TPropInfo* P = Info->FindProp(QString::fromUtf8(Name));
  int Index = -1;
  for (size_t I = 0; I < C.Ordered.size(); ++I)
    if (C.Ordered[I].second == P) Index = static_cast<int>(I);
  C.Map.insert(Name.toByteArray(), {P, Index});
  if (Index >= 0) C.Next = static_cast<size_t>(Index) + 1;
  return P;
}

void TReader::ReadProperty(TPersistent* Instance) {
  const QByteArrayView V = ReadShortBytes();
  // The name is copied out because reading the value can refill the window and move the bytes V
  // points at; 256 bytes hold any short string.
  char Buf[256];
  std::memcpy(Buf, V.data(), static_cast<size_t>(V.size()));
  const QByteArrayView Name(Buf, V.size());
  const TClassInfo* const InstanceClass = Instance->ClassInfo();
  ++FPropNesting;
  const auto Leave = OnScopeExit([this] { --FPropNesting; });
  // Nested reads (item properties) let errors rise, so that only the outermost read adds context.
  if (FPropNesting > 1) {
    DoReadProperty(Instance, Name);
    return;
  }
  try {
    DoReadProperty(Instance, Name);
  } catch (const EStreamFormatError&) {
    throw;
  } catch (const EPropertyReadError&) {
    throw;
  } catch (const EFloatRangeError& E) {
    QString Who = FCurrent ? FCurrent->Name() : QString();
    if (Who.isEmpty()) Who = FCurrent ? FCurrent->ClassName() : InstanceClass->Name;
    QString Path = QString::fromUtf8(Name);
    // The item's property is appended to the collection's name; e.g. "Error reading
    // Form1.Items.Width: ...".
    if (!E.ItemProp.isEmpty()) Path += QLatin1Char('.') + E.ItemProp;
    throw EPropertyReadError(QStringLiteral("Error reading %1.%2: %3").arg(Who, Path, E.Message()));
  } catch (const Exception& E) {
    // Instance may be gone by now; FCurrent is cleared when it goes.
    QString Who = FCurrent ? FCurrent->Name() : QString();
    if (Who.isEmpty()) Who = FCurrent ? FCurrent->ClassName() : InstanceClass->Name;
    throw EPropertyReadError(
        QStringLiteral("Error reading %1%2%3: %4")
            .arg(Who, QStringLiteral("."), QString::fromUtf8(Name), E.Message()));
  }
}

void TReader::DoReadProperty(TPersistent* Instance, QByteArrayView Name) {
  TPersistent* Obj = Instance;
  qsizetype Start = 0;
  for (;;) {
    // Each dotted segment must name a class-valued property with an object; e.g. "Font.Size" reads
    // Size into the object the Font property returns.
    const void* Dot =
        std::memchr(Name.data() + Start, '.', static_cast<size_t>(Name.size() - Start));
    if (!Dot) break;
    const qsizetype End = static_cast<const char*>(Dot) - Name.data();
    const QByteArrayView Seg = Name.sliced(Start, End - Start);
    const TPropInfo* P = LookupProp(Obj->ClassInfo(), Seg);
    TPersistent* Sub = P && P->Kind == TPropKind::Class && P->GetObj ? P->GetObj(Obj) : nullptr;
    if (!Sub) PropertyNotFound(Seg);
    Obj = Sub;
    Start = End + 1;
  }
  const QByteArrayView Last = Name.sliced(Start);
  if (const TPropInfo* P = LookupProp(Obj->ClassInfo(), Last)) {
    // A published property that cannot be written is an error, not skipped.
    if (!P->IsWritable())
      throw EReadError(QStringLiteral("Property %1 is read-only").arg(QString::fromUtf8(Last)));
    ReadPropValue(Obj, P);
    return;
  }
  // Not published: one of the object's custom properties, or unknown.
  const QString SavedName = FPropName;
  const bool SavedPending = FPropPending;
  TPersistent* const SavedDefining = FDefining;
  // The pending state is saved and restored because DefineProperties may read nested values that
  // use it too.
  const auto Restore = OnScopeExit([&] {
    FPropName = SavedName;
    FPropPending = SavedPending;
    FDefining = SavedDefining;
  });
  FPropName = QString::fromUtf8(Last);
  FPropPending = true;
  FDefining = Obj;
  // The matching Define*Property call reads the value and clears FPropPending.
  Obj->DefineProperties(this);
  if (FPropPending) PropertyNotFound(Last);
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo* Prop) {
  const TPropInfo& P = *Prop;
  // The value's kind byte is read first and must fit the property's kind; a mismatch is a property
  // value error.
  const TValueType K = ReadValue();
  switch (P.Kind) {
    case TPropKind::Char: {
      int64_t V;
      // A Char accepts an integer or a one-character string, in the range 0 to 0xFFFF.
      if (IsIntKind(K)) {
        V = ReadIntValue(K);
      } else {
        const QString S = ReadStringValue(K);
        if (S.size() != 1) PropValueError();
        V = S[0].unicode();
      }
      if (V < 0 || V > 0xFFFF) PropValueError();
      P.SetOrd(Instance, V);
      break;
    }
    case TPropKind::Enumeration: {
      int64_t V;
      if (K == TValueType::vaIdent) {
        // An enumeration accepts a case-insensitive name or an ordinal, and either must lie within
        // the enum.
        V = P.Enum ? EnumValueOf(*P.Enum, ReadShortBytes()) : -1;
      } else {
        V = ReadIntValue(K);
      }
      if (!P.Enum || V < 0 || V >= P.Enum->Count()) PropValueError();
      P.SetOrd(Instance, V);
      break;
    }
    case TPropKind::Boolean:
      if (K == TValueType::vaTrue)
        P.SetOrd(Instance, 1);
      else if (K == TValueType::vaFalse)
        P.SetOrd(Instance, 0);
      else
        PropValueError();
      break;
    case TPropKind::Set:
      if (K != TValueType::vaSet) PropValueError();
      P.SetOrd(Instance, static_cast<int64_t>(ReadSetBody(P.Enum)));
      break;
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Color:
    case TPropKind::Cursor: {
      int64_t V = 0;
      if (K == TValueType::vaIdent) {
        const QString S = ReadStr();
        // An identifier converts only through the property's FromIdent.
        if (!P.Idents || !P.Idents->FromIdent || !P.Idents->FromIdent(S, V)) PropValueError();
      } else {
        V = ReadIntValue(K);
      }
      // Only Integer is held to 32 bits; Int64, Color and Cursor take the full 64.
      if (P.Kind == TPropKind::Integer &&
          (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max()))
        PropValueError();
      P.SetOrd(Instance, V);
      break;
    }
    case TPropKind::Float:
      // Passing the property name lets a range error inside a collection item carry it.
      P.SetFloat(Instance, ReadFloatValue(K, &P.Name));
      break;
    case TPropKind::String:
      P.SetStr(Instance, ReadStringValue(K));
      break;
    case TPropKind::Class: {
      // Only collections carry a value of their own; other objects arrive as dotted names.
      auto* Coll = AsClass<TCollection>(P.GetObj(Instance));
      if (K != TValueType::vaCollection || !Coll) PropValueError();
      ReadCollectionItems(Coll);
      break;
    }
    case TPropKind::Component:
      if (K == TValueType::vaNil)
        P.SetComp(Instance, nullptr);
      else if (K == TValueType::vaIdent)
        AddFixup(Instance, Prop, ReadStr(), {});
      else
        PropValueError();
      break;
  }
}

void TReader::AddFixup(TPersistent* Instance, const TPropInfo* Prop, QString Ident,
                       std::function<void(TComponent*)> Apply) {
  const int Index = static_cast<int>(FFixups.size());
  // Each instance's fixups form a list through PrevOfInstance, so ObjectDestroyed can mark just
  // that instance's fixups dead; a null instance joins no list.
  FFixups.push_back({Instance, Prop, std::move(Ident), std::move(Apply), false, -1});
  if (Instance) {
    TTrack& T = Track(Instance);
    FFixups.back().PrevOfInstance = T.LastFixup;
    T.LastFixup = Index;
  }
}

void TReader::ObjectDestroyed(TPersistent* Instance) {
  // Every frame holding the object is marked dead, so the loops reading it stop with an error.
  for (TFrame& F : FFrames)
    if (F.Obj == Instance) F.Dead = true;
  if (Instance == FRoot) FRoot = nullptr;
  if (Instance == FLookupRoot) FLookupRoot = nullptr;
  // FOwnerLost makes later ReadComponent calls refuse to create children for a destroyed owner.
  if (Instance == FOwner) {
    FOwner = nullptr;
    FOwnerLost = true;
  }
  if (Instance == FParent) FParent = nullptr;
  if (Instance == FCurrent) FCurrent = nullptr;
  if (Instance == FDefining) FDefining = nullptr;
  const TTrack* T = FTracked.Find(Instance);
  if (!T) return;
  // Nulled slots are skipped by Loaded and by CleanupFailedRead.
  if (T->Loaded >= 0) FLoaded[static_cast<size_t>(T->Loaded)] = nullptr;
  if (T->Created >= 0) FCreated[static_cast<size_t>(T->Created)] = nullptr;
  // Fixups are cleared once applied; their indexes then point nowhere.
  for (int I = T->LastFixup; I >= 0 && static_cast<size_t>(I) < FFixups.size();
       I = FFixups[static_cast<size_t>(I)].PrevOfInstance)
    FFixups[static_cast<size_t>(I)].Dead = true;
  FTracked.Erase(Instance);
}

TComponent* TReader::ResolveReference(const QString& Ident) const {
  // Any empty segment, as in "A..B", gives null.
  if (Ident.isEmpty()) return nullptr;
  static const QString OwnerName = QStringLiteral("Owner");
  // "Owner", in any case, is the lookup root.
  if (SameText(Ident, OwnerName)) return FLookupRoot;
  QStringList Segs = Ident.split(QLatin1Char('.'));
  for (const QString& S : Segs)
    if (S.isEmpty()) return nullptr;
  auto Walk = [&Segs](TComponent* C, qsizetype From, qsizetype To) {
    for (qsizetype I = From; I < To && C; ++I) C = C->FindComponent(Segs[I]);
    return C;
  };
  // E.g. "Form2.Owner" asks the resolvers with the whole text; the result G is searched for
  // "Form2", or G itself is returned when its own name matches. Failing that, "Owner" is dropped
  // and "Form2" is looked up as usual.
  if (Segs.size() >= 2 && SameText(Segs.last(), OwnerName)) {
    // "Name.Owner": a component whose owner the global resolvers know.
    if (TComponent* G = FindGlobalComponent(Ident)) {
      if (TComponent* C = Walk(G, 0, Segs.size() - 1)) return C;
      if (Segs.size() == 2 && SameText(G->Name(), Segs[0])) return G;
    }
    Segs.removeLast();
  }
  TComponent* C = nullptr;
  // The first segment is looked up under the lookup root, then globally; the remaining segments
  // are walked with FindComponent.
  if (SameText(Segs[0], OwnerName))
    C = FLookupRoot;
  else {
    if (FLookupRoot) C = FLookupRoot->FindComponent(Segs[0]);
    if (!C) C = FindGlobalComponent(Segs[0]);
  }
  return Walk(C, 1, Segs.size());
}

void TReader::FixupReferences() {
  for (size_t I = 0; I < FFixups.size(); ++I) {
    if (FFixups[I].Dead) continue;
    // Resolving can run resolver code that destroys objects, so the fixup is fetched and Dead is
    // checked again afterwards.
    TComponent* C = ResolveReference(FFixups[I].Ident);
    TFixup& F = FFixups[I];
    // An unresolved reference leaves the property as it was.
    if (!C || F.Dead) continue;
    if (F.Prop)
      F.Prop->SetComp(F.Instance, C);
    else if (F.Apply) {
      // Apply is moved out, so it runs at most once.
      auto Apply = std::move(F.Apply);
      Apply(C);
    }
  }
}

TComponent* TReader::ReadComponent() {
  EnterNesting();
  const auto Leave = OnScopeExit([this] { LeaveNesting(); });
  uint8_t Flags;
  int ChildPos;
  ReadPrefix(Flags, ChildPos);
  const QByteArrayView ClassBytes = ReadShortBytes();
  const TClassInfo* Info = FLastClassInfo;
  // The class is looked up by name only when it differs from the last component's.
  if (!Info || ClassBytes != FLastClassName) {
    const QString ClassName = QString::fromUtf8(ClassBytes);
    Info = FindClassInfo(ClassName);
    // Classes that cannot create a component are refused just as unknown ones are.
    if (!Info || !Info->CreateComponent)
      throw EClassNotFound(QStringLiteral("Class %1 not found").arg(ClassName));
    FLastClassName = ClassBytes.toByteArray();
    FLastClassInfo = Info;
  }
  const QByteArrayView NameBytes = ReadShortBytes();
  QString Name;
  if (!NameBytes.isEmpty()) {
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Name = Decoder(NameBytes);
    // Refused here, before anything is created, with the bytes as they came.
    if (Decoder.hasError() || !IsValidIdent(Name))
      throw EReadError(
          QStringLiteral("Invalid component name %1").arg(StreamQuoteBytes(NameBytes)));
  }
  // A destroyed owner would leave the new component with a dangling owner pointer.
  if (FOwnerLost) throw EReadError(QStringLiteral("Object destroyed while being read"));
  TComponent* C = Info->CreateComponent(FOwner);
  try {
    C->SetLoadingState();
    if (!Name.isEmpty()) C->SetName(Name);
  } catch (...) {
    // The component is not yet tracked, so a failed setup deletes it here.
    delete C;
    throw;
  }
  TTrack& T = Track(C);
  // FCreated lists what a failed read deletes, and FLoaded what gets Loaded.
  T.Created = static_cast<int>(FCreated.size());
  FCreated.push_back(C);
  T.Loaded = static_cast<int>(FLoaded.size());
  FLoaded.push_back(C);
  C->ReadState(this);
  // If the component was destroyed during its own ReadState, the hook has erased its tracking and
  // null is returned.
  return FTracked.Contains(C) ? C : nullptr;
}

void TReader::ReadData(TComponent* Instance) {
  TComponent* const SavedCurrent = FCurrent;
  TComponent* const SavedParent = FParent;
  const size_t Frame = PushFrame(Instance);
  // The guard restores the previous current and parent components on every exit, or null for any
  // destroyed meanwhile.
  const auto Restore = OnScopeExit([&] {
    // What was current before may have been destroyed meanwhile.
    FCurrent = Survivor(SavedCurrent);
    FParent = Survivor(SavedParent);
    PopFrame();
  });
  FCurrent = Instance;
  // With FSkipRootProperties set, the root's properties are consumed without being applied.
  const bool Skip = FSkipRootProperties && Instance == FRoot;
  while (!EndOfList()) {
    if (Skip) {
      ReadShortBytes();
      SkipValue();
      continue;
    }
    ReadProperty(Instance);
    CheckFrame(Frame);
  }
  SkipEnd();
  // Components read in the children's list get this instance as their parent.
  FParent = Instance;
  while (!EndOfList()) {
    ReadComponent();
    CheckFrame(Frame);
  }
  SkipEnd();
}

size_t TReader::PushFrame(const TPersistent* Instance) {
  // Frames are referred to by index, because the vector may reallocate as more are pushed.
  FFrames.push_back({Instance, false});
  return FFrames.size() - 1;
}

TComponent* TReader::Survivor(TComponent* Component) const {
  // Null when any dead frame holds the component.
  for (const TFrame& F : FFrames)
    if (F.Obj == Component && F.Dead) return nullptr;
  return Component;
}

void TReader::CheckFrame(size_t Frame) const {
  if (FFrames[Frame].Dead) throw EReadError(QStringLiteral("Object destroyed while being read"));
}

void TReader::RestoreHook() {
  // Takes this reader off the chain; readers must finish in the reverse of the order they started.
  GPersistentDestroyHook = FSavedHook;
  GTopReader = FSavedTop;
}

void TReader::CleanupFailedRead() {
  // Fixups are dropped first so none refer to the components deleted below.
  FFixups.clear();
  // Newest first, so components read later, such as children, go before those read earlier.
  for (size_t I = FCreated.size(); I-- > 0;) {
    TComponent* C = FCreated[I];
    if (!C) continue;
    FCreated[I] = nullptr;
    delete C;  // the destroy hook clears its other entries
  }
  // Survivors, the root included, lose their loading and reading flags.
  for (TComponent* C : FLoaded)
    if (C) C->SetComponentStateFlag(csLoading | csReading, false);
}

void TReader::ReadRootComponent(TComponent* Root) {
  // A stream needs a component to read into.
  if (!Root) throw EReadError(QStringLiteral("No component to read into"));
  FRoot = Root;
  FLookupRoot = Root;
  // Owner and parent default to the root unless the caller set them.
  if (!FOwner) FOwner = Root;
  if (!FParent) FParent = Root;
  FLoaded.clear();
  FCreated.clear();
  FFixups.clear();
  FTracked.Clear();
  FNesting = 0;
  FPropNesting = 0;
  FLastClassInfo = nullptr;  // the registry may have changed since the last read
  FFrames.clear();
  FOwnerLost = false;

  // The hook chain lets a read nested in another read and an earlier hook both keep working.
  FSavedHook = GPersistentDestroyHook;
  FSavedTop = GTopReader;
  GTopReader = this;
  GPersistentDestroyHook = &ReaderDestroyHook;
  try {
    ReadSignature();
    uint8_t Flags;
    int ChildPos;
    ReadPrefix(Flags, ChildPos);
    // The root's class and name in the stream are read past and not applied.
    ReadShortBytes();  // class name: the stream is read into Root whatever it says
    ReadShortBytes();  // object name: the caller names the root
    Root->SetLoadingState();
    // Index 0 matches the root's slot in FLoaded, which was just cleared. The root is never in
    // FCreated, so a failed read never deletes it.
    Track(Root).Loaded = 0;
    FLoaded.push_back(Root);
    FCurrent = Root;
    Root->ReadState(this);
    // Fixups resolve only after the whole tree is read, so forward references succeed.
    FixupReferences();
    FFixups.clear();
    // Loaded runs in read order, by index; a component destroyed by an earlier Loaded is null and
    // skipped.
    for (size_t I = 0; I < FLoaded.size(); ++I)
      if (TComponent* C = FLoaded[I]) C->Loaded();
  } catch (...) {
    // Both paths restore the hook and the device position; the failure path also deletes what was
    // created and rethrows.
    CleanupFailedRead();
    FLoaded.clear();
    FCreated.clear();
    FTracked.Clear();
    FCurrent = nullptr;
    RestoreHook();
    Finish();
    throw;
  }
  FLoaded.clear();
  FCreated.clear();
  FTracked.Clear();
  FCurrent = nullptr;
  RestoreHook();
  Finish();
}

// ---------------------------------------------------------------- component hooks

void TComponent::ReadState(TReader* Reader) {
  // By default a component's state is just its properties and children.
  Reader->ReadData(this);
}

void TComponent::WriteState(TWriter* Writer) {
  Writer->WriteData(this);
}

// ---------------------------------------------------------------- helpers

void WriteComponentToStream(QIODevice& Stream, TComponent* Root) {
  // The root is written at the device's current position.
  TWriter Writer(&Stream);
  Writer.WriteRootComponent(Root);
}

void ReadComponentFromStream(QIODevice& Stream, TComponent* Root) {
  TReader Reader(&Stream);
  // Reading starts at the device's current position, and Finish leaves it just past the stream.
  Reader.ReadRootComponent(Root);
}

QByteArray ComponentToBinary(TComponent* Root) {
  QByteArray Data;
  QBuffer Buf(&Data);
  // The empty write-only buffer sits at its end, so the writer writes straight into Data.
  Buf.open(QIODevice::WriteOnly);
  WriteComponentToStream(Buf, Root);
  Buf.close();
  return Data;
}

void ComponentFromBinary(const QByteArray& Data, TComponent* Root) {
  QBuffer Buf;
  Buf.setData(Data);
  // A readable QBuffer lets the reader work on Data in place.
  Buf.open(QIODevice::ReadOnly);
  ReadComponentFromStream(Buf, Root);
}
