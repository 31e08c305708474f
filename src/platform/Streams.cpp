#include "platform/Streams.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Runs a callable when the scope ends, also when an exception passes.
template <class F>
class TFinally {
 public:
  explicit TFinally(F Fn) : FFn(std::move(Fn)) {}
  ~TFinally() { FFn(); }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  F FFn;
};

template <class T>
void AppendLE(QByteArray& Out, T Value) {
  char B[sizeof(T)];
  qToLittleEndian<T>(Value, B);
  Out.append(B, sizeof(T));
}

void AppendKind(QByteArray& Out, TValueType Kind) {
  Out.append(static_cast<char>(Kind));
}

bool IsAscii(QStringView S) {
  for (QChar C : S)
    if (C.unicode() >= 0x80) return false;
  return true;
}

// Appends the ASCII characters of S as bytes.
void AppendAscii(QByteArray& Out, QStringView S) {
  const qsizetype Pos = Out.size();
  Out.resize(Pos + S.size());
  char* D = Out.data() + Pos;
  for (qsizetype I = 0; I < S.size(); ++I) D[I] = static_cast<char>(S[I].unicode());
}

int32_t CheckedLength(qsizetype N) {
  if (N > std::numeric_limits<int32_t>::max()) throw EWriteError(QStringLiteral("Value too large"));
  return static_cast<int32_t>(N);
}

// A short string from a QString, without a detour through a QByteArray for ASCII.
void AppendShortStrOf(QByteArray& Out, const QString& S) {
  if (S.size() <= 255 && IsAscii(S)) {
    Out.append(static_cast<char>(S.size()));
    AppendAscii(Out, S);
  } else {
    StreamAppendShortStr(Out, S.toUtf8());
  }
}

bool IsIntKind(TValueType K) {
  return K == TValueType::vaInt8 || K == TValueType::vaInt16 || K == TValueType::vaInt32 ||
         K == TValueType::vaInt64;
}

}  // namespace

EStreamFormatError::EStreamFormatError() : EReadError(QStringLiteral("Invalid stream format")) {}

// ---------------------------------------------------------------- encoding

void StreamAppendInteger(QByteArray& Out, int64_t Value) {
  if (Value >= -128 && Value <= 127) {
    AppendKind(Out, TValueType::vaInt8);
    Out.append(static_cast<char>(static_cast<int8_t>(Value)));
  } else if (Value >= -32768 && Value <= 32767) {
    AppendKind(Out, TValueType::vaInt16);
    AppendLE<int16_t>(Out, static_cast<int16_t>(Value));
  } else if (Value >= std::numeric_limits<int32_t>::min() &&
             Value <= std::numeric_limits<int32_t>::max()) {
    AppendKind(Out, TValueType::vaInt32);
    AppendLE<int32_t>(Out, static_cast<int32_t>(Value));
  } else {
    AppendKind(Out, TValueType::vaInt64);
    AppendLE<int64_t>(Out, Value);
  }
}

void StreamAppendString(QByteArray& Out, QStringView Value) {
  const qsizetype N = Value.size();
  if (N > 0 && IsAscii(Value)) {
    // UTF-8 of ASCII is one byte per character: always shorter than UTF-16.
    if (N <= 255) {
      AppendKind(Out, TValueType::vaString);
      Out.append(static_cast<char>(N));
    } else {
      AppendKind(Out, TValueType::vaLString);
      AppendLE<int32_t>(Out, CheckedLength(N));
    }
    AppendAscii(Out, Value);
    return;
  }
  const QByteArray U = Value.toUtf8();
  if (U.size() < 2 * N) {
    AppendKind(Out, TValueType::vaUTF8String);
    AppendLE<int32_t>(Out, CheckedLength(U.size()));
    Out.append(U);
    return;
  }
  AppendKind(Out, TValueType::vaWString);
  AppendLE<int32_t>(Out, CheckedLength(N));
  const qsizetype Pos = Out.size();
  Out.resize(Pos + 2 * N);
  char* D = Out.data() + Pos;
  for (qsizetype I = 0; I < N; ++I) qToLittleEndian<uint16_t>(Value[I].unicode(), D + 2 * I);
}

