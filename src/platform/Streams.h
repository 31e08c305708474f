// The binary object stream ("TPF0"): the writer that turns a component tree
// into records of named, typed property values, and the reader that rebuilds
// it, with deferred resolution of references between components.
//
// A stream is "TPF0" followed by one object record (the root):
//   [prefix] class-name object-name { prop-name value } 0 { child-record } 0
// Names are short strings (one length byte, then UTF-8). A value is a kind
// byte (TValueType) and its payload; numbers are little-endian.
#pragma once

#include "platform/Classes.h"
#include "platform/Extended.h"
#include "platform/PointerMap.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

enum class TValueType : uint8_t {
  vaNull = 0,  // end of a list of properties, items, values or children
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,  // 1-byte length
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,  // 4-byte length
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,  // int64 scaled by 10000
  vaDate = 17,      // double
  vaWString = 18,   // 4-byte count of UTF-16 units
  vaInt64 = 19,
  vaUTF8String = 20,  // 4-byte byte count
  vaDouble = 21,
};
constexpr int ValueTypeCount = 22;

// Flags of the optional record prefix byte (high four bits set).
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// Nesting bound for records, collections and nested values.
constexpr int MaxStreamNesting = 64;

// The stream is malformed: "Invalid stream format", or "Invalid stream
// format: <Detail>" when there is more to say.
class EStreamFormatError : public EReadError {
 public:
  EStreamFormatError();
  explicit EStreamFormatError(const QString& Detail);
};
// A property could not be read: "Error reading <component>.<property>: <reason>".
class EPropertyReadError : public EReadError {
 public:
  using EReadError::EReadError;
};

// ---------------------------------------------------------------- encoding

// Value encoders shared by the writer and the text converter. Each appends
// one complete value (kind byte and payload) to Out.
void StreamAppendInteger(QByteArray& Out, int64_t Value);  // smallest int kind
// Strings: UTF-8 string when that is shorter than UTF-16 and not ASCII, else
// string (<= 255 bytes) or long string when ASCII, otherwise wide string.
void StreamAppendString(QByteArray& Out, QStringView Value);
void StreamAppendExtended(QByteArray& Out, const TExtended80& Value);
// A short string without kind byte; raises EWriteError beyond 255 bytes.
void StreamAppendShortStr(QByteArray& Out, QByteArrayView Utf8);
// Interprets the bytes of an 8-bit string value: UTF-8 when valid, else Latin-1.
QString StreamDecode8Bit(const char* Data, qsizetype Size);
// Bytes read from a stream, for a message: in quotes, with "#n" for every byte
// that is not printable ASCII, as the text form writes strings ('B'#195'(').
QString StreamQuoteBytes(QByteArrayView Bytes);
// A stream carries finite doubles only: infinities, NaNs and extended values
// beyond the range of a double are refused by the writer and the reader.
bool StreamFloatInRange(const TExtended80& Value);

// ---------------------------------------------------------------- filer

class TFiler {
 public:
  explicit TFiler(QIODevice* Stream) : FStream(Stream) {}
  virtual ~TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;

  // Declares a custom property from TPersistent::DefineProperties. The writer
  // calls WriteData when HasData; the reader calls ReadData when the property
  // being read has this name. Each callback reads or writes exactly one value.
  virtual void DefineProperty(const QString& Name, std::function<void(TReader*)> ReadData,
                              std::function<void(TWriter*)> WriteData, bool HasData) = 0;
  // Same for raw bytes, streamed as a binary value.
  virtual void DefineBinaryProperty(const QString& Name, std::function<void(QIODevice*)> ReadData,
                                    std::function<void(QIODevice*)> WriteData, bool HasData) = 0;

  QIODevice* Stream() const { return FStream; }
  // The root of the stream being read or written.
  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* Value) { FRoot = Value; }
  // The component relative to which references are named.
  TComponent* LookupRoot() const { return FLookupRoot; }

 protected:
  QIODevice* FStream;
  TComponent* FRoot = nullptr;
  TComponent* FLookupRoot = nullptr;
};

// ---------------------------------------------------------------- writer

