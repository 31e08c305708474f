// The text form of object streams and the converters both ways.
#include "StreamFixture.h"
#include "platform/ObjectText.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <limits>

namespace {

// A stream whose root record holds one property "P" with the given value.
QByteArray OneValue(const QByteArray& Value) {
  // Begin writes the class name and an empty object name. The first End closes the property list
  // and the second closes the list of children.
  TStreamBuilder S;
  S.Begin("TTestComp").Prop("P").Raw(Value).End().End();
  return S.Data;
}

QByteArray Kind(TValueType K) {
  return QByteArray(1, static_cast<char>(K));
}

template <class T>
QByteArray LE(T V) {
  // The buffer is left uninitialized because qToLittleEndian overwrites all sizeof(T) bytes.
  QByteArray B(sizeof(T), Qt::Uninitialized);
  qToLittleEndian<T>(V, B.data());
  return B;
}

QByteArray Str(const QString& S) {
  QByteArray B;
  StreamAppendString(B, S);
  return B;
}
QByteArray Short(const QByteArray& N) {
  QByteArray B;
  StreamAppendShortStr(B, N);
  return B;
}
QByteArray Int(int64_t V) {
  QByteArray B;
  StreamAppendInteger(B, V);
  return B;
}
QByteArray Ext(double V) {
  QByteArray B;
  StreamAppendExtended(B, DoubleToExtended(V));
  return B;
}
// Builds an extended value from its raw mantissa and sign/exponent word, for values that
// DoubleToExtended cannot produce, such as a mantissa with all 64 bits set.
QByteArray ExtBits(uint64_t Mantissa, uint16_t SignExp) {
  QByteArray B;
  StreamAppendExtended(B, TExtended80{Mantissa, SignExp});
  return B;
}
// The kind byte is followed by the eight raw bytes of the double, little-endian, so the value is
// written bit for bit.
QByteArray Dbl(TValueType K, double V) {
  uint64_t Bits;
  std::memcpy(&Bits, &V, 8);
  return Kind(K) + LE(Bits);
}
QByteArray Single(float V) {
  uint32_t Bits;
  std::memcpy(&Bits, &V, 4);
  return Kind(TValueType::vaSingle) + LE(Bits);
}
// The length is an int32 followed by N bytes of I * 37 cut to a char. For N = 3 that gives 00, 25
// and 4A, the row "short binary" expects.
QByteArray Binary(int N) {
  QByteArray D;
  for (int I = 0; I < N; ++I) D.append(static_cast<char>(I * 37));
  return Kind(TValueType::vaBinary) + LE<int32_t>(N) + D;
}
// A zero byte, which ends lists, sets, collections, property lists and child lists.
const QByteArray End(1, '\0');

QByteArray Text(const char* Lines) {
  // The text form uses CR LF line ends, so the expected texts are written with LF and converted
  // here.
  return QByteArray(Lines).replace("\n", "\r\n");
}

// Returns an empty string when the text converts. Only EParserError is caught, so any other
// exception fails the test.
QString ParseError(const QByteArray& Text) {
  try {
    ObjectTextToBinary(Text);
  } catch (const EParserError& E) {
    return E.Message();
  }
  return {};
}

}  // namespace

// FRegistration lives as long as the test object, so TTestComp stays registered for every slot
// that turns text or binary back into components.
class TestObjectText : public QObject {
  Q_OBJECT
  TTestClassesRegistration FRegistration;

 private slots:
  void goldenText() {
    TTestComp Root;
    Root.SetCount(3);
    Root.SetAngle(100);
    Root.SetCaption("It's");
    // 70 characters are more than 64, so the golden Hint is split into a 64-character piece and a
    // 6-character piece joined by +.
    Root.SetHint(QString("0123456789").repeated(7));
    auto* I = static_cast<TTestItem*>(Root.Items()->Add());
    I->SetX(1.5);
    I->SetCaption("a");
    // The second item keeps every default, so it is written as an empty item ... end.
    Root.Items()->Add();
    Root.Lines()->SetText("one\ntwo\n");
    // 40 bytes give one hex line of 32 bytes (64 digits) and a second line with the remaining 8.
    for (int B = 0; B < 40; ++B) Root.Blob.append(static_cast<char>(B));
    auto* K1 = new TTestComp(&Root);
    K1->SetName("K1");
    Root.AddKid(K1);
    // 1 << toItalic is 2, written as [toItalic]. K1 otherwise keeps its defaults, which shows
    // exactly which properties are written even when unchanged.
    K1->SetOptions(1 << toItalic);

    const QByteArray Expected = Text(
        "object TTestComp\n"
        "  Count = 3\n"
        "  Big = 0\n"
        "  Angle = 100.000000000000000000\n"
        "  Ratio = 0.000000000000000000\n"
        "  Caption = 'It'#39's'\n"
        "  Hint = \n"
        "    '0123456789012345678901234567890123456789012345678901234567890123' +\n"
        "    '456789'\n"
        "  Items = <\n"
        "    item\n"
        "      X = 1.500000000000000000\n"
        "      Caption = 'a'\n"
        "    end\n"
        "    item\n"
        "    end>\n"
        "  Lines.Strings = (\n"
        "    'one'\n"
        "    'two')\n"
        "  Blob = {\n"
        "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
        "    2021222324252627}\n"
        "  object K1: TTestComp\n"
        "    Big = 0\n"
        "    Options = [toItalic]\n"
        "    Ratio = 0.000000000000000000\n"
        "    Hint = ''\n"
        "    Items = <>\n"
        "  end\n"
        "end\n");
    // The text writer must match byte for byte, including indentation, CR LF line ends and 18
    // fraction digits for floats.
    const QByteArray Actual = ComponentToText(&Root);
    QCOMPARE(Actual, Expected);
    // Parsing the expected text must give the same bytes as streaming the component directly.
    QCOMPARE(ObjectTextToBinary(Expected), ComponentToBinary(&Root));
  }