void StreamAppendExtended(QByteArray& Out, const TExtended80& Value) {
  unsigned char B[10];
  ExtendedToBytes(Value, B);
  AppendKind(Out, TValueType::vaExtended);
  Out.append(reinterpret_cast<const char*>(B), 10);
}

void StreamAppendShortStr(QByteArray& Out, QByteArrayView Utf8) {
  if (Utf8.size() > 255)
    throw EWriteError(QStringLiteral("Name too long: %1").arg(QString::fromUtf8(Utf8.first(64))));
  Out.append(static_cast<char>(Utf8.size()));
  Out.append(Utf8.data(), Utf8.size());
}

QString StreamDecode8Bit(const char* Data, qsizetype Size) {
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

// ---------------------------------------------------------------- writer

TWriter::TWriter(QIODevice* Stream) : TFiler(Stream) {
  FBuffer.reserve(1 << 17);
}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
  }
}

void TWriter::FlushBuffer() {
  if (FBuffer.isEmpty()) return;
  const qint64 Size = FBuffer.size();
  const qint64 Written = FStream ? FStream->write(FBuffer) : -1;
  FBuffer.resize(0);
  if (Written != Size) throw EWriteError(QStringLiteral("Stream write error"));
}

const TWriter::TClassCache& TWriter::CacheOf(const TClassInfo* Info) {
  auto It = FClassCache.find(Info);
  if (It != FClassCache.end()) return It->second;
  TClassCache C;
  C.Name = Info->Name.toUtf8();
  for (const TPropInfo* P : Info->AllProps()) C.Props.push_back({P, P->Name.toUtf8()});
  return FClassCache.emplace(Info, std::move(C)).first->second;
}

void TWriter::DefineProperty(const QString& Name, std::function<void(TReader*)>,
                             std::function<void(TWriter*)> WriteData, bool HasData) {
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
  WriteData(&Buf);
  Buf.close();
  WriteBinary(Data);
}

void TWriter::WriteSignature() {
  FBuffer.append("TPF0", 4);
}

void TWriter::WriteRootComponent(TComponent* Root) {
  FRoot = Root;
  FLookupRoot = Root;
  WriteSignature();
  WriteComponent(Root);
  FlushBuffer();
}

void TWriter::WriteComponent(TComponent* Component) {
  if (!Component) return;
  if (FDepth >= MaxStreamNesting) throw EWriteError(QStringLiteral("Components nested too deeply"));
  ++FDepth;
  const bool WasWriting = Component->ComponentState() & csWriting;
  Component->SetComponentStateFlag(csWriting, true);
  TFinally Done([&] {
    --FDepth;
    if (!WasWriting) Component->SetComponentStateFlag(csWriting, false);
  });
  StreamAppendShortStr(FBuffer, CacheOf(Component->ClassInfo()).Name);
  AppendShortStrOf(FBuffer, Component->Name());
  Component->WriteState(this);
  MaybeFlush();
}

void TWriter::WriteData(TComponent* Instance) {
  WriteProperties(Instance);
  WriteListEnd();
  Instance->GetChildren([this](TComponent* Child) { WriteComponent(Child); }, FRoot);
  WriteListEnd();
}

void TWriter::WriteProperties(const TPersistent* Instance) {
  if (!Instance) return;
  for (const TWriteProp& P : CacheOf(Instance->ClassInfo()).Props) WriteProperty(Instance, P);
  const_cast<TPersistent*>(Instance)->DefineProperties(this);
}

void TWriter::WritePropName(QByteArrayView Name) {
  const qsizetype Len = FPropPath.size() + Name.size();
  if (Len > 255)
    throw EWriteError(
        QStringLiteral("Name too long: %1").arg(QString::fromUtf8(FPropPath + Name.toByteArray())));
  FBuffer.append(static_cast<char>(Len));
  FBuffer.append(FPropPath);
  FBuffer.append(Name.data(), Name.size());
}

