/*
 * Configures and draws the rulers. A ruler keeps its units, divisions, colours, tick lengths,
 * offset and font, and turns them into a tick spacing in pixels (TickSpacing, with Factor choosing
 * how many units one labelled step covers at the current zoom) and into labels (TickLabel). Every
 * setter that alters the look calls the virtual Changed, which in the base only re-clamps the
 * strip thickness to MinimumSize. TDiagramRuler takes scale, units, resolution, offset and zoom
 * from its diagram and reports each change to it. Draw reads all of this at paint time, fills the
 * strip, then draws grid lines, ticks and labels, and restores the canvas state afterwards.
 */
#include "editor/DiagramRuler.h"

#include "editor/dgDiagram.h"
#include "geometry/DiagramUtils.h"
#include "platform/Canvas.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

const TEnumInfo& RulerUnitsInfo() {
  // The names follow the order of TRulerUnits, from unMili to unPixel.
  static const TEnumInfo Info("TRulerUnits", {"unMili", "unCenti", "unInch", "unPixel"});
  return Info;
}

// ---------------------------------------------------------------- TCustomRuler

const TClassInfo& TCustomRuler::StaticClassInfo() {
  using R = TCustomRuler;
  // Units comes before Divisions: reading Units resets Divisions.
  static const TClassInfo Info =
      TClassBuilder<R>("TCustomRuler", &TPersistent::StaticClassInfo())
          .Bool("Visible", &R::Visible, &R::SetVisible, false)
          .Enum("Units", RulerUnitsInfo(), &R::Units, &R::SetUnits, std::optional(unCenti))
          .Int("Divisions", &R::Divisions, &R::SetDivisions)
          .Stored([](const R* I) { return I->Divisions() != DefaultDivisions(I->Units()); })
          .Object("Font", &R::Font)
          .Int("MinorTickLength", &R::MinorTickLength, &R::SetMinorTickLength, 4)
          .Int("MajorTickLength", &R::MajorTickLength, &R::SetMajorTickLength, 6)
          .Ident("Color", TPropKind::Color, ColorIdentMap(), &R::Color, &R::SetColor, clWhite)
          .Ident("TickColor", TPropKind::Color, ColorIdentMap(), &R::TickColor, &R::SetTickColor,
                 clBlack)
          .Ident("GridColor", TPropKind::Color, ColorIdentMap(), &R::GridColor, &R::SetGridColor,
                 clSilver)
          .Int("Size", &R::Size, &R::SetSize)
          .Float("Offset", &R::Offset, &R::SetOffset)
          .Bool("Inverse", &R::Inverse, &R::SetInverse, false)
          .Bool("AutoFactor", &R::AutoFactor, &R::SetAutoFactor, true)
          .Build();
  return Info;
}

TCustomRuler::TCustomRuler(TRulerPosition APosition)
    : FPosition(APosition), FFont(std::make_unique<TFont>()) {
  FFont->SetName(QStringLiteral("Arial"));
  FFont->SetSize(7);
  MakeFonts();
  // The change callback is hooked only after the font is set up, so setting the name and size
  // above cannot reach FontChanged during construction.
  FFont->OnChange = [this](TPersistent*) { FontChanged(); };
}

TCustomRuler::~TCustomRuler() {
  // The callback captures this; clearing it keeps any later use of it from calling into a ruler
  // that is going away.
  FFont->OnChange = nullptr;
}

// Ticks per labelled step for each unit: eighths of an inch, tenths of a 50-pixel step, and fifths
// of the centimetre-sized step that millimetres and centimetres share.
int TCustomRuler::DefaultDivisions(TRulerUnits AUnits) {
  switch (AUnits) {
    case unInch:
      return 8;
    case unPixel:
      return 10;
    default:
      return 5;
  }
}