  void valueText_data() {
    QTest::addColumn<QByteArray>("Value");
    // Each Value is raw binary for property P, built by the helpers above, including its kind
    // byte.
    QTest::addColumn<QByteArray>("Expected");  // the line after "P = "
    QTest::newRow("negative integer") << Int(-40000) << QByteArray("-40000");
    QTest::newRow("int64") << Int(std::numeric_limits<int64_t>::min())
                           << QByteArray("-9223372036854775808");
    QTest::newRow("control characters") << Str("a\r\nb") << QByteArray("'a'#13#10'b'");
    // A quote at either end comes out as #39 outside the quoted run instead of as a doubled quote.
    QTest::newRow("quote at both ends") << Str("'x'") << QByteArray("#39'x'#39");
    // A character outside the printable ASCII run leaves the quotes and is written as #code, here
    // #233.
    QTest::newRow("UTF-8 string") << Str(QString::fromUtf8("caf\xC3\xA9"))
                                  << QByteArray("'caf'#233");
    QTest::newRow("wide string") << Str(QString::fromUtf8("\xE6\x97\xA5")) << QByteArray("#26085");
    // 64 characters fit on the property line. At 65 the value starts on a new line indented four
    // spaces, with 64-character pieces joined by +.
    QTest::newRow("64 characters stay on the line")
        << Str(QString(64, 'x')) << "'" + QByteArray(64, 'x') + "'";
    QTest::newRow("65 characters start a new line")
        << Str(QString(65, 'x')) << "\r\n    '" + QByteArray(64, 'x') + "' +\r\n    'x'";
    // 0x263A is 9786. Each character is written as a code of five bytes, but the 64-character
    // limit counts characters, so the first piece holds 64 codes.
    QTest::newRow("a code counts as one character")
        << Str(QString(65, QChar(0x263A)))
        << "\r\n    " + QByteArray("#9786").repeated(64) + " +\r\n    #9786";
    QTest::newRow("set") << Kind(TValueType::vaSet) + Short("a") + Short("b") + End
                         << QByteArray("[a, b]");
    QTest::newRow("empty set") << Kind(TValueType::vaSet) + End << QByteArray("[]");
    QTest::newRow("short binary") << Binary(3) << QByteArray("{00254A}");
    QTest::newRow("empty binary") << Binary(0) << QByteArray("{}");
    QTest::newRow("single") << Single(0.5f) << QByteArray("0.500000000000000000s");
    // Currency is an int64 scaled by 10000, so -5 prints as -0.0005 with the c suffix.
    QTest::newRow("currency") << Kind(TValueType::vaCurrency) + LE<int64_t>(-5)
                              << QByteArray("-0.0005c");
    // The suffixes d and f tell date and double apart from the unsuffixed extended form.
    QTest::newRow("date") << Dbl(TValueType::vaDate, 2.5) << QByteArray("2.500000000000000000d");
    QTest::newRow("double") << Dbl(TValueType::vaDouble, 2.5)
                            << QByteArray("2.500000000000000000f");
    QTest::newRow("false") << Kind(TValueType::vaFalse) << QByteArray("False");
    QTest::newRow("nil") << Kind(TValueType::vaNil) << QByteArray("nil");
    QTest::newRow("reference") << Kind(TValueType::vaIdent) + Short("__QZOwner___.Block1")
                               << QByteArray("__QZOwner___.Block1");
    QTest::newRow("empty list") << Kind(TValueType::vaList) + End << QByteArray("()");
  }
  // The whole text is compared, so any change to the header, the indentation or the line ends
  // fails every row.
  void valueText() {
    QFETCH(QByteArray, Value);
    QFETCH(QByteArray, Expected);
    const QByteArray T = ObjectBinaryToText(OneValue(Value));
    QCOMPARE(T, "object TTestComp\r\n  P = " + Expected + "\r\nend\r\n");
  }