void TWriter::WriteProperty(const TPersistent* Instance, const TWriteProp& Prop) {
  const TPropInfo& I = *Prop.Info;
  if (!I.IsWritable() || !I.IsStored(Instance)) return;
  switch (I.Kind) {
    case TPropKind::Integer:
    case TPropKind::Int64: {
      const int64_t V = I.GetOrd(Instance);
      if (I.HasDefault && V == I.Default) return;
      WritePropName(Prop.Name);
      WriteInteger(V);
      break;
    }
    case TPropKind::Char: {
      const int64_t V = I.GetOrd(Instance);
      if (I.HasDefault && V == I.Default) return;
      WritePropName(Prop.Name);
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
      if (!I.Enum) return;
      WritePropName(Prop.Name);
      WriteSet(static_cast<uint64_t>(V), *I.Enum);
      break;
    }
    case TPropKind::Color:
    case TPropKind::Cursor: {
      const int64_t V = I.GetOrd(Instance);
      if (I.HasDefault && V == I.Default) return;
      WritePropName(Prop.Name);
      QString Ident;
      if (I.Idents && I.Idents->ToIdent && I.Idents->ToIdent(V, Ident))
        WriteIdent(Ident);
      else
        WriteInteger(V);
      break;
    }
    case TPropKind::Float: {
      const double V = I.GetFloat(Instance);
      if (I.HasDefault && V == 0) return;
      WritePropName(Prop.Name);
      WriteFloat(V);
      break;
    }
    case TPropKind::String: {
      const QString V = I.GetStr(Instance);
      if (I.HasDefault && V.isEmpty()) return;
      WritePropName(Prop.Name);
      WriteString(V);
      break;
    }
    case TPropKind::Class: {
      TPersistent* Obj = I.GetObj(Instance);
      if (!Obj) return;
      if (auto* Coll = dynamic_cast<TCollection*>(Obj)) {
        WritePropName(Prop.Name);
        WriteCollection(Coll);
        break;
      }
      if (FDepth >= MaxStreamNesting)
        throw EWriteError(QStringLiteral("Properties nested too deeply"));
      ++FDepth;
      const qsizetype PathLen = FPropPath.size();
      TFinally Restore([&] {
        --FDepth;
        FPropPath.truncate(PathLen);
      });
      FPropPath.append(Prop.Name);
      FPropPath.append('.');
      WriteProperties(Obj);
      break;
    }
    case TPropKind::Component: {
      const TComponent* C = I.GetComp(Instance);
      if (!C) return;
      const QString N = ReferenceName(C);
      if (N.isEmpty()) return;
      WritePropName(Prop.Name);
      WriteIdent(N);
      break;
    }
  }
  MaybeFlush();
}

void TWriter::WriteValue(TValueType Value) {
  AppendKind(FBuffer, Value);
}

void TWriter::WriteInteger(int64_t Value) {
  StreamAppendInteger(FBuffer, Value);
}