// Restores the same values the initialisers and the constructor give, but calls no setter, so
// neither Changed nor VisibleChanged runs.
void TCustomRuler::Reset() {
  FVisible = false;
  FUnits = unCenti;
  FDivisions = 5;
  FMinorTickLength = 4;
  FMajorTickLength = 6;
  FColor = clWhite;
  FTickColor = clBlack;
  FGridColor = clSilver;
  FOffset = 0;
  FInverse = false;
  FAutoFactor = true;
  {
    TFont F;
    F.SetName(QStringLiteral("Arial"));
    F.SetSize(7);
    // The callback is taken out while the font is assigned so the assignment cannot run
    // FontChanged; MakeFonts below rebuilds the label fonts instead.
    auto Saved = std::move(FFont->OnChange);
    FFont->Assign(&F);
    FFont->OnChange = std::move(Saved);
  }
  MakeFonts();
  // Zero makes the next Size call measure the minimum thickness again.
  FSize = 0;
}

void TCustomRuler::MakeFonts() {
  // Both label fonts are copies of Font that differ only in orientation (0 and 900). They are
  // rebuilt whole whenever Font changes, so they never have to be kept in step field by field.
  FUprightFont = std::make_unique<TFont>();
  FUprightFont->Assign(FFont.get());
  FUprightFont->SetOrientation(0);
  FRotatedFont = std::make_unique<TFont>();
  FRotatedFont->Assign(FFont.get());
  FRotatedFont->SetOrientation(900);
}

void TCustomRuler::FontChanged() {
  MakeFonts();
  Changed();
}

void TCustomRuler::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  VisibleChanged();
}

void TCustomRuler::SetUnits(TRulerUnits Value) {
  // Values outside the enum are ignored. A new unit always brings its default Divisions, e.g.
  // unInch gives 8, which is why Units has to be read before Divisions.
  if (Value < unMili || Value > unPixel || FUnits == Value) return;
  FUnits = Value;
  FDivisions = DefaultDivisions(Value);
  Changed();
}

void TCustomRuler::SetDivisions(int Value) {
  // At least 1, because Draw and TickLabel divide by FDivisions and take remainders with it.
  Value = std::max(1, Value);
  if (FDivisions == Value) return;
  FDivisions = Value;
  Changed();
}

void TCustomRuler::SetFont(const TFont* Value) {
  if (Value) FFont->Assign(Value);
}

void TCustomRuler::SetMinorTickLength(int Value) {
  Value = std::max(0, Value);
  if (FMinorTickLength == Value) return;
  FMinorTickLength = Value;
  Changed();
}

void TCustomRuler::SetMajorTickLength(int Value) {
  Value = std::max(0, Value);
  if (FMajorTickLength == Value) return;
  FMajorTickLength = Value;
  Changed();
}

void TCustomRuler::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TCustomRuler::SetTickColor(TColor Value) {
  if (FTickColor == Value) return;
  FTickColor = Value;
  Changed();
}

void TCustomRuler::SetGridColor(TColor Value) {
  if (FGridColor == Value) return;
  FGridColor = Value;
  Changed();
}

int TCustomRuler::Size() const {
  // Size is const but fills the mutable FSize on first use. MinimumSize gives 0 without a GUI
  // application, and a later call measures again while the stored size is still 0.
  if (FSize <= 0) FSize = MinimumSize();
  return FSize;
}

void TCustomRuler::SetSize(int Value) {
  // Compared with the raw stored size; SetRulerSize then raises the value to the minimum, so
  // asking for 5 when the labels need 17 stores 17.
  if (Value == FSize) return;
  SetRulerSize(Value);
  Changed();
}

void TCustomRuler::SetOffset(double Value) {
  if (!std::isfinite(Value) || FOffset == Value) return;
  FOffset = Value;
  Changed();
}

void TCustomRuler::SetInverse(bool Value) {
  if (FInverse == Value) return;
  FInverse = Value;
  Changed();
}

void TCustomRuler::SetAutoFactor(bool Value) {
  if (FAutoFactor == Value) return;
  FAutoFactor = Value;
  Changed();
}

void TCustomRuler::SetZoom(int Value) {
  Value = std::clamp(Value, 1, 1000);
  if (FZoom == Value) return;
  FZoom = Value;
  Changed();
}

void TCustomRuler::Changed() {
  // The base only clamps the stored size again, so a font, tick length or scale change that raises
  // the minimum also thickens the strip; the size never shrinks here.
  SetRulerSize(FSize);
}