  // Binary -> text -> binary gives back the same bytes for every kind.
  void binaryTextBinaryIsIdentical_data() {
    QTest::addColumn<QByteArray>("Data");
    auto Row = [](const char* Name, const QByteArray& Value) {
      QTest::newRow(Name) << OneValue(Value);
    };
    // Values on either side of the 8-, 16- and 32-bit limits plus both int64 extremes, so each
    // integer width is written and parsed back to the same kind.
    for (int64_t V : {int64_t(0), int64_t(-128), int64_t(127), int64_t(128), int64_t(-32769),
                      int64_t(2147483648LL), std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max()})
      QTest::newRow(qPrintable(QString("int %1").arg(V))) << OneValue(Int(V));
    Row("extended 0.1", Ext(0.1));
    Row("extended -1e300", Ext(-1e300));
    Row("extended denormal double", Ext(std::numeric_limits<double>::denorm_min()));
    Row("extended 1e18", Ext(1e18));
    Row("extended 123456789.125", Ext(123456789.125));
    Row("extended infinity", Ext(std::numeric_limits<double>::infinity()));
    Row("extended -infinity", Ext(-std::numeric_limits<double>::infinity()));
    Row("extended -0", Ext(-0.0));
    // An exponent of 0x7FFE with all mantissa bits set is the largest finite extended value,
    // beyond double range.
    Row("extended largest", ExtBits(0xFFFFFFFFFFFFFFFFull, 0x7FFE));
    // Exponent 0 with mantissa 1 is the smallest extended denormal, far below anything a double
    // can hold.
    Row("extended smallest denormal", ExtBits(1, 0));
    // The mantissa uses all 64 bits, more than a double keeps, so the text must carry enough
    // digits to rebuild every bit.
    Row("extended 64-bit mantissa", ExtBits(0xFFFFFFFFFFFFFFFFull, 0x3FFF));
    Row("single", Single(0.1f));
    Row("single -infinity", Single(-std::numeric_limits<float>::infinity()));
    Row("currency", Kind(TValueType::vaCurrency) + LE<int64_t>(-1234567));
    Row("currency min", Kind(TValueType::vaCurrency) + LE(std::numeric_limits<int64_t>::min()));
    Row("date", Dbl(TValueType::vaDate, 45000.123));
    Row("double", Dbl(TValueType::vaDouble, 0.1));
    Row("double -0", Dbl(TValueType::vaDouble, -0.0));
    Row("empty string", Str(""));
    Row("string", Str("abc"));
    Row("string with quotes", Str("It's 'quoted''"));
    Row("control characters", Str(QString("\t\r\n") + QChar(0) + QChar(31)));
    Row("64 characters", Str(QString(64, 'x')));
    Row("65 characters", Str(QString(65, 'y')));
    Row("long string", Str(QString("0123456789").repeated(30)));
    Row("long quotes", Str(QString(150, '\'')));
    Row("long mixed", Str(QString("ab\x01'").repeated(50)));
    Row("UTF-8 string", Str(QString::fromUtf8("caf\xC3\xA9 cr\xC3\xA8me")));
    Row("long UTF-8 string", Str(QString::fromUtf8("na\xC3\xAFve ").repeated(20)));
    Row("wide string", Str(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E")));
    Row("long wide string", Str(QString::fromUtf8("\xE6\x97\xA5").repeated(80)));
    Row("surrogate pair", Str(QString::fromUtf8("\xF0\x9F\x98\x80")));
    Row("identifier", Kind(TValueType::vaIdent) + Short("shRect"));
    Row("dotted identifier", Kind(TValueType::vaIdent) + Short("__QZOwner___.Block1"));
    Row("false", Kind(TValueType::vaFalse));
    Row("true", Kind(TValueType::vaTrue));
    Row("nil", Kind(TValueType::vaNil));
    // The sizes 31, 32, 33 and 100 sit around the 32-byte hex line that goldenText shows, so lines
    // break at exact and partial boundaries.
    for (int N : {0, 1, 31, 32, 33, 100})
      QTest::newRow(qPrintable(QString("binary %1").arg(N))) << OneValue(Binary(N));
    Row("empty set", Kind(TValueType::vaSet) + End);
    Row("set", Kind(TValueType::vaSet) + Short("toBold") + Short("toWide") + Short("toTall") + End);
    Row("empty list", Kind(TValueType::vaList) + End);
    Row("list",
        Kind(TValueType::vaList) + Int(1) + Str("two") + Ext(3) + Str(QString(70, 'z')) + End);
    Row("nested lists", Kind(TValueType::vaList) + Kind(TValueType::vaList) + Int(1) + End +
                            Kind(TValueType::vaList) + End + End);
    Row("empty collection", Kind(TValueType::vaCollection) + End);
    Row("collection", Kind(TValueType::vaCollection) + Kind(TValueType::vaList) + Short("X") +
                          Ext(1.5) + Short("Caption") + Str("a") + End + Kind(TValueType::vaList) +
                          End + End);
    // An integer before an item's list is that item's index. 300 needs a wider integer than 3, so
    // both widths must survive.
    Row("indexed items", Kind(TValueType::vaCollection) + Int(3) + Kind(TValueType::vaList) + End +
                             Int(300) + Kind(TValueType::vaList) + Short("X") + Int(1) + End + End);
    Row("nested collection", Kind(TValueType::vaCollection) + Kind(TValueType::vaList) +
                                 Short("Sub") + Kind(TValueType::vaCollection) +
                                 Kind(TValueType::vaList) + Short("Y") + Binary(40) + End + End +
                                 End + End);
    Row("int64 mask", Int(int64_t(1) << 40));
    // Only "end" ends the properties of an item.
    Row("item property named object", Kind(TValueType::vaCollection) + Kind(TValueType::vaList) +
                                          Short("object") + Int(1) + Short("inline") + Int(2) +
                                          End + End);
    // Empty segments and a trailing dot must still pass as one identifier value.
    Row("dotted names", Kind(TValueType::vaIdent) + Short("a..b."));

    TStreamBuilder Prefixed;
    // Each record begins with a prefix byte, some followed by an index integer. The text must keep
    // them so the same bytes come back.
    Prefixed.Raw("\xF1").Begin("TTestComp").End();
    Prefixed.Raw("\xF4").Begin("TTestComp", "A").End().End();
    Prefixed.Raw("\xF2").Int(2).Begin("TTestComp", "B").End().End();
    Prefixed.Raw("\xF3").Int(300).Begin("TTestComp", "C").End().End();
    Prefixed.End();
    QTest::newRow("record prefixes") << Prefixed.Data;

    TStreamBuilder Names;
    // Class, object and property names with non-ASCII bytes, followed by a child record, then the
    // End that closes the root's children.
    Names
        .Begin("T\xC3\x84",
               "Gr\xC3\xB6\xC3\x9F"
               "e")
        .Prop("H\xC3\xB6he")
        .Int(1)
        .End();
    Names.Begin("TTestComp", "Kind").End().End().End();
    QTest::newRow("non-ASCII names") << Names.Data;

    TSourceTree Src;
    // The full source tree covers references, items, custom and binary properties and nested
    // children together.
    QTest::newRow("whole tree") << ComponentToBinary(&Src.Root);
  }
  void binaryTextBinaryIsIdentical() {
    QFETCH(QByteArray, Data);
    const QByteArray T = ObjectBinaryToText(Data);
    QCOMPARE(ObjectTextToBinary(T), Data);
  }

  // What the text reader would not take back as the same name is not written.
  void binaryToTextRefusesUnreadableNames_data() {
    QTest::addColumn<QByteArray>("Data");
    QTest::addColumn<QString>("Detail");
    // Builds a record with the given raw class and object names and no properties, so each name
    // can be checked alone.
    auto Record = [](const char* ClassName, const char* ObjName) {
      TStreamBuilder S;
      S.Begin(ClassName, ObjName).End().End();
      return S.Data;
    };
    // Writes the property name raw with Short, skipping any checks TStreamBuilder might apply to
    // it.
    auto Prop = [](const QByteArray& Name, const QByteArray& Value) {
      TStreamBuilder S;
      S.Begin("TTestComp").Raw(Short(Name)).Raw(Value).End().End();
      return S.Data;
    };
    // The message quotes the name with the byte that is not valid text written as a # code.
    QTest::newRow("object name with a bracket")
        << Record("TTestComp", "B\xC3(") << "object name 'B'#195'(' is not an identifier";
    QTest::newRow("object name with a leading digit")
        << Record("TTestComp", "1B") << "object name '1B' is not an identifier";
    QTest::newRow("empty class name") << Record("", "") << "class name '' is not an identifier";
    QTest::newRow("class name with a blank")
        << Record("T X", "") << "class name 'T X' is not an identifier";
    QTest::newRow("property name with a blank")
        << Prop("a b", Int(1)) << "property name 'a b' is not an identifier";
    QTest::newRow("property name with a leading dot")
        << Prop(".a", Int(1)) << "property name '.a' is not an identifier";
    // Keywords match regardless of case, so Object and INHERITED are refused like end and inline.
    for (const char* Keyword : {"end", "Object", "INHERITED", "inline"})
      QTest::addRow("property named %s", Keyword)
          << Prop(Keyword, Int(1))
          << QString("property name '%1' is a keyword").arg(QLatin1String(Keyword));
    // Keywords are also checked for property names inside collection items, where End, in any
    // case, would close the item.
    QTest::newRow("item property named end")
        << Prop("Items", Kind(TValueType::vaCollection) + Kind(TValueType::vaList) + Short("End") +
                             Int(1) + End + End)
        << "property name 'End' is a keyword";
    QTest::newRow("identifier with a dash") << Prop("P", Kind(TValueType::vaIdent) + Short("a-b"))
                                            << "identifier 'a-b' is not an identifier";
    QTest::newRow("empty identifier")
        << Prop("P", Kind(TValueType::vaIdent) + Short("")) << "identifier '' is not an identifier";
    QTest::newRow("set member with a blank")
        << Prop("P", Kind(TValueType::vaSet) + Short("a b") + End)
        << "set member 'a b' is not an identifier";
  }
  void binaryToTextRefusesUnreadableNames() {
    QFETCH(QByteArray, Data);
    QFETCH(QString, Detail);
    try {
      ObjectBinaryToText(Data);
      QFAIL("converted");
    } catch (const EStreamFormatError& E) {
      // Every refusal carries the common prefix followed by the specific detail from the data row.
      QCOMPARE(E.Message(), "Invalid stream format: " + Detail);
    }
  }

  void byteOrderMarkOnlyForNonAsciiNames_data() {
    QTest::addColumn<QByteArray>("Data");
    QTest::addColumn<bool>("Bom");
    TStreamBuilder Ascii;
    // String values are written as # codes (valueText shows #233), so a non-ASCII string alone
    // needs no byte order mark.
    Ascii.Begin("TTestComp").Prop("P").Str(QString::fromUtf8("\xC3\xA9")).End().End();
    QTest::newRow("non-ASCII string value") << Ascii.Data << false;
    TStreamBuilder Obj;
    Obj.Begin("TTestComp", "B\xC3\xA4r").End().End();
    // Object names and identifier values are written as names, so non-ASCII bytes in them make the
    // text begin with the UTF-8 byte order mark.
    QTest::newRow("object name") << Obj.Data << true;
    TStreamBuilder Id;
    Id.Begin("TTestComp").Prop("P").Ident("\xC3\xA4").End().End();
    QTest::newRow("identifier value") << Id.Data << true;
  }
  void byteOrderMarkOnlyForNonAsciiNames() {
    QFETCH(QByteArray, Data);
    QFETCH(bool, Bom);
    const QByteArray T = ObjectBinaryToText(Data);
    QCOMPARE(T.startsWith("\xEF\xBB\xBF"), Bom);
  }

  void textToBinaryAcceptsTheWholeSyntax_data() {
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<QByteArray>("Value");
    // Pieces joined by + across lines are concatenated, and #33 appends one character by its code.
    QTest::newRow("pieces joined by +") << QByteArray("'ab' +\r\n   'cd' + #33") << Str("abcd!");
    QTest::newRow("doubled quote") << QByteArray("'it''s'") << Str("it's");
    // #$ gives a character code in hex.
    QTest::newRow("hex code") << QByteArray("#$41'b'") << Str("Ab");
    QTest::newRow("raw UTF-8 in quotes")
        << QByteArray("'caf\xC3\xA9'") << Str(QString::fromUtf8("caf\xC3\xA9"));
    QTest::newRow("code above 127 alone") << QByteArray("#233") << Str(QString(QChar(233)));
    // A leading $ marks a hex integer; the minus goes before the $.
    QTest::newRow("hex integer") << QByteArray("$FF") << Int(255);
    QTest::newRow("negative hex") << QByteArray("-$10") << Int(-16);
    QTest::newRow("case of True") << QByteArray("TRUE") << Kind(TValueType::vaTrue);
    QTest::newRow("case of nil") << QByteArray("NIL") << Kind(TValueType::vaNil);
    QTest::newRow("exponent") << QByteArray("1E2") << Ext(100);
    // A number ending with a point and no digits is still read as a float.
    QTest::newRow("no fraction digits") << QByteArray("5.") << Ext(5);
    QTest::newRow("single suffix") << QByteArray("1.5s") << Single(1.5f);
    QTest::newRow("currency suffix")
        << QByteArray("2.5c") << Kind(TValueType::vaCurrency) + LE<int64_t>(25000);
    // 0.00005 times 10000 is 0.5, which becomes 1, so the scaled value is rounded rather than
    // truncated.
    QTest::newRow("currency rounding")
        << QByteArray("0.00005c") << Kind(TValueType::vaCurrency) + LE<int64_t>(1);
    QTest::newRow("date suffix") << QByteArray("3d") << Dbl(TValueType::vaDate, 3);
    QTest::newRow("double suffix") << QByteArray("0.25F") << Dbl(TValueType::vaDouble, 0.25);
    QTest::newRow("negative infinity")
        << QByteArray("-INF") << Ext(-std::numeric_limits<double>::infinity());
    QTest::newRow("double infinity")
        << QByteArray("INFf") << Dbl(TValueType::vaDouble, std::numeric_limits<double>::infinity());
    // Hex digits may span lines and be in either case; three byte pairs give a length of 3.
    QTest::newRow("binary across lines")
        << QByteArray("{\r\n  0A0b\r\n  FF}")
        << Kind(TValueType::vaBinary) + LE<int32_t>(3) + QByteArray("\x0A\x0B\xFF");
    QTest::newRow("set with blanks")
        << QByteArray("[ a ,b ]") << Kind(TValueType::vaSet) + Short("a") + Short("b") + End;
    // [5] after item becomes Int(5) before the item's list, and END closes the item regardless of
    // case.
    QTest::newRow("item index") << QByteArray("<\r\n item [5]\r\n  X = 1\r\n END>")
                                << Kind(TValueType::vaCollection) + Int(5) +
                                       Kind(TValueType::vaList) + Short("X") + Int(1) + End + End;
    QTest::newRow("tabs") << QByteArray("(\t1\t2)")
                          << Kind(TValueType::vaList) + Int(1) + Int(2) + End;
  }
  void textToBinaryAcceptsTheWholeSyntax() {
    QFETCH(QByteArray, Text);
    QFETCH(QByteArray, Value);
    // The value is wrapped in a one-property object, so the result compares directly with
    // OneValue.
    const QByteArray Src = "object TTestComp\r\n  P = " + Text + "\r\nend\r\n";
    QCOMPARE(ObjectTextToBinary(Src), OneValue(Value));
  }

  // Integers take the smallest kind; the limits of each kind, digit counts
  // around what fits in 64 bits without checking, and floats in every form.
  void numberForms_data() {
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<QByteArray>("Value");
    // Each text and the integer it should become; the writer picks the smallest kind, so 127 and
    // 128, or 32767 and 32768, produce different kinds.
    const std::pair<const char*, int64_t> Ints[] = {
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"127", 127},
        {"128", 128},
        {"-128", -128},
        {"-129", -129},
        {"32767", 32767},
        {"32768", 32768},
        {"-32768", -32768},
        {"-32769", -32769},
        {"2147483647", 2147483647},
        {"2147483648", 2147483648LL},
        {"-2147483648", -2147483648LL},
        {"-2147483649", -2147483649LL},
        {"999999999999999999", 999999999999999999LL},
        {"-999999999999999999", -999999999999999999LL},
        {"1000000000000000000", 1000000000000000000LL},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"0000000000000000000042", 42},
        {"-0000000000000000000042", -42},
        {"$7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max()},
        {"$FFFFFFFFFFFFFFFF", -1},
        {"-$80", -128},
    };
    // The row name is the text itself, so a failure points straight at the number.
    for (const auto& [Text, V] : Ints) QTest::newRow(Text) << QByteArray(Text) << Int(V);
    // -0.0 keeps its sign: a zero mantissa with only the sign bit set in the exponent word.
    QTest::newRow("negative zero") << QByteArray("-0.0") << ExtBits(0, 0x8000);
    QTest::newRow("integral float") << QByteArray("100.000000000000000000") << Ext(100);
    QTest::newRow("point only") << QByteArray("-.5") << Ext(-0.5);
    // The 20 digits written for a double's 0.1 must read back to the same extended value as
    // Ext(0.1).
    QTest::newRow("20 digits, negative exponent")
        << QByteArray("0.10000000000000000555") << Ext(0.1);
    // Digits beyond extended precision are rounded away, giving exactly 1.
    QTest::newRow("40 digits")
        << QByteArray("1.000000000000000000000000000000000000001") << Ext(1);
    QTest::newRow("exponent with sign") << QByteArray("25E-1") << Ext(2.5);
    QTest::newRow("integer with suffix") << QByteArray("7s") << Single(7);
    QTest::newRow("upper case currency")
        << QByteArray("-1.25C") << Kind(TValueType::vaCurrency) + LE<int64_t>(-12500);
    // 1e2 is 100, which scales by 10000 to 1000000.
    QTest::newRow("currency with exponent")
        << QByteArray("1e2c") << Kind(TValueType::vaCurrency) + LE<int64_t>(1000000);
    // The sign bit and the all-ones exponent with the top two mantissa bits set, the extended NaN
    // form a leading minus must give.
    QTest::newRow("negative NaN") << QByteArray("-NAN")
                                  << ExtBits(0xC000000000000000u, 0x7FFF);
    QTest::newRow("single infinity")
        << QByteArray("-INFs") << Single(-std::numeric_limits<float>::infinity());
  }
  void numberForms() {
    QFETCH(QByteArray, Text);
    QFETCH(QByteArray, Value);
    const QByteArray Src = "object TTestComp\r\n  P = " + Text + "\r\nend\r\n";
    QCOMPARE(ObjectTextToBinary(Src), OneValue(Value));
  }

  // Strings of one quoted run against those that need the whole string rule.
  void quotedRuns_data() {
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<QByteArray>("Value");
    QTest::newRow("empty") << QByteArray("''") << Str("");
    QTest::newRow("tab inside") << QByteArray("'a\tb'") << Str("a\tb");
    // Strings of 255 and 256 characters must both read back whole, whichever rule the parser uses
    // to read them.
    QTest::newRow("255 characters") << "'" + QByteArray(255, 'x') + "'" << Str(QString(255, 'x'));
    QTest::newRow("256 characters") << "'" + QByteArray(256, 'x') + "'" << Str(QString(256, 'x'));
    QTest::newRow("code after the run") << QByteArray("'a'#66") << Str("aB");
    // The doubled quote just before the closing quote becomes one quote character.
    QTest::newRow("doubled quote at the end") << QByteArray("'a'''") << Str("a'");
    // Blank lines between a string and the + that continues it are skipped.
    QTest::newRow("+ after blank lines") << QByteArray("'a'\r\n\r\n   + 'b'") << Str("ab");
    // A lone byte that is not valid UTF-8 becomes the character with that byte's code.
    QTest::newRow("Latin-1 byte") << QByteArray("'\xE9'") << Str(QString(QChar(0xE9)));
  }
  void quotedRuns() {
    QFETCH(QByteArray, Text);
    QFETCH(QByteArray, Value);
    const QByteArray Src = "object TTestComp\r\n  P = " + Text + "\r\nend\r\n";
    QCOMPARE(ObjectTextToBinary(Src), OneValue(Value));
  }

  // Text five times the size of the binary: the output grows past its first room.
  void textMuchLargerThanBinary() {
    // Each Int(-100) takes 2 bytes, a kind byte and one data byte, while its text line "\r\n
    // -100" takes 10 bytes, about five times as much.
    QByteArray V = Kind(TValueType::vaList);
    QByteArray Expected = "(";
    for (int I = 0; I < 5000; ++I) {
      V += Int(-100);
      Expected += "\r\n    -100";
    }
    V += End;
    Expected += ")";
    const QByteArray T = ObjectBinaryToText(OneValue(V));
    QCOMPARE(T, "object TTestComp\r\n  P = " + Expected + "\r\nend\r\n");
    // The large text must also parse back to the original bytes.
    QCOMPARE(ObjectTextToBinary(T), OneValue(V));
  }

  void textHeaders() {
    // The byte order mark is skipped and OBJECT matches regardless of case. "Root: TTestComp [2]"
    // gives a name, a class and an index; inline without a name has only a class and an index. The
    // text may end without a line break.
    const QByteArray T =
        "\xEF\xBB\xBFOBJECT Root: TTestComp [2]\r\n"
        "  inherited A: TTestComp\r\n  End\r\n"
        "  inline TTestComp [7]\r\n  end\r\n"
        "end";
    TStreamBuilder S;
    // The expected bytes pair [2] with prefix F2 and index 2, inherited with F1, and inline [7]
    // with F6 and index 7.
    S.Raw("\xF2").Int(2).Begin("TTestComp", "Root").End();
    S.Raw("\xF1").Begin("TTestComp", "A").End().End();
    S.Raw("\xF6").Int(7).Begin("TTestComp").End().End();
    S.End();
    QCOMPARE(ObjectTextToBinary(T), S.Data);
  }

  void parserErrors_data() {
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<QString>("Message");
    QTest::newRow("empty") << QByteArray() << "Identifier expected on line 1";
    QTest::newRow("not an object") << Text("thing T\nend") << "'object' expected on line 1";
    QTest::newRow("missing =") << Text("object T\n  P 5\nend") << "'=' expected on line 2";
    QTest::newRow("unterminated string")
        << Text("object T\n  P = 'abc\nend") << "Unterminated string on line 2";
    QTest::newRow("odd hex digits")
        << Text("object T\n  P = {ABC}\nend") << "Invalid binary value on line 2";
    QTest::newRow("bad hex digit")
        << Text("object T\n  P = {AG}\nend") << "Invalid binary value on line 2";
    // Running out of text inside braces reports a binary error, not an unterminated one.
    QTest::newRow("unterminated binary")
        << Text("object T\n  P = {AB") << "Invalid binary value on line 2";
    // One more than the int64 maximum must fail, not wrap around.
    QTest::newRow("integer overflow")
        << Text("object T\n  P = 9223372036854775808\nend") << "Invalid integer value on line 2";
    QTest::newRow("+ without string")
        << Text("object T\n  P = 'a' +\n  5\nend") << "String expected on line 3";
    QTest::newRow("set without comma")
        << Text("object T\n  P = [a b]\nend") << "',' expected on line 2";
    QTest::newRow("collection without item")
        << Text("object T\n  P = <foo>\nend") << "'item' expected on line 2";
    // A code of 70000 is above 65535, so it cannot be one UTF-16 unit.
    QTest::newRow("character code too large")
        << Text("object T\n  P = #70000\nend") << "Invalid string constant on line 2";
    QTest::newRow("no value") << Text("object T\n  P = ;\nend")
                              << "Invalid property value on line 2";
    QTest::newRow("bad float") << Text("object T\n  P = 1.5e\nend")
                               << "Invalid floating point value on line 2";
    QTest::newRow("integer below the least")
        << Text("object T\n  P = -9223372036854775809\nend") << "Invalid integer value on line 2";
    QTest::newRow("17 hex digits")
        << Text("object T\n  P = $10000000000000000\nend") << "Invalid integer value on line 2";
    QTest::newRow("minus alone") << Text("object T\n  P = -\nend") << "Number expected on line 2";
    QTest::newRow("$ alone") << Text("object T\n  P = $\nend") << "Number expected on line 2";
    QTest::newRow("minus before a word")
        << Text("object T\n  P = -True\nend") << "Number expected on line 2";
    // The line number is that of the bad token after the +, two lines below the string.
    QTest::newRow("+ after a string, lines later")
        << Text("object T\n  P = 'a'\n\n  + 5\nend") << "String expected on line 4";
    QTest::newRow("string cut at the end") << QByteArray("object T\r\n  P = 'ab")
                                           << "Unterminated string on line 2";
    // The missing final end is reported on the line after the last line break.
    QTest::newRow("missing end") << Text("object T\n  P = 1\n") << "Identifier expected on line 3";
    QTest::newRow("unclosed list") << Text("object T\n  P = (1\n") << "')' expected on line 3";
    // Both rows check that the line number of a later error stays right after items and child
    // objects have been parsed.
    QTest::newRow("item without name")
        << Text("object T\n  A = 1\n  B = <\n    item\n      X = 1\n    end\n    = 5>\nend")
        << "Identifier expected on line 7";
    QTest::newRow("property without name")
        << Text("object T\n  A = 1\n  B = 2\n  object K: T\n  end\n\n  = 3\nend")
        << "Identifier expected on line 7";
    QTest::newRow("identifier too long") << "object T\r\n  " + QByteArray(300, 'a') + " = 1\r\nend"
                                         << "Identifier too long on line 2";
    QTest::newRow("class name that would read as a prefix")
        << "object " + QByteArray(240, 'C') + "\r\nend"
        << "Class name too long on line 1";
    QTest::newRow("lists nested too deeply")
        << "object T\r\n  P = " + QByteArray(100, '(') << "Nesting too deep on line 2";
    QByteArray Deep;
    for (int I = 0; I < 100; ++I) Deep += "object T\n";
    // Lines here end with LF only. The error falls on the 65th header, so the 64 before it are
    // accepted.
    QTest::newRow("objects nested too deeply") << Deep << "Nesting too deep on line 65";
  }
  void parserErrors() {
    QFETCH(QByteArray, Text);
    QFETCH(QString, Message);
    QCOMPARE(ParseError(Text), Message);
  }

  // Every prefix of a valid text fails with a parser error until the last
  // "end" is complete; none crashes.
  void truncatedTextFails() {
    TSourceTree Src;
    const QByteArray T = ComponentToText(&Src.Root);
    // The prefix stops before the final CR LF, so the last "end" of the text is complete at
    // Complete characters.
    const qsizetype Complete = T.size() - 2;  // without the final CR LF
    for (qsizetype N = 0; N < T.size(); ++N) {
      const QString Err = ParseError(T.left(N));
      // Any shorter prefix must fail with a message that carries a line number. An empty result
      // means it parsed, and a message without a line number means some other failure.
      if (N < Complete && !Err.contains(" on line "))
        QFAIL(qPrintable(QString("prefix %1 accepted").arg(N)));
      // From Complete on, the text is the complete "end" alone or with a trailing CR, and both
      // must convert with no error.
      if (N >= Complete && !Err.isEmpty()) QFAIL(qPrintable(Err));
    }
  }

  void binaryNestedTooDeeply() {
    QByteArray V;
    // 100 nested lists closed by 100 zero bytes are well formed but deeper than the binary reader
    // allows; 30 levels must convert both ways.
    for (int I = 0; I < 100; ++I) V += Kind(TValueType::vaList);
    V += QByteArray(100, '\0');
    QVERIFY_THROWS_EXCEPTION(EStreamFormatError, ObjectBinaryToText(OneValue(V)));
    QByteArray Ok;
    for (int I = 0; I < 30; ++I) Ok += Kind(TValueType::vaList);
    Ok += QByteArray(30, '\0');
    QCOMPARE(ObjectTextToBinary(ObjectBinaryToText(OneValue(Ok))), OneValue(Ok));
  }

  void devicesAreLeftAfterTheStream() {
    TTestComp Root;
    Root.SetCount(5);
    QByteArray Bin = ComponentToBinary(&Root);
    const qint64 Size = Bin.size();
    // Bytes after the stream must stay unread: the converter stops at the end of the root record,
    // so In.pos() equals the stream's own size.
    Bin += "rest";
    QBuffer In(&Bin);
    In.open(QIODevice::ReadOnly);
    QByteArray Text;
    QBuffer Out(&Text);
    Out.open(QIODevice::WriteOnly);
    ObjectBinaryToText(In, Out);
    QCOMPARE(In.pos(), Size);
    QVERIFY(Text.contains("Count = 5"));
  }

  void files() {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("diagram.txt");
    TSourceTree Src;
    WriteComponentFile(Path, &Src.Root);
    QFile F(Path);
    QVERIFY(F.open(QIODevice::ReadOnly));
    // Files are written in the text form, which is why the file begins with the object header.
    QVERIFY(F.readAll().startsWith("object TTestComp\r\n"));
    TTestComp Dest;
    ReadComponentFile(Path, &Dest);
    // Reading the file into a fresh component must reproduce the source tree's binary exactly.
    QCOMPARE(ComponentToBinary(&Dest), ComponentToBinary(&Src.Root));

    const QString Missing = Dir.filePath("missing.txt");
    try {
      ReadComponentFile(Missing, &Dest);
      QFAIL("no exception");
    } catch (const EFOpenError& E) {
      // The message names the path in quotes, followed by further text.
      QVERIFY2(E.Message().startsWith("Cannot open file \"" + Missing + "\". "),
               qPrintable(E.Message()));
      QVERIFY(E.Message().size() > Missing.size() + 20);  // carries the system's reason
    }
    const QString NoDir = Dir.filePath("no/such/dir.txt");
    try {
      // A file cannot be created in a directory that does not exist, so writing raises
      // EFCreateError.
      WriteComponentFile(NoDir, &Dest);
      QFAIL("no exception");
    } catch (const EFCreateError& E) {
      QVERIFY2(E.Message().startsWith("Cannot create file \"" + NoDir + "\". "),
               qPrintable(E.Message()));
    }
  }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestObjectText)
#include "tst_objecttext.moc"