void TWriter::WriteBoolean(bool Value) {
  WriteValue(Value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteString(const QString& Value) {
  StreamAppendString(FBuffer, Value);
}

void TWriter::WriteFloat(double Value) {
  StreamAppendExtended(FBuffer, DoubleToExtended(Value));
}

void TWriter::WriteExtended(const TExtended80& Value) {
  StreamAppendExtended(FBuffer, Value);
}

void TWriter::WriteIdent(const QString& Value) {
  WriteValue(TValueType::vaIdent);
  AppendShortStrOf(FBuffer, Value);
}

void TWriter::WriteSet(uint64_t Mask, const TEnumInfo& Info) {
  WriteValue(TValueType::vaSet);
  const int N = std::min(Info.Count(), 64);
  for (int I = 0; I < N; ++I)
    if (Mask & (uint64_t(1) << I)) AppendShortStrOf(FBuffer, Info.Names[I]);
  FBuffer.append('\0');
}

void TWriter::WriteCollection(const TCollection* Value) {
  WriteValue(TValueType::vaCollection);
  if (Value) {
    if (FDepth >= MaxStreamNesting)
      throw EWriteError(QStringLiteral("Collections nested too deeply"));
    ++FDepth;
    // Item properties are named relative to the item.
    const QByteArray SavedPath = FPropPath;
    FPropPath.clear();
    TFinally Restore([&] {
      --FDepth;
      FPropPath = SavedPath;
    });
    for (int I = 0; I < Value->Count(); ++I) {
      WriteListBegin();
      WriteProperties(Value->Items(I));
      WriteListEnd();
    }
  }
  WriteListEnd();
}

void TWriter::WriteBinary(const QByteArray& Value) {
  WriteValue(TValueType::vaBinary);
  AppendLE<int32_t>(FBuffer, CheckedLength(Value.size()));
  FBuffer.append(Value);
  MaybeFlush();
}

void TWriter::WriteComponentRef(const TComponent* Value) {
  const QString N = ReferenceName(Value);
  if (N.isEmpty())
    WriteValue(TValueType::vaNil);
  else
    WriteIdent(N);
}

void TWriter::WriteStr(const QString& Value) {
  AppendShortStrOf(FBuffer, Value);
}

QString TWriter::ReferenceName(const TComponent* Component) const {
  if (!Component) return {};
  if (Component == FLookupRoot) return QStringLiteral("Owner");
  const TComponent* O = Component->Owner();
  if (O && O == FLookupRoot) return Component->Name();
  if (Component->Name().isEmpty()) return {};
  if (O && !O->Name().isEmpty()) {
    // The owner's own path when it lies below the lookup root.
    QString Path;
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
  const int H = GNextResolverHandle++;
  GlobalResolvers().push_back({H, std::move(Resolver)});
  return H;
}

void UnregisterFindGlobalComponent(int Handle) {
  auto& L = GlobalResolvers();
  L.erase(std::remove_if(L.begin(), L.end(),
                         [Handle](const TGlobalResolver& R) { return R.Handle == Handle; }),
          L.end());
}

TComponent* FindGlobalComponent(const QString& Name) {
  if (GlobalResolvers().empty()) return nullptr;
  const std::vector<TGlobalResolver> Copy = GlobalResolvers();  // resolvers may unregister
  for (const TGlobalResolver& R : Copy)
    if (R.Fn)
      if (TComponent* C = R.Fn(Name)) return C;
  return nullptr;
}

// ---------------------------------------------------------------- reader

namespace {
TReader* GTopReader = nullptr;
}

// Drops what the running reads know about an object that is being destroyed,
// then passes the object on to the hook that was installed before them.
void ReaderDestroyHook(TPersistent* Instance) {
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
  Finish();
}

void TReader::Begin() {
  if (FStarted) return;
  FStarted = true;
  auto* Buf = qobject_cast<QBuffer*>(FStream);
  if (Buf && Buf->isReadable() && !Buf->isTextModeEnabled()) {
    FHold = Buf->buffer();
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
  if (FDirect)
    FStream->seek(FDirectBase + (FPtr - FBegin));
  else if (FStream && FPtr != FEnd && !FStream->isSequential())
    FStream->seek(FStream->pos() - (FEnd - FPtr));
  FDirect = false;
  FHold.clear();
  FBegin = FPtr = FEnd = nullptr;
}

qint64 TReader::Remaining() {
  Begin();
  qint64 R = FEnd - FPtr;
  if (!FDirect && FStream) R += std::max<qint64>(0, FStream->bytesAvailable());
  return R;
}

void TReader::Ensure(qint64 Count) {
  if (FEnd - FPtr >= Count) return;
  Begin();
  if (FEnd - FPtr >= Count) return;
  Fill(Count);
}

void TReader::Fill(qint64 Count) {
  if (Count < 0 || FDirect || !FStream) throw EStreamFormatError();
  const qint64 Have = FEnd - FPtr;
  if (Count > Have + std::max<qint64>(0, FStream->bytesAvailable())) throw EStreamFormatError();
  const qint64 Want = std::max<qint64>(Count, 65536);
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
    if (R <= 0) throw EStreamFormatError();
    FEnd += R;
  }
}

template <class T>
T TReader::ReadLE() {
  Ensure(sizeof(T));
  const T V = qFromLittleEndian<T>(FPtr);
  FPtr += sizeof(T);
  return V;
}

qsizetype TReader::ReadLength() {
  const int32_t L = ReadLE<int32_t>();
  if (L < 0 || L > Remaining()) throw EStreamFormatError();
  return L;
}

QByteArrayView TReader::ReadShortBytes() {
  const uint8_t N = ReadByte();
  Ensure(N);
  QByteArrayView V(FPtr, N);
  FPtr += N;
  return V;
}

QString TReader::ReadStr() {
  const QByteArrayView V = ReadShortBytes();
  return QString::fromUtf8(V);
}

void TReader::SkipEnd() {
  if (ReadByte() != 0) throw EStreamFormatError();
}

void TReader::Skip(qint64 Count) {
  if (Count > Remaining()) throw EStreamFormatError();
  Ensure(Count);
  FPtr += Count;
}

TValueType TReader::NextValue() {
  Ensure(1);
  return static_cast<TValueType>(static_cast<uint8_t>(*FPtr));
}

TValueType TReader::ReadValue() {
  const uint8_t B = ReadByte();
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
  if (FNesting >= MaxStreamNesting) throw EStreamFormatError();
  ++FNesting;
}

int64_t TReader::ReadIntValue(TValueType Kind) {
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

double TReader::ReadFloatValue(TValueType Kind) {
  switch (Kind) {
    case TValueType::vaExtended: {
      Ensure(10);
      const TExtended80 E = ExtendedFromBytes(reinterpret_cast<const unsigned char*>(FPtr));
      FPtr += 10;
      return ExtendedToDouble(E);
    }
    case TValueType::vaSingle: {
      const uint32_t Bits = ReadLE<uint32_t>();
      float F;
      std::memcpy(&F, &Bits, 4);
      return F;
    }
    case TValueType::vaCurrency:
      return static_cast<double>(ReadLE<int64_t>()) / 10000.0;
    case TValueType::vaDate:
    case TValueType::vaDouble: {
      const uint64_t Bits = ReadLE<uint64_t>();
      double D;
      std::memcpy(&D, &Bits, 8);
      return D;
    }
    default:
      return static_cast<double>(ReadIntValue(Kind));
  }
}

QString TReader::ReadStringValue(TValueType Kind) {
  switch (Kind) {
    case TValueType::vaString: {
      const uint8_t N = ReadByte();
      Ensure(N);
      QString S = StreamDecode8Bit(FPtr, N);
      FPtr += N;
      return S;
    }
    case TValueType::vaLString: {
      const qsizetype N = ReadLength();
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
      if (N < 0 || 2 * static_cast<qint64>(N) > Remaining()) throw EStreamFormatError();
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
  if (K == TValueType::vaExtended) {
    Ensure(10);
    const TExtended80 E = ExtendedFromBytes(reinterpret_cast<const unsigned char*>(FPtr));
    FPtr += 10;
    return E;
  }
  return DoubleToExtended(ReadFloatValue(K));
}

QString TReader::ReadIdent() {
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
    const QByteArrayView N = ReadShortBytes();
    if (N.isEmpty()) break;
    const int I = Info ? Info->ValueOf(QString::fromUtf8(N)) : -1;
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
  if (Value)
    ReadCollectionItems(Value);
  else
    SkipCollectionBody();
}

void TReader::ReadCollectionItems(TCollection* Value) {
  EnterNesting();
  TFinally Leave([this] { LeaveNesting(); });
  Value->BeginUpdate();
  try {
    // An empty collection in the stream leaves the existing items alone.
    if (!EndOfList()) Value->Clear();
    while (!EndOfList()) {
      if (IsIntKind(NextValue())) ReadInt64();  // the item's index: items come in order
      if (ReadValue() != TValueType::vaList) PropValueError();
      TCollectionItem* Item = Value->Add();
      while (!EndOfList()) ReadProperty(Item);
      SkipEnd();
    }
    SkipEnd();
  } catch (...) {
    try {
      Value->EndUpdate();
    } catch (...) {
    }
    throw;
  }
  Value->EndUpdate();
}

void TReader::SkipCollectionBody() {
  EnterNesting();
  TFinally Leave([this] { LeaveNesting(); });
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
  QByteArray Data(FPtr, N);
  FPtr += N;
  return Data;
}

void TReader::SkipValue() {
  EnterNesting();
  TFinally Leave([this] { LeaveNesting(); });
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
  if (K == TValueType::vaNil) {
    if (Apply) Apply(nullptr);
    return;
  }
  if (K != TValueType::vaIdent) PropValueError();
  AddFixup(FDefining ? FDefining : FCurrent, nullptr, ReadStr(), std::move(Apply));
}

void TReader::ReadPrefix(uint8_t& Flags, int& ChildPos) {
  Flags = 0;
  ChildPos = -1;
  Ensure(1);
  const uint8_t B = static_cast<uint8_t>(*FPtr);
  if ((B & 0xF0) != 0xF0) return;
  ++FPtr;
  Flags = B & 0x0F;
  if (Flags & ffChildPos) {
    const TValueType K = ReadValue();
    if (!IsIntKind(K)) throw EStreamFormatError();
    const int64_t P = ReadIntValue(K);
    ChildPos = P < 0 || P > std::numeric_limits<int>::max() ? -1 : static_cast<int>(P);
  }
}

void TReader::ReadSignature() {
  Ensure(4);
  if (std::memcmp(FPtr, "TPF0", 4) != 0) throw EStreamFormatError();
  FPtr += 4;
}

void TReader::DefineProperty(const QString& Name, std::function<void(TReader*)> ReadData,
                             std::function<void(TWriter*)>, bool) {
  if (!FPropPending || !ReadData || !SameText(Name, FPropName)) return;
  FPropPending = false;
  ReadData(this);
}

void TReader::DefineBinaryProperty(const QString& Name, std::function<void(QIODevice*)> ReadData,
                                   std::function<void(QIODevice*)>, bool) {
  if (!FPropPending || !ReadData || !SameText(Name, FPropName)) return;
  FPropPending = false;
  QByteArray Data = ReadBinary();
  QBuffer Buf(&Data);
  Buf.open(QIODevice::ReadOnly);
  ReadData(&Buf);
}

const TPropInfo* TReader::LookupProp(const TClassInfo* Info, QByteArrayView Name) {
  if (Info != FLastClass) {
    FLastMap = &FPropMaps[Info];
    FLastClass = Info;
  }
  const auto It = FLastMap->constFind(QByteArray::fromRawData(Name.data(), Name.size()));
  if (It != FLastMap->cend()) return It.value();
  const TPropInfo* P = Info->FindProp(QString::fromUtf8(Name));
  FLastMap->insert(Name.toByteArray(), P);
  return P;
}

void TReader::ReadProperty(TPersistent* Instance) {
  const QByteArrayView V = ReadShortBytes();
  char Buf[256];
  std::memcpy(Buf, V.data(), static_cast<size_t>(V.size()));
  const QByteArrayView Name(Buf, V.size());
  ++FPropNesting;
  TFinally Leave([this] { --FPropNesting; });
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
  } catch (const Exception& E) {
    QString Who = FCurrent ? FCurrent->Name() : QString();
    if (Who.isEmpty()) Who = FCurrent ? FCurrent->ClassName() : Instance->ClassName();
    throw EPropertyReadError(
        QStringLiteral("Error reading %1%2%3: %4")
            .arg(Who, QStringLiteral("."), QString::fromUtf8(Name), E.Message()));
  }
}

void TReader::DoReadProperty(TPersistent* Instance, QByteArrayView Name) {
  TPersistent* Obj = Instance;
  qsizetype Start = 0;
  for (;;) {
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
    if (!P->IsWritable())
      throw EReadError(QStringLiteral("Property %1 is read-only").arg(QString::fromUtf8(Last)));
    ReadPropValue(Obj, P);
    return;
  }
  // Not published: one of the object's custom properties, or unknown.
  const QString SavedName = FPropName;
  const bool SavedPending = FPropPending;
  TPersistent* const SavedDefining = FDefining;
  TFinally Restore([&] {
    FPropName = SavedName;
    FPropPending = SavedPending;
    FDefining = SavedDefining;
  });
  FPropName = QString::fromUtf8(Last);
  FPropPending = true;
  FDefining = Obj;
  Obj->DefineProperties(this);
  if (FPropPending) PropertyNotFound(Last);
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo* Prop) {
  const TPropInfo& P = *Prop;
  const TValueType K = ReadValue();
  switch (P.Kind) {
    case TPropKind::Integer: {
      const int64_t V = ReadIntValue(K);
      if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max())
        PropValueError();
      P.SetOrd(Instance, V);
      break;
    }
    case TPropKind::Int64:
      P.SetOrd(Instance, ReadIntValue(K));
      break;
    case TPropKind::Char: {
      int64_t V;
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
        V = P.Enum ? P.Enum->ValueOf(ReadStr()) : -1;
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
    case TPropKind::Color:
    case TPropKind::Cursor: {
      int64_t V = 0;
      if (K == TValueType::vaIdent) {
        const QString S = ReadStr();
        if (!P.Idents || !P.Idents->FromIdent || !P.Idents->FromIdent(S, V)) PropValueError();
      } else {
        V = ReadIntValue(K);
      }
      P.SetOrd(Instance, V);
      break;
    }
    case TPropKind::Float:
      P.SetFloat(Instance, ReadFloatValue(K));
      break;
    case TPropKind::String:
      P.SetStr(Instance, ReadStringValue(K));
      break;
    case TPropKind::Class: {
      auto* Coll = dynamic_cast<TCollection*>(P.GetObj(Instance));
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
  FFixups.push_back({Instance, Prop, std::move(Ident), std::move(Apply), false});
  if (Instance) Track(Instance).Fixups.push_back(Index);
}

void TReader::ObjectDestroyed(TPersistent* Instance) {
  const auto It = FTracked.find(Instance);
  if (It == FTracked.end()) return;
  const TTrack& T = It->second;
  if (T.Loaded >= 0) FLoaded[static_cast<size_t>(T.Loaded)] = nullptr;
  if (T.Created >= 0) FCreated[static_cast<size_t>(T.Created)] = nullptr;
  for (int I : T.Fixups) FFixups[static_cast<size_t>(I)].Dead = true;
  FTracked.erase(It);
}

TComponent* TReader::ResolveReference(const QString& Ident) const {
  if (Ident.isEmpty()) return nullptr;
  static const QString OwnerName = QStringLiteral("Owner");
  if (SameText(Ident, OwnerName)) return FLookupRoot;
  QStringList Segs = Ident.split(QLatin1Char('.'));
  for (const QString& S : Segs)
    if (S.isEmpty()) return nullptr;
  auto Walk = [&Segs](TComponent* C, qsizetype From, qsizetype To) {
    for (qsizetype I = From; I < To && C; ++I) C = C->FindComponent(Segs[I]);
    return C;
  };
  if (Segs.size() >= 2 && SameText(Segs.last(), OwnerName)) {
    // "Name.Owner": a component whose owner the global resolvers know.
    if (TComponent* G = FindGlobalComponent(Ident)) {
      if (TComponent* C = Walk(G, 0, Segs.size() - 1)) return C;
      if (Segs.size() == 2 && SameText(G->Name(), Segs[0])) return G;
    }
    Segs.removeLast();
  }
  TComponent* C = nullptr;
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
    TComponent* C = ResolveReference(FFixups[I].Ident);
    TFixup& F = FFixups[I];
    if (!C || F.Dead) continue;
    if (F.Prop)
      F.Prop->SetComp(F.Instance, C);
    else if (F.Apply) {
      auto Apply = std::move(F.Apply);
      Apply(C);
    }
  }
}

TComponent* TReader::ReadComponent() {
  EnterNesting();
  TFinally Leave([this] { LeaveNesting(); });
  uint8_t Flags;
  int ChildPos;
  ReadPrefix(Flags, ChildPos);
  const QString ClassName = ReadStr();
  const QString Name = ReadStr();
  const TClassInfo* Info = FindClassInfo(ClassName);
  if (!Info || !Info->CreateComponent)
    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(ClassName));
  TComponent* C = Info->CreateComponent(FOwner);
  {
    TTrack& T = Track(C);
    T.Created = static_cast<int>(FCreated.size());
    FCreated.push_back(C);
  }
  C->SetLoadingState();
  if (!Name.isEmpty()) C->SetName(Name);
  {
    const auto It = FTracked.find(C);
    if (It == FTracked.end()) return nullptr;  // destroyed by SetName's side effects
    It->second.Loaded = static_cast<int>(FLoaded.size());
    FLoaded.push_back(C);
  }
  C->ReadState(this);
  return C;
}

void TReader::ReadData(TComponent* Instance) {
  TComponent* const SavedCurrent = FCurrent;
  TComponent* const SavedParent = FParent;
  TFinally Restore([&] {
    FCurrent = SavedCurrent;
    FParent = SavedParent;
  });
  FCurrent = Instance;
  while (!EndOfList()) ReadProperty(Instance);
  SkipEnd();
  FParent = Instance;
  while (!EndOfList()) ReadComponent();
  SkipEnd();
}

void TReader::RestoreHook() {
  GPersistentDestroyHook = FSavedHook;
  GTopReader = FSavedTop;
}

void TReader::CleanupFailedRead() {
  FFixups.clear();
  for (size_t I = FCreated.size(); I-- > 0;) {
    TComponent* C = FCreated[I];
    if (!C) continue;
    FCreated[I] = nullptr;
    delete C;  // the destroy hook clears its other entries
  }
  for (TComponent* C : FLoaded)
    if (C) C->SetComponentStateFlag(csLoading | csReading, false);
}

void TReader::ReadRootComponent(TComponent* Root) {
  if (!Root) throw EReadError(QStringLiteral("No component to read into"));
  FRoot = Root;
  FLookupRoot = Root;
  if (!FOwner) FOwner = Root;
  if (!FParent) FParent = Root;
  FLoaded.clear();
  FCreated.clear();
  FFixups.clear();
  FTracked.clear();
  FNesting = 0;
  FPropNesting = 0;

  FSavedHook = GPersistentDestroyHook;
  FSavedTop = GTopReader;
  GTopReader = this;
  GPersistentDestroyHook = &ReaderDestroyHook;
  try {
    ReadSignature();
    uint8_t Flags;
    int ChildPos;
    ReadPrefix(Flags, ChildPos);
    ReadShortBytes();  // class name: the stream is read into Root whatever it says
    ReadShortBytes();  // object name: the caller names the root
    Root->SetLoadingState();
    Track(Root).Loaded = 0;
    FLoaded.push_back(Root);
    FCurrent = Root;
    Root->ReadState(this);
    FixupReferences();
    FFixups.clear();
    for (size_t I = 0; I < FLoaded.size(); ++I)
      if (TComponent* C = FLoaded[I]) C->Loaded();
  } catch (...) {
    CleanupFailedRead();
    FLoaded.clear();
    FCreated.clear();
    FTracked.clear();
    FCurrent = nullptr;
    RestoreHook();
    Finish();
    throw;
  }
  FLoaded.clear();
  FCreated.clear();
  FTracked.clear();
  FCurrent = nullptr;
  RestoreHook();
  Finish();
}

// ---------------------------------------------------------------- component hooks

void TComponent::ReadState(TReader* Reader) {
  Reader->ReadData(this);
}

void TComponent::WriteState(TWriter* Writer) {
  Writer->WriteData(this);
}

// ---------------------------------------------------------------- helpers

void WriteComponentToStream(QIODevice& Stream, TComponent* Root) {
  TWriter Writer(&Stream);
  Writer.WriteRootComponent(Root);
}

void ReadComponentFromStream(QIODevice& Stream, TComponent* Root) {
  TReader Reader(&Stream);
  Reader.ReadRootComponent(Root);
}

QByteArray ComponentToBinary(TComponent* Root) {
  QByteArray Data;
  QBuffer Buf(&Data);
  Buf.open(QIODevice::WriteOnly);
  WriteComponentToStream(Buf, Root);
  Buf.close();
  return Data;
}

void ComponentFromBinary(const QByteArray& Data, TComponent* Root) {
  QBuffer Buf;
  Buf.setData(Data);
  Buf.open(QIODevice::ReadOnly);
  ReadComponentFromStream(Buf, Root);
}