void TCustomRuler::SetRulerSize(int ASize) {
  // Never below zero or the minimum; with FSize 0 this gives exactly MinimumSize.
  FSize = std::max({0, ASize, MinimumSize()});
}

int TCustomRuler::MinimumSize() const {
  // Font metrics need a GUI application, so without one the minimum is 0.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  // Measured at a fixed 96 dots per inch, and only the tick part is scaled: text 11 pixels high,
  // scale 1.5 and minor ticks 4 give 11 + 6 = 17.
  const QFontMetrics M(FUprightFont->ToQFont(96));
  const QRect R = M.boundingRect(QStringLiteral("0123456789.,"));
  // The taller of the box around the label characters and the font's ascent plus descent.
  const int Text = std::max(R.height(), M.ascent() + M.descent());
  return static_cast<int>(std::lround(Text + GetScale() * FMinorTickLength));
}

int TCustomRuler::GetPixelsPerInch() const {
  if (auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* S = App->primaryScreen()) return static_cast<int>(std::lround(S->logicalDotsPerInch()));
  return 96;
}

int TCustomRuler::GetPixelOffset() const {
  return RoundToPixel(FOffset);
}

double TCustomRuler::Factor() const {
  // Without AutoFactor one labelled step is always one unit.
  if (!FAutoFactor) return 1;
  const int Z = GetZoom();
  struct TStep {
    int UpTo;
    double Factor;
  };
  // The first row whose UpTo is at least the zoom gives the units per labelled step: zoom 100
  // gives 1, zoom 30 gives 4, zoom 200 gives 0.5. This keeps the pixel distance between labels in
  // a similar range as the zoom changes.
  static constexpr TStep Steps[] = {{1, 100},   {2, 50},    {5, 25},    {8, 20},   {12, 10},
                                    {25, 5},    {35, 4},    {50, 2},    {125, 1},  {300, 0.5},
                                    {400, 0.25}, {500, 0.2}, {1000, 0.1}};
  for (const TStep& S : Steps)
    if (Z <= S.UpTo) return S.Factor;
  return 0.1;
}

double TCustomRuler::TickSpacing() const {
  const double Z = GetZoom() / 100.0;
  const double Div = FDivisions;
  double Base = 0;
  // Pixels per labelled step, divided by Divisions, then times Factor. At 96 dots per inch,
  // unCenti, 5 divisions and zoom 100, that is 96 / 5 / 2.54 = 7.56 pixels per tick with labels
  // one centimetre apart. At zoom 50 the factor 2 brings the spacing back to 7.56, with labels 2
  // cm apart.
  switch (GetUnits()) {
    case unInch:
      Base = GetPixelsPerInch() / Div * Z;
      break;
    case unPixel:
      // A labelled pixel step is 50 pixels at zoom 100.
      Base = 50 / Div * Z;
      break;
    // Millimetres use the centimetre spacing; LabelFactor multiplies their labels by 10 instead.
    default:
      Base = GetPixelsPerInch() / Div * Z / 2.54;
      break;
  }
  return Base * Factor();
}

double TCustomRuler::LabelFactor() const {
  // The value each labelled step adds to the labels: Factor units, times 10 for millimetres on the
  // centimetre spacing and times 50 for the 50-pixel step.
  switch (GetUnits()) {
    case unMili:
      return Factor() * 10;
    case unPixel:
      return Factor() * 50;
    default:
      return Factor();
  }
}

QString TCustomRuler::TickLabel(int I) const {
  // Integer division. Draw asks only for labelled ticks, whose index is a multiple of Divisions,
  // so nothing is lost: tick 15 with 5 divisions in millimetres at factor 1 gives 3 × 10 = 30.
  const double V = (I / FDivisions) * LabelFactor();
  // Up to two decimals, none trailing.
  QString S = QString::number(V, 'f', 2);
  while (S.endsWith('0')) S.chop(1);
  // Once its zeros and then its point are cut, "30.00" becomes "30", while "2.50" becomes "2.5".
  if (S.endsWith('.')) S.chop(1);
  // A small negative value formats as "-0.00" and would otherwise read "-0".
  if (S == QLatin1String("-0")) S = QStringLiteral("0");
  return S;
}

