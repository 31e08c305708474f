/*
 * Tests the graphics layer with QtTest. It covers colour and cursor identifier maps and their
 * string forms, system colours that follow the application palette, and the enum and property
 * metadata of TFont, TPen and TBrush. It also covers font Size/Height arithmetic, OnChange and
 * Assign behaviour, and conversion to Qt fonts, pens and brushes, including the sharing of equal
 * ones. Each private slot is one test, and a slot with a _data twin runs once per row of that
 * table, reading the row through QFETCH. TChangeCounter counts an object's notifications, and
 * PropNames flattens a class's property list so it can be compared as one value.
 */
#include "platform/Graphics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>
#include <QtTest>
#include <memory>

namespace {
// Counts OnChange calls of one graphics object.
struct TChangeCounter {
  // Number of OnChange calls since construction or since a test last reset it to zero.
  int Count = 0;
  // Sender passed to the latest call, so a test can check that the object reports itself.
  TPersistent* LastSender = nullptr;
  // Replaces whatever OnChange the object held. The installed lambda captures this, so the counter
  // must stay in place and outlive every change made to the object while the handler is set.
  explicit TChangeCounter(TGraphicsObject& Obj) {
    Obj.OnChange = [this](TPersistent* Sender) {
      ++Count;
      LastSender = Sender;
    };
  }
};

// Keeps the order in which AllProps yields the properties, so comparisons against a literal list
// also check that order.
QStringList PropNames(const TClassInfo& Info) {
  QStringList Names;
  for (const TPropInfo* P : Info.AllProps()) Names << P->Name;
  return Names;
}
}  // namespace

class TestGraphics : public QObject {
  Q_OBJECT
 private slots:
  // Covers plain RGB colours and system colours. Their values are signed 32-bit, so each hex
  // pattern is cast through int32_t to become negative before widening to qint64.
  void colorIdentifiers_data() {
    QTest::addColumn<QString>("Ident");
    QTest::addColumn<qint64>("Value");
    QTest::newRow("black") << "clBlack" << qint64(0);
    QTest::newRow("maroon") << "clMaroon" << qint64(0x000080);
    QTest::newRow("yellow") << "clYellow" << qint64(0x00FFFF);
    QTest::newRow("blue") << "clBlue" << qint64(0xFF0000);
    QTest::newRow("white") << "clWhite" << qint64(0xFFFFFF);
    QTest::newRow("money green") << "clMoneyGreen" << qint64(0xC0DCC0);
    QTest::newRow("sky blue") << "clSkyBlue" << qint64(0xF0CAA6);
    QTest::newRow("cream") << "clCream" << qint64(0xF0FBFF);
    QTest::newRow("med gray") << "clMedGray" << qint64(0xA4A0A0);
    QTest::newRow("scroll bar") << "clScrollBar" << qint64(int32_t(0xFF000000));
    QTest::newRow("btn face") << "clBtnFace" << qint64(int32_t(0xFF00000F));
    QTest::newRow("window text") << "clWindowText" << qint64(int32_t(0xFF000008));
    QTest::newRow("info bk") << "clInfoBk" << qint64(int32_t(0xFF000018));
    QTest::newRow("menu bar") << "clMenuBar" << qint64(int32_t(0xFF00001E));
    QTest::newRow("3d dark shadow") << "cl3DDkShadow" << qint64(int32_t(0xFF000015));
    // clNone and clDefault lie above every plain RGB value, so they cannot clash with a real
    // colour.
    QTest::newRow("none") << "clNone" << qint64(0x1FFFFFFF);
    QTest::newRow("default") << "clDefault" << qint64(0x20000000);
  }
  // Each identifier must round-trip through every entry point: value to name, name to value,
  // upper- and lower-case names, the string conversions, and the shared map object itself.
  void colorIdentifiers() {
    QFETCH(QString, Ident);
    QFETCH(qint64, Value);
    QString S;
    QVERIFY(ColorToIdent(Value, S));
    QCOMPARE(S, Ident);
    // Starting from a value no row uses means a call that left V untouched cannot pass the
    // comparison.
    int64_t V = -12345;
    QVERIFY(IdentToColor(Ident, V));
    QCOMPARE(V, Value);
    QVERIFY(IdentToColor(Ident.toUpper(), V));
    QCOMPARE(V, Value);
    // ColorToString prefers the identifier when one exists, and StringToColor accepts it
    // case-insensitively.
    QCOMPARE(ColorToString(static_cast<TColor>(Value)), Ident);
    QCOMPARE(StringToColor(Ident.toLower()), static_cast<TColor>(Value));
    // The same map serves the streams.
    S.clear();
    QVERIFY(ColorIdentMap().ToIdent(Value, S));
    QCOMPARE(S, Ident);
  }