// Writes into a QBuffer that stands at its end in place; other devices get
// the bytes in chunks of 64 KB and at the end of WriteRootComponent.
// Records of a root's children written before, for a writer that writes
// mostly the same children again (the undo stack). A writer consults it only
// when it writes straight into a QBuffer, and only for the root's direct
// children; offsets count in that buffer's bytes.
class TStreamRecordCache {
 public:
  virtual ~TStreamRecordCache() = default;
  // The root's properties and their end marker, which end at ChildrenAt of
  // the output; everything remembered is void when they differ from the last
  // write's.
  virtual void BeginChildren(QByteArrayView RootProperties, qsizetype ChildrenAt) = 0;
  // True: the root's record ends without its children (a look at the root's
  // properties only).
  virtual bool SkipChildren() const { return false; }
  // Child's record from before when it still holds, else a null view.
  virtual QByteArrayView Find(const TComponent* Child) = 0;
  // Child's record now lies at [Offset, Offset + Length) of the output.
  virtual void Written(const TComponent* Child, qsizetype Offset, qsizetype Length) = 0;
};

class TWriter : public TFiler {
 public:
  explicit TWriter(QIODevice* Stream);
  ~TWriter() override;  // flushes what is still buffered

  void DefineProperty(const QString& Name, std::function<void(TReader*)> ReadData,
                      std::function<void(TWriter*)> WriteData, bool HasData) override;
  void DefineBinaryProperty(const QString& Name, std::function<void(QIODevice*)> ReadData,
                            std::function<void(QIODevice*)> WriteData, bool HasData) override;

  // Writes "TPF0" and the record of Root with its children.
  void WriteRootComponent(TComponent* Root);
  void WriteSignature();
  // Writes one record; Component->WriteState supplies its contents.
  void WriteComponent(TComponent* Component);
  // Properties, end, children (Instance->GetChildren), end.
  void WriteData(TComponent* Instance);
  // Published properties by the default/stored rules, then custom properties.
  void WriteProperties(const TPersistent* Instance);

  // Values, for custom property writers.
  void WriteValue(TValueType Value);
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  void WriteInteger(int64_t Value);
  void WriteBoolean(bool Value);
  void WriteString(const QString& Value);
  void WriteFloat(double Value);
  void WriteExtended(const TExtended80& Value);
  void WriteIdent(const QString& Value);
  // A set value holding the names of the bits of Mask that Info names.
  void WriteSet(uint64_t Mask, const TEnumInfo& Info);
  void WriteCollection(const TCollection* Value);
  void WriteBinary(const QByteArray& Value);
  // The reference identifier of Value, or nil when it has none.
  void WriteComponentRef(const TComponent* Value);
  // A short string without kind byte.
  void WriteStr(const QString& Value);

  // The identifier that names Component relative to the lookup root (empty when
  // the component cannot be named).
  QString ReferenceName(const TComponent* Component) const;

  // Null: every record is written afresh.
  void SetRecordCache(TStreamRecordCache* Cache) { FRecordCache = Cache; }

  // Hands buffered bytes to the device; raises EWriteError when it refuses them.
  void FlushBuffer();

  // Raw output: room for Count bytes at the end of the buffer, of which
  // Commit keeps the first Used.
  char* Room(qsizetype Count) {
    if (FCap - FLen < Count) Grow(Count);
    return FBase + FLen;
  }
  void Commit(qsizetype Used) { FLen += Used; }

 private:
  struct TWriteProp {
    const TPropInfo* Info;
    QByteArray Name;  // UTF-8
  };
  struct TClassCache {
    QByteArray Name;  // UTF-8 class name
    std::vector<TWriteProp> Props;
  };
  const TClassCache& CacheOf(const TClassInfo* Info);
  void WritePropName(QByteArrayView Name);
  void WriteProperty(const TPersistent* Instance, const TWriteProp& Prop);
  [[noreturn]] void FloatRangeError(const TExtended80& Value, QByteArrayView PropName) const;
  void MaybeFlush() {
    if (!FDirect && FLen >= 65536) FlushBuffer();
  }
  void Grow(qsizetype Count);

  QByteArray FBuffer;  // storage: FLen bytes written of FCap
  char* FBase = nullptr;
  qsizetype FLen = 0;
  qsizetype FCap = 0;
  QBuffer* FDirect = nullptr;            // a QBuffer whose bytes FBuffer holds while writing
  TStreamRecordCache* FRecordCache = nullptr;
  QByteArray FPropPath;                  // "Font." while writing a sub-object's properties
  const TComponent* FWriting = nullptr;  // the component whose record is being written
  QByteArray FItemPath;                  // "Items." while writing a collection's items
  qsizetype FLastNameAt = -1;            // the property name written last, in the buffer
  qsizetype FLastNameLen = 0;
  int FDepth = 0;
  std::unordered_map<const TClassInfo*, TClassCache> FClassCache;
  const TClassInfo* FLastClass = nullptr;
  const TClassCache* FLastCache = nullptr;
};