namespace {

// The remainder stays in 0..B-1 for the negative indices before the origin, e.g. PosMod(-3, 5) =
// 2, so tick classes repeat the same way on both sides of 0.
int PosMod(int64_t A, int B) {
  const int64_t R = A % B;
  return static_cast<int>(R < 0 ? R + B : R);
}

// Keeps the canvas pen, brush and font as they were.
struct TRulerCanvasState {
  TCanvas* C;
  TPen Pen;
  TBrush Brush;
  TFont Font;
  // Copies are taken on entry and put back by the destructor, so every return path of Draw leaves
  // the canvas pen, brush and font as it found them.
  explicit TRulerCanvasState(TCanvas* ACanvas) : C(ACanvas) {
    Pen.Assign(C->Pen());
    Brush.Assign(C->Brush());
    Font.Assign(C->Font());
  }
  ~TRulerCanvasState() {
    C->SetPen(&Pen);
    C->SetBrush(&Brush);
    C->SetFont(&Font);
  }
};

}  // namespace

void TCustomRuler::Draw(TCanvas* ACanvas, const QRect& ARect, bool ADrawGrid, int ARulerRange,
                        int AMaxSize, int ATempOffset) {
  if (!ACanvas || ARect.isEmpty()) return;
  // The thickness is measured here if nothing has asked for it yet.
  if (FSize <= 0) Size();
  TRulerCanvasState State(ACanvas);
  const bool Top = FPosition == rpTop;

  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->Brush()->SetColor(FColor);
  ACanvas->FillRect(ARect);
  // Left rulers use the turned font. The brush is cleared after the fill so labels get no
  // background box.
  ACanvas->SetFont(Top ? FUprightFont.get() : FRotatedFont.get());
  ACanvas->Font()->SetColor(FTickColor);
  ACanvas->Brush()->SetStyle(bsClear);

  const double S = TickSpacing();
  const double Scale = GetScale();
  // With a spacing that is not positive or not finite the index range below has no meaning, so
  // only the background is drawn.
  if (!(S > 0) || !std::isfinite(S)) return;

  // Grid interval: every B-th tick, while ticks are closer than 10 pixels
  // (scaled); irregular when B no longer divides the labelled step.
  int B = 1;
  bool Irregular = false;
  // B doubles until B ticks span at least 10 scaled pixels. With spacing 3, scale 1 and 8
  // divisions, B goes to 2, then 4, and stops (12 ≥ 10), so every 4th tick gets a grid line. With
  // 5 divisions, B = 2 already fails to divide 5, so the grid falls back to labelled ticks and
  // step midpoints.
  while (10 * Scale > B * S) {
    B *= 2;
    if (FDivisions % B != 0) {
      Irregular = true;
      break;
    }
  }

  // Start..End runs along the ruler. Outer is the edge away from the diagram and Inner the edge
  // next to it, where ticks and grid lines begin.
  const int Start = Top ? ARect.left() : ARect.top();
  const int End = Top ? ARect.left() + ARect.width() : ARect.top() + ARect.height();
  const int Outer = Top ? ARect.top() : ARect.left();
  const int Inner = Top ? ARect.top() + ARect.height() : ARect.left() + ARect.width();
  const int Thickness = Inner - Outer;
  // Too many ticks to tell apart: the strip stays plain.
  if ((End - Start) / S > 100000) return;

  // Pixel of tick 0, moved back by the offset and the scroll position. With Inverse it sits
  // ARulerRange further on and the indices count backwards.
  double Origin = double(Start) - GetPixelOffset() - ATempOffset;
  if (FInverse) Origin += ARulerRange;
  const double Dir = FInverse ? -1 : 1;
  auto Pos = [&](double I) { return Origin + Dir * I * S; };
  // Lowest and highest tick indices whose positions can fall inside Start..End, in either
  // direction.
  const double Lo = FInverse ? std::floor((Origin - End) / S) : std::floor((Start - Origin) / S);
  const double Hi = FInverse ? std::ceil((Origin - Start) / S) : std::ceil((End - Origin) / S);
  constexpr double Limit = 1e9;
  // Keeps the indices well inside the range of the int labels and of the int64 casts.
  if (!(std::abs(Lo) < Limit && std::abs(Hi) < Limit)) return;
  // The grid starts one labelled step early, so the midpoint line of a step whose labelled tick
  // lies before Start is still found.
  const int64_t First = static_cast<int64_t>(Lo) - FDivisions;
  const int64_t Last = static_cast<int64_t>(Hi);

  auto Line = [&](int At, int From, int To) {  // across the strip direction
    if (Top) {
      ACanvas->MoveTo(At, From);
      ACanvas->LineTo(At, To);
    } else {
      ACanvas->MoveTo(From, At);
      ACanvas->LineTo(To, At);
    }
  };

  // Grid lines first, so that ticks and labels stay on the strip.
  if (ADrawGrid && AMaxSize > 0) {
    ACanvas->Pen()->SetStyle(psDot);
    ACanvas->Pen()->SetWidth(1);
    ACanvas->Pen()->SetColor(FGridColor);
    std::vector<double> Minor;
    for (int64_t I = First; I <= Last; ++I) {
      const double P = Pos(double(I));
      const int M = PosMod(I, FDivisions);
      // Labelled ticks get a dotted canvas line. In the irregular case the midpoint of the
      // following step is collected too; otherwise every B-th tick in between is collected.
      if (M == 0) {
        const int X = static_cast<int>(std::lround(P));
        if (X >= Start && X < End) Line(X, Inner, Inner + AMaxSize);
        if (Irregular) Minor.push_back(P + Dir * FDivisions * S / 2);
      } else if (!Irregular && M % B == 0) {
        Minor.push_back(P);
      }
    }
    // The finer lines go through the painter directly, with antialiasing and a half-pixel centre
    // (round + 0.5), so a 1-pixel dotted line covers exactly one pixel column or row. Save and
    // restore keep the canvas's own painter state.
    if (QPainter* Painter = ACanvas->Handle(); Painter && !Minor.empty()) {
      Painter->save();
      // The clip is in device pixels: set it before the transform.
      Painter->resetTransform();
      if (ACanvas->HasClip())
        Painter->setClipRegion(ACanvas->ClipRegion());
      else
        Painter->setClipping(false);
      Painter->setTransform(ACanvas->DeviceTransform());
      Painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
      Painter->setRenderHint(QPainter::Antialiasing, true);
      QPen Pen(ColorToQColor(FGridColor), 1, Qt::DotLine);
      Painter->setPen(Pen);
      for (double P : Minor) {
        // Collected positions were not range-checked, including those from the extra step before
        // Lo.
        if (P < Start || P >= End) continue;
        const double C = std::round(P) + 0.5;
        if (Top)
          Painter->drawLine(QPointF(C, Inner), QPointF(C, Inner + AMaxSize));
        else
          Painter->drawLine(QPointF(Inner, C), QPointF(Inner + AMaxSize, C));
      }
      Painter->restore();
    }
  }

  ACanvas->Pen()->SetStyle(psSolid);
  ACanvas->Pen()->SetWidth(1);
  ACanvas->Pen()->SetColor(FTickColor);
  const bool EvenDivisions = FDivisions % 2 == 0;
  // Ticks start at Lo, not First: the extra step was only needed for grid midpoints.
  for (int64_t I = static_cast<int64_t>(Lo); I <= Last; ++I) {
    const int X = static_cast<int>(std::lround(Pos(double(I))));
    if (X < Start || X >= End) continue;
    const int M = PosMod(I, FDivisions);
    int Length;
    // Labelled ticks span the whole strip. With even Divisions the half step gets the major length
    // (tick 5 of 10); odd Divisions such as 5 have only minor ticks between labels. Lengths scale
    // with GetScale and are capped at the thickness.
    if (M == 0)
      Length = Thickness;
    else if (EvenDivisions && M % (FDivisions / 2) == 0)
      Length = static_cast<int>(std::lround(FMajorTickLength * Scale));
    else
      Length = static_cast<int>(std::lround(FMinorTickLength * Scale));
    Length = std::min(Length, Thickness);
    // Drawn from the pixel just inside the inner edge towards the outer one.
    if (Length > 0) Line(X, Inner - 1, Inner - 1 - Length);
    if (M != 0) continue;
    const QString Label = TickLabel(static_cast<int>(I));
    const int W = ACanvas->TextWidth(Label);
    if (Top) {
      // The label starts 2 pixels past the tick in the ruler's direction; with Inverse it ends 2
      // pixels before the tick.
      ACanvas->TextOut(FInverse ? X - 2 - W : X + 2, Outer, Label);
    } else {
      // Turned a quarter counter-clockwise: the text runs upwards from Y.
      ACanvas->TextOut(Outer, FInverse ? X - 2 : X + 2 + W, Label);
    }
  }
}