  // Checks aliases, unnamed values, values out of range, the string fallbacks and the conversion
  // error.
  void colorIdentifierEdgeCases() {
    QString S;
    int64_t V = 0;
    // Aliases read, but values write their primary names.
    QVERIFY(IdentToColor("clLtGray", V));
    QCOMPARE(V, int64_t(clSilver));
    QVERIFY(IdentToColor("clDkGray", V));
    QCOMPARE(V, int64_t(clGray));
    QVERIFY(ColorToIdent(0xC0C0C0, S));
    QCOMPARE(S, QString("clSilver"));
    // A system colour carried as an unsigned 32-bit pattern is still found.
    QVERIFY(ColorToIdent(int64_t(0xFF00000F), S));
    QCOMPARE(S, QString("clBtnFace"));
    QVERIFY(!ColorToIdent(0x123456, S));
    // 2^40 does not fit in 32 bits, so no identifier can match it.
    QVERIFY(!ColorToIdent(int64_t(1) << 40, S));
    QVERIFY(!IdentToColor("clNoSuchColour", V));
    QVERIFY(!IdentToColor("", V));
    // A colour without a name is written as '$' followed by eight hex digits, zero-padded, with
    // system-colour patterns kept in full.
    QCOMPARE(ColorToString(0x123456), QString("$00123456"));
    QCOMPARE(ColorToString(static_cast<TColor>(0xFF000019)), QString("$FF000019"));
    QCOMPARE(StringToColor("$00123456"), TColor(0x123456));
    QCOMPARE(StringToColor("$FF00000F"), clBtnFace);
    // Besides identifiers and '$' hex, StringToColor reads '0x' hex and signed decimal. 255 is red
    // in the low byte, and -16777201 is the signed form of 0xFF00000F.
    QCOMPARE(StringToColor("0xff0000"), clBlue);
    QCOMPARE(StringToColor("255"), clRed);
    QCOMPARE(StringToColor("-16777201"), clBtnFace);
    QVERIFY_THROWS_EXCEPTION(EConvertError, StringToColor("clNoSuch"));
    // A bare '$' has no digits, and '$1FFFFFFFF' needs 33 bits, so both are rejected.
    QVERIFY_THROWS_EXCEPTION(EConvertError, StringToColor("$"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, StringToColor("$1FFFFFFFF"));
    try {
      // Text that is neither an identifier nor a number must raise EConvertError with this exact
      // message.
      StringToColor("blau");
    } catch (const EConvertError& E) {
      QCOMPARE(E.Message(), QString("'blau' is not a valid integer value"));
    }
  }

  // TColor stores red in the low byte, so RGB(0x12, 0x34, 0x56) packs to 0x563412.
  void colorConversions() {
    QCOMPARE(RGB(0x12, 0x34, 0x56), TColor(0x563412));
    QCOMPARE(ColorToQColor(RGB(10, 20, 30)), QColor(10, 20, 30));
    QCOMPARE(QColorToColor(QColor(10, 20, 30)), RGB(10, 20, 30));
    // Partial alpha is dropped. A fully transparent colour and an invalid QColor both map to
    // clNone, and clNone converts back with alpha 0.
    QCOMPARE(QColorToColor(QColor(10, 20, 30, 128)), RGB(10, 20, 30));
    QCOMPARE(QColorToColor(QColor(Qt::transparent)), clNone);
    QCOMPARE(QColorToColor(QColor()), clNone);
    QCOMPARE(ColorToQColor(clNone).alpha(), 0);
    // ColorToRGB leaves plain colours and clNone unchanged; only system colours are resolved.
    QCOMPARE(ColorToRGB(clYellow), clYellow);
    QCOMPARE(ColorToRGB(clNone), clNone);
  }

  void systemColorsFollowThePalette_data() {
    QTest::addColumn<int>("Color");
    QTest::addColumn<int>("Role");
    QTest::newRow("btn face") << int(clBtnFace) << int(QPalette::Button);
    QTest::newRow("highlight") << int(clHighlight) << int(QPalette::Highlight);
    QTest::newRow("highlight text") << int(clHighlightText) << int(QPalette::HighlightedText);
    QTest::newRow("window") << int(clWindow) << int(QPalette::Base);
    QTest::newRow("window text") << int(clWindowText) << int(QPalette::Text);
    QTest::newRow("btn text") << int(clBtnText) << int(QPalette::ButtonText);
    QTest::newRow("info bk") << int(clInfoBk) << int(QPalette::ToolTipBase);
    QTest::newRow("info text") << int(clInfoText) << int(QPalette::ToolTipText);
    QTest::newRow("btn highlight") << int(clBtnHighlight) << int(QPalette::Light);
    QTest::newRow("btn shadow") << int(clBtnShadow) << int(QPalette::Dark);
  }
  // Each system colour must resolve to the current colour of its palette role, checked both as a
  // QColor and as a packed TColor.
  void systemColorsFollowThePalette() {
    QFETCH(int, Color);
    QFETCH(int, Role);
    // The application palette is global, so it is saved here and put back at the end of the test.
    const QPalette Saved = QGuiApplication::palette();
    // Every role gets a colour of its own, so a wrong mapping shows.
    QPalette P;
    // Each role gets a distinct colour; role 1, for example, becomes (12, 248, 45). Setting
    // QPalette::All covers every colour group.
    for (int R = 0; R < QPalette::NColorRoles; ++R)
      P.setColor(QPalette::All, QPalette::ColorRole(R), QColor(R * 9 + 3, 255 - R * 7, R * 5 + 40));
    QGuiApplication::setPalette(P);
    // Active is the group the conversion is expected to read.
    const QColor Expected = P.color(QPalette::Active, QPalette::ColorRole(Role));
    QCOMPARE(ColorToQColor(Color), Expected);
    QCOMPARE(ColorToRGB(Color), RGB(Expected.red(), Expected.green(), Expected.blue()));
    QGuiApplication::setPalette(Saved);
  }

  // Value is the stored cursor number and Shape is the Qt shape it must produce. Several numbers
  // map to the same shape: crDefault and crArrow both give ArrowCursor, and crHourGlass and
  // crSQLWait both give WaitCursor.
  void cursorIdentifiers_data() {
    QTest::addColumn<QString>("Ident");
    QTest::addColumn<int>("Value");
    QTest::addColumn<int>("Shape");
    QTest::newRow("default") << "crDefault" << 0 << int(Qt::ArrowCursor);
    QTest::newRow("none") << "crNone" << -1 << int(Qt::BlankCursor);
    QTest::newRow("arrow") << "crArrow" << -2 << int(Qt::ArrowCursor);
    QTest::newRow("cross") << "crCross" << -3 << int(Qt::CrossCursor);
    QTest::newRow("ibeam") << "crIBeam" << -4 << int(Qt::IBeamCursor);
    QTest::newRow("size nesw") << "crSizeNESW" << -6 << int(Qt::SizeBDiagCursor);
    QTest::newRow("size ns") << "crSizeNS" << -7 << int(Qt::SizeVerCursor);
    QTest::newRow("size nwse") << "crSizeNWSE" << -8 << int(Qt::SizeFDiagCursor);
    QTest::newRow("size we") << "crSizeWE" << -9 << int(Qt::SizeHorCursor);
    QTest::newRow("hour glass") << "crHourGlass" << -11 << int(Qt::WaitCursor);
    QTest::newRow("no drop") << "crNoDrop" << -13 << int(Qt::ForbiddenCursor);
    QTest::newRow("hsplit") << "crHSplit" << -14 << int(Qt::SplitHCursor);
    QTest::newRow("vsplit") << "crVSplit" << -15 << int(Qt::SplitVCursor);
    QTest::newRow("sql wait") << "crSQLWait" << -17 << int(Qt::WaitCursor);
    QTest::newRow("app start") << "crAppStart" << -19 << int(Qt::BusyCursor);
    QTest::newRow("help") << "crHelp" << -20 << int(Qt::WhatsThisCursor);
    QTest::newRow("hand point") << "crHandPoint" << -21 << int(Qt::PointingHandCursor);
    QTest::newRow("size all") << "crSizeAll" << -22 << int(Qt::SizeAllCursor);
  }
  // Each cursor row must round-trip through the identifier functions and the shared map, and map
  // to the expected Qt shape both directly and through a QCursor.
  void cursorIdentifiers() {
    QFETCH(QString, Ident);
    QFETCH(int, Value);
    QFETCH(int, Shape);
    QString S;
    QVERIFY(CursorToIdent(Value, S));
    QCOMPARE(S, Ident);
    // Starting from a value no row uses means a lookup that failed silently cannot pass.
    int64_t V = 99;
    QVERIFY(IdentToCursor(Ident.toLower(), V));
    QCOMPARE(V, int64_t(Value));
    QVERIFY(CursorIdentMap().FromIdent(Ident, V));
    QCOMPARE(V, int64_t(Value));
    QCOMPARE(int(CursorToQt(TCursor(Value))), Shape);
    QCOMPARE(int(ToQCursor(TCursor(Value)).shape()), Shape);
  }

  // crSize reads as -22 but writes as crSizeAll. Numbers without a name, negative (-5) or positive
  // (1, 42), have no identifier and fall back to the arrow shape.
  void cursorAliasAndUnknowns() {
    int64_t V = 0;
    QVERIFY(IdentToCursor("crSize", V));
    QCOMPARE(V, int64_t(-22));
    QString S;
    QVERIFY(CursorToIdent(crSize, S));
    QCOMPARE(S, QString("crSizeAll"));
    QVERIFY(!CursorToIdent(-5, S));
    QVERIFY(!CursorToIdent(1, S));
    QVERIFY(!IdentToCursor("crPointer", V));
    QCOMPARE(CursorToQt(TCursor(-5)), Qt::ArrowCursor);
    QCOMPARE(CursorToQt(TCursor(42)), Qt::ArrowCursor);
  }

  void enumerationNamesMatchValues_data() {
    QTest::addColumn<QString>("Type");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<int>("Ordinal");
    QTest::newRow("fsBold") << "TFontStyle"
                            << "fsBold" << int(fsBold);
    QTest::newRow("fsStrikeOut") << "TFontStyle"
                                 << "fsStrikeOut" << int(fsStrikeOut);
    QTest::newRow("fpFixed") << "TFontPitch"
                             << "fpFixed" << int(fpFixed);
    QTest::newRow("pmBlack") << "TPenMode"
                             << "pmBlack" << int(pmBlack);
    QTest::newRow("pmNot") << "TPenMode"
                           << "pmNot" << int(pmNot);
    QTest::newRow("pmCopy") << "TPenMode"
                            << "pmCopy" << int(pmCopy);
    QTest::newRow("pmMaskNotPen") << "TPenMode"
                                  << "pmMaskNotPen" << int(pmMaskNotPen);
    QTest::newRow("pmNotXor") << "TPenMode"
                              << "pmNotXor" << int(pmNotXor);
    QTest::newRow("psDot") << "TPenStyle"
                           << "psDot" << int(psDot);
    QTest::newRow("psInsideFrame") << "TPenStyle"
                                   << "psInsideFrame" << int(psInsideFrame);
    QTest::newRow("psAlternate") << "TPenStyle"
                                 << "psAlternate" << int(psAlternate);
    QTest::newRow("bsClear") << "TBrushStyle"
                             << "bsClear" << int(bsClear);
    QTest::newRow("bsFDiagonal") << "TBrushStyle"
                                 << "bsFDiagonal" << int(bsFDiagonal);
    QTest::newRow("bsDiagCross") << "TBrushStyle"
                                 << "bsDiagCross" << int(bsDiagCross);
  }
  // Finds the enum table by its TypeName, then checks that name and ordinal map to each other in
  // both directions.
  void enumerationNamesMatchValues() {
    QFETCH(QString, Type);
    QFETCH(QString, Name);
    QFETCH(int, Ordinal);
    const TEnumInfo* Infos[] = {&TFont::FontStyleInfo(), &TFont::FontPitchInfo(),
                                &TPen::PenModeInfo(), &TPen::PenStyleInfo(),
                                &TBrush::BrushStyleInfo()};
    const TEnumInfo* Info = nullptr;
    // If no table has the requested name, Info stays null and the QVERIFY below fails.
    for (const TEnumInfo* I : Infos)
      if (I->TypeName == Type) Info = I;
    QVERIFY(Info);
    QCOMPARE(Info->ValueOf(Name), Ordinal);
    QCOMPARE(Info->NameOf(Ordinal), Name);
  }

  // Property metadata must list the published names in the expected order, carry the right
  // defaults and identifier maps, and route writes through the setters.
  void publishedProperties() {
    QCOMPARE(PropNames(TFont::StaticClassInfo()),
             QStringList({"Charset", "Color", "Height", "Name", "Orientation", "Pitch", "Style"}));
    QCOMPARE(PropNames(TPen::StaticClassInfo()), QStringList({"Color", "Mode", "Style", "Width"}));
    QCOMPARE(PropNames(TBrush::StaticClassInfo()), QStringList({"Color", "Style"}));
    // Font values without a declared default are always written.
    const TClassInfo& F = TFont::StaticClassInfo();
    // HasDefault false marks these font values as ones that are always written. Pitch has the
    // default fpDefault, and Color uses the colour identifier map for its names.
    for (const char* Always : {"Charset", "Color", "Height", "Name", "Style"})
      QVERIFY2(!F.FindProp(Always)->HasDefault, Always);
    QCOMPARE(F.FindProp("Pitch")->Default, int64_t(fpDefault));
    QCOMPARE(F.FindProp("Color")->Idents, &ColorIdentMap());
    QCOMPARE(F.FindProp("Style")->Kind, TPropKind::Set);
    // Pen and brush declare their construction values as defaults.
    TPen Pen;
    TBrush Brush;
    // A freshly built pen and brush must read back exactly their declared defaults through GetOrd.
    for (const TPropInfo* P : TPen::StaticClassInfo().AllProps()) {
      QVERIFY2(P->HasDefault, qPrintable(P->Name));
      QCOMPARE(P->GetOrd(&Pen), P->Default);
    }
    for (const TPropInfo* P : TBrush::StaticClassInfo().AllProps()) {
      QVERIFY2(P->HasDefault, qPrintable(P->Name));
      QCOMPARE(P->GetOrd(&Brush), P->Default);
    }
    // Accessors go through the setters.
    TFont Font;
    // SetOrd takes the set as an ordinal bit value, and SetStr takes the text form; both results
    // must be visible through the normal getters.
    F.FindProp("Style")->SetOrd(&Font, FontStyles({fsBold, fsUnderline}));
    QCOMPARE(Font.Style(), FontStyles({fsBold, fsUnderline}));
    F.FindProp("Name")->SetStr(&Font, "Arial");
    QCOMPARE(Font.Name(), QString("Arial"));
  }

  // Charset numbers have identifiers, and FromIdent matches the name case-insensitively.
  void charsetIdentifiers() {
    QString S;
    int64_t V = -1;
    QVERIFY(CharsetIdentMap().ToIdent(1, S));
    QCOMPARE(S, QString("DEFAULT_CHARSET"));
    QVERIFY(CharsetIdentMap().ToIdent(0, S));
    QCOMPARE(S, QString("ANSI_CHARSET"));
    QVERIFY(CharsetIdentMap().FromIdent("symbol_charset", V));
    QCOMPARE(V, int64_t(2));
    // A charset number missing from the map yields no identifier.
    QVERIFY(!CharsetIdentMap().ToIdent(204, S));
  }

  // A new font is 8 point at 96 pixels per inch, stored as Height -11. The negative Height gives
  // the character height without internal leading.
  void fontDefaults() {
    TFont F;
    QCOMPARE(F.Name(), QString("MS Sans Serif"));
    QCOMPARE(F.Height(), -11);
    QCOMPARE(F.Size(), 8);
    QCOMPARE(F.Color(), clWindowText);
    QCOMPARE(F.Style(), TFontStyles(0));
    QCOMPARE(F.Charset(), DEFAULT_CHARSET);
    QCOMPARE(F.Pitch(), fpDefault);
    QCOMPARE(F.Orientation(), 0);
    QCOMPARE(F.PixelsPerInch(), 96);
  }

  // In every row, Size agrees with rounding -Height*72/Ppi to the nearest whole number; for
  // example, 11*72/96 = 8.25 gives 8. HeightOfSize is the Height produced when that Size is
  // written back.
  void fontSizeAndHeight_data() {
    QTest::addColumn<int>("Ppi");
    QTest::addColumn<int>("Height");
    QTest::addColumn<int>("Size");
    QTest::addColumn<int>("HeightOfSize");  // Height after writing Size back
    QTest::newRow("-11 at 96") << 96 << -11 << 8 << -11;
    QTest::newRow("-13 at 96") << 96 << -13 << 10 << -13;
    QTest::newRow("-16 at 96") << 96 << -16 << 12 << -16;
    QTest::newRow("-12 at 96") << 96 << -12 << 9 << -12;
    // 11*72/120 = 6.6 rounds to 7. Writing 7 back gives 7*120/72 = 11.67, which rounds to Height
    // -12, so this round trip does not return to -11.
    QTest::newRow("-11 at 120") << 120 << -11 << 7 << -12;
    QTest::newRow("-13 at 120") << 120 << -13 << 8 << -13;
    // A positive Height is a cell height, and Size is then negative: 20*72/96 = 15 gives -15, and
    // writing -15 back restores 20.
    QTest::newRow("cell height") << 96 << 20 << -15 << 20;
  }
  void fontSizeAndHeight() {
    QFETCH(int, Ppi);
    QFETCH(int, Height);
    QFETCH(int, Size);
    QFETCH(int, HeightOfSize);
    TFont F;
    F.SetPixelsPerInch(Ppi);
    F.SetHeight(Height);
    QCOMPARE(F.Size(), Size);
    // Height is cleared first so that SetSize actually changes the value, whatever Size happens to
    // equal.
    F.SetHeight(0);
    F.SetSize(Size);
    QCOMPARE(F.Height(), HeightOfSize);
  }

  // Setters must stay silent when the value is unchanged and notify exactly once when it changes.
  void onChangeFiresOncePerRealChange() {
    TFont F;
    TChangeCounter C(F);
    auto Expect = [&](const char* What, int Count) {
      QVERIFY2(C.Count == Count, qPrintable(QString("%1: %2 calls").arg(What).arg(C.Count)));
      C.Count = 0;
    };
    F.SetName("MS Sans Serif");
    F.SetHeight(-11);
    // 8 point at 96 pixels per inch is Height -11, the value already held, so this is not a
    // change.
    F.SetSize(8);  // the same Height
    F.SetColor(clWindowText);
    F.SetStyle(0);
    F.SetCharset(DEFAULT_CHARSET);
    F.SetPitch(fpDefault);
    F.SetOrientation(0);
    // Changing PixelsPerInch alone sends no notification, so it is counted among the unchanged
    // values and then restored to 96.
    F.SetPixelsPerInch(120);
    Expect("unchanged values", 0);
    F.SetPixelsPerInch(96);
    F.SetName("Arial");
    Expect("Name", 1);
    F.SetHeight(-20);
    Expect("Height", 1);
    // Height -20 at 96 pixels per inch is 15 point, so setting 20 point changes Height and
    // notifies once.
    F.SetSize(20);
    Expect("Size", 1);
    F.SetColor(clRed);
    Expect("Color", 1);
    F.SetStyle(FontStyles({fsItalic}));
    Expect("Style", 1);
    F.SetCharset(ANSI_CHARSET);
    Expect("Charset", 1);
    F.SetPitch(fpFixed);
    Expect("Pitch", 1);
    F.SetOrientation(900);
    Expect("Orientation", 1);
    QCOMPARE(C.LastSender, static_cast<TPersistent*>(&F));

    TPen P;
    TChangeCounter PC(P);
    P.SetColor(clBlack);
    P.SetMode(pmCopy);
    P.SetStyle(psSolid);
    P.SetWidth(1);
    QCOMPARE(PC.Count, 0);
    P.SetColor(clRed);
    P.SetMode(pmNot);
    P.SetStyle(psDot);
    P.SetWidth(3);
    QCOMPARE(PC.Count, 4);

    TBrush B;
    TChangeCounter BC(B);
    B.SetColor(clWhite);
    B.SetStyle(bsSolid);
    // An empty image is the brush's starting bitmap, so setting it is not a change.
    B.SetBitmap(QImage());
    QCOMPARE(BC.Count, 0);
    B.SetColor(clBlue);
    B.SetStyle(bsCross);
    QImage Pattern(8, 8, QImage::Format_RGB32);
    Pattern.fill(Qt::red);
    B.SetBitmap(Pattern);
    // The same image set a second time is not a change, which leaves three calls: colour, style
    // and first bitmap.
    B.SetBitmap(Pattern);
    QCOMPARE(BC.Count, 3);
    // Clearing the bitmap back to an empty image is a change and notifies once.
    B.SetBitmap(QImage());
    QCOMPARE(BC.Count, 4);
  }

  // Assign copies every published value, sends one notification however many fields changed, and
  // sends none when nothing differs.
  void assignCopiesAndNotifiesOnce() {
    TFont A;
    A.SetName("Courier New");
    A.SetHeight(-17);
    A.SetColor(clNavy);
    A.SetStyle(FontStyles({fsBold, fsStrikeOut}));
    A.SetCharset(SYMBOL_CHARSET);
    A.SetPitch(fpFixed);
    A.SetOrientation(450);
    TFont B;
    TChangeCounter C(B);
    // Seven fields differ from a new font, yet only one notification arrives.
    B.Assign(&A);
    QCOMPARE(C.Count, 1);
    QCOMPARE(B.Name(), A.Name());
    QCOMPARE(B.Height(), -17);
    QCOMPARE(B.Color(), clNavy);
    QCOMPARE(B.Style(), A.Style());
    QCOMPARE(B.Charset(), SYMBOL_CHARSET);
    QCOMPARE(B.Pitch(), fpFixed);
    QCOMPARE(B.Orientation(), 450);
    B.Assign(&A);
    QCOMPARE(C.Count, 1);  // nothing changed

    TPen P1;
    P1.SetColor(clRed);
    P1.SetMode(pmXor);
    P1.SetStyle(psDashDot);
    P1.SetWidth(4);
    TPen P2;
    TChangeCounter PC(P2);
    P2.Assign(&P1);
    QCOMPARE(PC.Count, 1);
    QCOMPARE(P2.Color(), clRed);
    QCOMPARE(P2.Mode(), pmXor);
    QCOMPARE(P2.Style(), psDashDot);
    QCOMPARE(P2.Width(), 4);

    TBrush B1;
    B1.SetColor(clAqua);
    B1.SetStyle(bsBDiagonal);
    QImage Pattern(4, 4, QImage::Format_RGB32);
    Pattern.fill(Qt::green);
    B1.SetBitmap(Pattern);
    TBrush B2;
    TChangeCounter BC(B2);
    B2.Assign(&B1);
    QCOMPARE(BC.Count, 1);
    QCOMPARE(B2.Color(), clAqua);
    QCOMPARE(B2.Style(), bsBDiagonal);
    // The bitmap is copied too, and the copy compares equal to the source image.
    QCOMPARE(B2.Bitmap(), Pattern);

    // Different classes do not mix.
    QVERIFY_THROWS_EXCEPTION(EConvertError, B2.Assign(&P1));
    // A null source also raises EConvertError, and neither failed Assign notifies the target
    // brush.
    QVERIFY_THROWS_EXCEPTION(EConvertError, A.Assign(nullptr));
    QCOMPARE(BC.Count, 1);
  }

  // Converts fonts to QFont and checks the resolved face, pixel scaling, styles, cell height and
  // pitch.
  void qtFontResolves() {
    TFont F;  // "MS Sans Serif" is not installed here
    const QFont Q = F.ToQFont();
    QCOMPARE(Q.family(), QString("MS Sans Serif"));
    // Height -11 becomes pixelSize 11 at the font's own 96 pixels per inch.
    QCOMPARE(Q.pixelSize(), 11);
    const QFontInfo Info(Q);
    // The requested face is absent, so QFontInfo reports whichever installed family Qt chose
    // instead, and the pixel size still holds.
    QVERIFY2(QFontDatabase::families().contains(Info.family()), qPrintable(Info.family()));
    QCOMPARE(Info.pixelSize(), 11);
    // Pixel heights scale to the device's resolution.
    QCOMPARE(F.ToQFont(192).pixelSize(), 22);
    F.SetPixelsPerInch(120);
    QCOMPARE(F.ToQFont(120).pixelSize(), 11);
    QCOMPARE(F.ToQFont(240).pixelSize(), 22);

    F.SetStyle(FontStyles({fsBold, fsItalic, fsUnderline, fsStrikeOut}));
    const QFont S = F.ToQFont();
    QVERIFY(S.bold());
    QVERIFY(S.italic());
    QVERIFY(S.underline());
    QVERIFY(S.strikeOut());

    // A positive Height is the cell height: the em size is smaller and the
    // whole cell fits.
    TFont Cell;
    // Height 30 is a cell height. The chosen pixel size must fit inside 30 pixels, and one pixel
    // more must not fit, so it is the largest size that fits.
    Cell.SetHeight(30);
    const QFont C = Cell.ToQFont();
    QVERIFY(C.pixelSize() < 30);
    QVERIFY(C.pixelSize() >= 20);
    QVERIFY(QFontMetrics(C).height() <= 30);
    QFont Bigger(C);
    Bigger.setPixelSize(C.pixelSize() + 1);
    QVERIFY(QFontMetrics(Bigger).height() > 30);

    TFont Fixed;
    // The face does not exist, so the fixed pitch alone has to produce a monospaced fallback,
    // where four narrow and four wide letters have equal advance.
    Fixed.SetName("No Such Mono Face");
    Fixed.SetPitch(fpFixed);
    const QFontMetrics FixedMetrics(Fixed.ToQFont());
    QCOMPARE(FixedMetrics.horizontalAdvance("iiii"), FixedMetrics.horizontalAdvance("MMMM"));
    // The default font is proportional, so 'i' must be narrower than 'M'.
    const QFontMetrics Proportional(TFont().ToQFont());
    QVERIFY(Proportional.horizontalAdvance("iiii") < Proportional.horizontalAdvance("MMMM"));
  }

  // Equal fonts share one Qt font; any difference, including what a font
  // leaves to the device, keeps them apart.
  void equalFontsShareOneQtFont() {
    TFont A, B;
    // isCopyOf is true only when the two QFonts share one private data block, so two default fonts
    // must hand out the same shared font.
    QVERIFY(A.ToQFont().isCopyOf(B.ToQFont()));
    B.SetStyle(FontStyles({fsBold}));
    const QFont Bold = B.ToQFont();
    QVERIFY(Bold.bold());
    QVERIFY(!A.ToQFont().bold());
    QVERIFY(!Bold.isCopyOf(A.ToQFont()));
    // The same font at another device resolution is a different Qt font, with a different pixel
    // size.
    QVERIFY(!A.ToQFont(192).isCopyOf(A.ToQFont(96)));
    QCOMPARE(A.ToQFont(192).pixelSize(), 22);
    B.SetStyle(0);
    // Once B's style is cleared again it equals A, and the two share data once more.
    QVERIFY(B.ToQFont().isCopyOf(A.ToQFont()));

    // Changing a copy leaves the shared font alone.
    QFont Changed = A.ToQFont();
    // QFont detaches on write, so this edit leaves the shared font that A and B return unchanged.
    Changed.setItalic(true);
    QVERIFY(!A.ToQFont().italic());
    QVERIFY(!B.ToQFont().italic());

    QFont Plain(QStringLiteral("Shared Font Test"));
    Plain.setPixelSize(13);
    QFont Explicit(Plain);
    // Setting weight to its current value keeps the fonts equal but marks weight as explicitly set
    // in resolveMask. SharedFont must preserve that mask rather than return a font that is merely
    // equal.
    Explicit.setWeight(QFont::Normal);  // equal, but no longer left to the device
    QCOMPARE(Explicit, Plain);
    QVERIFY(Explicit.resolveMask() != Plain.resolveMask());
    // Two equal fonts with the same mask share one result.
    QVERIFY(SharedFont(Plain).isCopyOf(SharedFont(QFont(Plain))));
    QCOMPARE(SharedFont(Explicit).resolveMask(), Explicit.resolveMask());

    // Another thread gets its own font, never the one this thread draws with.
    QFont Equal(Plain.family());
    // Built separately, but equal to Plain with the same mask, so it shares with Plain on this
    // thread.
    Equal.setPixelSize(13);
    QVERIFY(SharedFont(Equal).isCopyOf(SharedFont(Plain)));
    QFont FromThread;
    // The lambda captures by reference, so the thread is joined before FromThread is read; wait
    // returns false if that takes more than ten seconds.
    std::unique_ptr<QThread> T(QThread::create([&] { FromThread = SharedFont(Equal); }));
    T->start();
    QVERIFY(T->wait(10000));
    // On the other thread, SharedFont handed back its own argument rather than the font this
    // thread already holds.
    QVERIFY(FromThread.isCopyOf(Equal));
    QVERIFY(!FromThread.isCopyOf(SharedFont(Plain)));
  }

  // Equal pens and brushes share their data; any difference keeps them apart,
  // also once many others have pushed them out of the recent ones.
  void equalPensAndBrushesShareData() {
    // Identical pen arguments must yield pens that share one data pointer.
    const QPen A = SharedPen(Qt::red, 2, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    const QPen B = SharedPen(Qt::red, 2, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    QCOMPARE(A, QPen(QBrush(Qt::red), 2, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
    // data_ptr is non-const, so the const pens are cast to reach it, and only the pointers are
    // compared.
    QCOMPARE(const_cast<QPen&>(A).data_ptr(), const_cast<QPen&>(B).data_ptr());
    QCOMPARE(SharedPen(Qt::blue, 1), QPen(Qt::blue));
    // Changing any one of width, alpha, dash style, cap or join gives a pen that differs from A.
    for (const QPen& Other :
         {SharedPen(Qt::red, 3, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin),
          SharedPen(QColor(255, 0, 0, 128), 2, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin),
          SharedPen(Qt::red, 2, Qt::DotLine, Qt::FlatCap, Qt::MiterJoin),
          SharedPen(Qt::red, 2, Qt::DashLine, Qt::RoundCap, Qt::MiterJoin),
          SharedPen(Qt::red, 2, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin)})
      QVERIFY(Other != A);

    // A changed copy leaves the shared pen alone.
    QPen Changed = B;
    // setWidthF detaches the copy, so a new request for the original pen still returns width 2.
    Changed.setWidthF(7);
    QCOMPARE(SharedPen(Qt::red, 2, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin).widthF(), 2.0);

    const QBrush S = SharedBrush(Qt::green);
    QCOMPARE(S, QBrush(Qt::green));
    QCOMPARE(SharedBrush(Qt::green, Qt::CrossPattern), QBrush(Qt::green, Qt::CrossPattern));
    QVERIFY(SharedBrush(Qt::green, Qt::CrossPattern) != S);
    // Equal brushes must share one data block as well.
    QCOMPARE(const_cast<QBrush&>(S).data_ptr().get(), SharedBrush(Qt::green).data_ptr().get());

    // These hundred distinct pens and brushes are asked for before the originals are requested
    // again below.
    for (int K = 0; K < 100; ++K) {
      const QColor C(K, 255 - K, 7);
      QCOMPARE(SharedPen(C, K / 4.0), QPen(QBrush(C), K / 4.0));
      QCOMPARE(SharedBrush(C), QBrush(C));
    }
    // After that run of other requests, the pen and brush must still come back with exactly the
    // original values.
    QCOMPARE(SharedPen(Qt::red, 2, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin), A);
    QCOMPARE(SharedBrush(Qt::green), QBrush(Qt::green));
  }

  // FromQFont takes the family, pixel height and styles from a QFont and notifies only when
  // something changes.
  void fromQFont() {
    QFont Q("DejaVu Serif");
    // A pixel size of 15 becomes Height -15.
    Q.setPixelSize(15);
    Q.setBold(true);
    Q.setUnderline(true);
    TFont F;
    TChangeCounter C(F);
    F.FromQFont(Q);
    QCOMPARE(C.Count, 1);
    QCOMPARE(F.Name(), QString("DejaVu Serif"));
    QCOMPARE(F.Height(), -15);
    QCOMPARE(F.Style(), FontStyles({fsBold, fsUnderline}));
    // Reading the same QFont again changes nothing and sends no notification.
    F.FromQFont(Q);
    QCOMPARE(C.Count, 1);
    // A font given in points is converted at 96 pixels per inch: 12*96/72 = 16 gives Height -16,
    // which reads back as Size 12.
    QFont Points("DejaVu Sans");
    Points.setPointSize(12);
    F.FromQFont(Points);
    QCOMPARE(F.Height(), -16);
    QCOMPARE(F.Size(), 12);
  }
};

// Generates main, which creates the application object QtTest needs and runs every private slot in
// order, once per data row where a _data slot exists.
QTEST_MAIN(TestGraphics)
#include "tst_graphics.moc"