// ---------------------------------------------------------------- reader

// Reads a QBuffer in place and other devices in chunks; a seekable device is
// left right after the stream, a sequential one may have lost bytes beyond it.
class TReader : public TFiler {
 public:
  explicit TReader(QIODevice* Stream);
  ~TReader() override;  // gives unread buffered bytes back to a seekable device

  void DefineProperty(const QString& Name, std::function<void(TReader*)> ReadData,
                      std::function<void(TWriter*)> WriteData, bool HasData) override;
  void DefineBinaryProperty(const QString& Name, std::function<void(QIODevice*)> ReadData,
                            std::function<void(QIODevice*)> WriteData, bool HasData) override;

  // Reads the stream into the existing Root: its properties and its children.
  // References are resolved after the whole stream, then every component read
  // gets Loaded(), in read order. On failure every component created by this
  // read is destroyed and the exception propagates.
  void ReadRootComponent(TComponent* Root);
  void ReadSignature();
  // Reads one child record: creates the component with Owner() and lets it
  // read its state. Returns it, or null when it did not survive its reading.
  TComponent* ReadComponent();
  // Properties, then the children with Instance as parent.
  void ReadData(TComponent* Instance);
  // Reads one property entry (name and value) into Instance.
  void ReadProperty(TPersistent* Instance);

  // Owner of the components created (default: the root).
  TComponent* Owner() const { return FOwner; }
  void SetOwner(TComponent* Value) { FOwner = Value; }
  // The component whose children are being read (default: the root).
  TComponent* Parent() const { return FParent; }
  void SetParent(TComponent* Value) { FParent = Value; }
  // When set, the root record's properties are passed over (checked for
  // form, not applied): only the children are read into the root.
  bool SkipRootProperties() const { return FSkipRootProperties; }
  void SetSkipRootProperties(bool Value) { FSkipRootProperties = Value; }

  // Values, for custom property readers. A value of another kind than asked
  // raises "Invalid property value".
  TValueType NextValue();  // peeks at the next kind
  TValueType ReadValue();
  bool EndOfList() { return NextValue() == TValueType::vaNull; }
  void CheckValue(TValueType Value);
  void ReadListBegin() { CheckValue(TValueType::vaList); }
  void ReadListEnd() { CheckValue(TValueType::vaNull); }
  int32_t ReadInteger();
  int64_t ReadInt64();
  bool ReadBoolean();
  QString ReadString();
  double ReadFloat();  // every float kind and the integer kinds
  TExtended80 ReadExtended();
  QString ReadIdent();  // identifiers; False, True and nil as names
  uint64_t ReadSet(const TEnumInfo& Info);
  // Reads a collection value into Value (see ReadCollectionItems).
  void ReadCollection(TCollection* Value);
  QByteArray ReadBinary();
  void SkipValue();
  // Reads a reference (identifier or nil). nil applies null at once; an
  // identifier is resolved after the whole stream and applied when it names a
  // component.
  void ReadComponentRef(std::function<void(TComponent*)> Apply);
  QString ReadStr();  // a short string without kind byte
  // Reads the optional record prefix.
  void ReadPrefix(uint8_t& Flags, int& ChildPos);

  // Resolves a reference identifier relative to the root (see the writer's
  // ReferenceName); null when nothing answers it.
  TComponent* ResolveReference(const QString& Ident) const;

 private:
  struct TFixup {
    TPersistent* Instance;  // the object that holds the reference
    const TPropInfo* Prop;  // published reference, or null
    QString Ident;
    std::function<void(TComponent*)> Apply;  // custom reference
    bool Dead = false;                       // the instance was destroyed
    int PrevOfInstance = -1;                 // the instance's fixup added before
  };
  // Where an object of the read is listed; looked up on every destruction.
  struct TTrack {
    int Loaded = -1;
    int Created = -1;
    int LastFixup = -1;
  };
  // Property lookup of one class: names in declaration order, where the next
  // name of a stream usually is, and a map for the rest.
  struct TReadClass {
    std::vector<std::pair<QByteArray, const TPropInfo*>> Ordered;
    QHash<QByteArray, std::pair<const TPropInfo*, int>> Map;  // name -> prop, index or -1
    size_t Next = 0;
  };

  friend void ReaderDestroyHook(TPersistent* Instance);
  void ObjectDestroyed(TPersistent* Instance);
  TTrack& Track(TPersistent* Instance) { return FTracked[Instance]; }
  void AddFixup(TPersistent* Instance, const TPropInfo* Prop, QString Ident,
                std::function<void(TComponent*)> Apply);
  void FixupReferences();
  void CleanupFailedRead();
  void RestoreHook();