void TCustomRuler::Assign(const TPersistent* Source) {
  auto* S = dynamic_cast<const TCustomRuler*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  if (S == this) return;
  // Copied through the setters, so each difference runs Changed. Units goes first because SetUnits
  // resets Divisions. Position and zoom are not copied.
  SetUnits(S->FUnits);
  SetDivisions(S->FDivisions);
  SetFont(S->FFont.get());
  SetMinorTickLength(S->FMinorTickLength);
  SetMajorTickLength(S->FMajorTickLength);
  SetColor(S->FColor);
  SetTickColor(S->FTickColor);
  SetGridColor(S->FGridColor);
  SetSize(S->FSize);
  SetOffset(S->FOffset);
  SetInverse(S->FInverse);
  SetAutoFactor(S->FAutoFactor);
  // Visible goes last, through VisibleChanged.
  SetVisible(S->FVisible);
}

// ---------------------------------------------------------------- TDiagramRuler

const TClassInfo& TDiagramRuler::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TDiagramRuler>("TDiagramRuler", &TCustomRuler::StaticClassInfo()).Build();
  return Info;
}

TDiagramRuler::TDiagramRuler(TdgDiagram* ADiagram, TRulerPosition APosition)
    : TCustomRuler(APosition), FDiagram(ADiagram) {}