  const TPropInfo* LookupProp(const TClassInfo* Info, QByteArrayView Name);
  TReadClass& ReadClassOf(const TClassInfo* Info);
  void DoReadProperty(TPersistent* Instance, QByteArrayView Name);
  void ReadPropValue(TPersistent* Instance, const TPropInfo* Prop);
  void ReadCollectionItems(TCollection* Value);
  void SkipCollectionBody();
  uint64_t ReadSetBody(const TEnumInfo* Info);
  void SkipEnd();  // consumes the end byte of a list
  void Skip(qint64 Count);
  [[noreturn]] void PropValueError();
  [[noreturn]] void PropertyNotFound(QByteArrayView Name);
  // Objects the running read steps work on; one destroyed under them (by a
  // setter or a custom reader) ends the read.
  struct TFrame {
    const TPersistent* Obj;
    bool Dead;
  };
  size_t PushFrame(const TPersistent* Instance);
  void PopFrame() { FFrames.pop_back(); }
  void CheckFrame(size_t Frame) const;
  // Component, or null when it is the object of a frame and was destroyed.
  TComponent* Survivor(TComponent* Component) const;
  void EnterNesting();
  void LeaveNesting() { --FNesting; }

  // Buffered input.
  void Begin();
  void Finish();
  // Whether Count more bytes can be read; a sequential device that still
  // produces (a pipe) is waited for until it has them or ends.
  bool HasAtLeast(qint64 Count);
  void Ensure(qint64 Count);  // Count bytes contiguous at FPtr, or "Invalid stream format"
  void Fill(qint64 Count);
  uint8_t ReadByte() {
    Ensure(1);
    return static_cast<uint8_t>(*FPtr++);
  }
  template <class T>
  T ReadLE();
  qsizetype ReadLength();           // a 4-byte length, checked against the remaining bytes
  QByteArrayView ReadShortBytes();  // valid until the next read
  int64_t ReadIntValue(TValueType Kind);
  // Raises when the value is not a finite double; PropName, when given, is
  // named in the message of a property inside a collection item.
  double ReadFloatValue(TValueType Kind, const QString* PropName = nullptr);
  [[noreturn]] void FloatRangeError(const TExtended80& Value, const QString* PropName) const;
  QString ReadStringValue(TValueType Kind);

  bool FStarted = false;
  bool FDirect = false;  // reading straight from a QBuffer's bytes
  QByteArray FHold;      // keeps the bytes alive
  const char* FBegin = nullptr;
  const char* FPtr = nullptr;
  const char* FEnd = nullptr;
  qint64 FDirectBase = 0;

  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  TComponent* FCurrent = nullptr;    // component whose record is being read
  TPersistent* FDefining = nullptr;  // object whose DefineProperties runs
  QString FPropName;                 // custom property looked for
  bool FPropPending = false;
  int FPropNesting = 0;
  bool FOwnerLost = false;  // the owner was destroyed during the read
  bool FSkipRootProperties = false;
  int FNesting = 0;

  std::vector<TFrame> FFrames;
  std::vector<TComponent*> FLoaded;
  std::vector<TComponent*> FCreated;
  std::vector<TFixup> FFixups;
  TPointerMap<TTrack> FTracked;
  std::unordered_map<const TClassInfo*, TReadClass> FReadClasses;
  const TClassInfo* FLastClass = nullptr;  // the two classes looked up last
  TReadClass* FLastRead = nullptr;
  const TClassInfo* FPrevClass = nullptr;
  TReadClass* FPrevRead = nullptr;
  QByteArray FLastClassName;  // class name of the record read last, and its class
  const TClassInfo* FLastClassInfo = nullptr;

  // Destroy-hook chain of nested reads.
  void (*FSavedHook)(TPersistent*) = nullptr;
  TReader* FSavedTop = nullptr;
};

// Resolvers asked for the first name of a reference that the root does not
// own, and for whole names ending in ".Owner". The first non-null answer wins.
int RegisterFindGlobalComponent(std::function<TComponent*(const QString& Name)> Resolver);
void UnregisterFindGlobalComponent(int Handle);
TComponent* FindGlobalComponent(const QString& Name);

// Whole-component helpers over the binary form.
void WriteComponentToStream(QIODevice& Stream, TComponent* Root);
void ReadComponentFromStream(QIODevice& Stream, TComponent* Root);
QByteArray ComponentToBinary(TComponent* Root);
void ComponentFromBinary(const QByteArray& Data, TComponent* Root);