double TDiagramRuler::GetScale() const {
  // The diagram's screen DPI ratio; without a diagram, the base's 1.
  return FDiagram ? FDiagram->ScreenDPIRatio() : 1.0;
}

TRulerUnits TDiagramRuler::GetUnits() const {
  // With RulerAutoUnit the units follow the diagram's measurement unit; any other unit value falls
  // back to the ruler's own.
  if (FDiagram && FDiagram->RulerAutoUnit()) {
    switch (FDiagram->MeasUnit()) {
      case duMili:
        return unMili;
      case duCenti:
        return unCenti;
      case duInch:
        return unInch;
    }
  }
  return TCustomRuler::GetUnits();
}

void TDiagramRuler::Changed() {
  // The size is re-clamped before the diagram hears of the change, so it lays out with the new
  // thickness.
  TCustomRuler::Changed();
  if (FDiagram) FDiagram->RulerChanged(this);
}

void TDiagramRuler::VisibleChanged() {
  // Only the diagram is told, since showing or hiding changes the room taken, not the size.
  if (FDiagram) FDiagram->RulerChanged(this);
}

int TDiagramRuler::GetPixelsPerInch() const {
  if (!FDiagram) return TCustomRuler::GetPixelsPerInch();
  // IgnoreScreenDPI fixes the resolution at 96.
  if (FDiagram->IgnoreScreenDPI()) return 96;
  return static_cast<int>(std::lround(FDiagram->ScreenDPI()));
}

int TDiagramRuler::GetPixelOffset() const {
  if (!FDiagram) return TCustomRuler::GetPixelOffset();
  // The offset is scaled by zoom and DPI ratio before rounding: offset 10 with zoom ratio 2 and
  // DPI ratio 1.5 gives RoundToPixel(30).
  return RoundToPixel(FDiagram->ZoomRatio() * Offset() * FDiagram->ScreenDPIRatio());
}

int TDiagramRuler::GetZoom() const {
  // Clamped to 1..1000 like SetZoom, the range the Factor table covers.
  return FDiagram ? std::clamp(FDiagram->Zoom(), 1, 1000) : TCustomRuler::GetZoom();
}
