// The rulers along the top and left edges of the editor: ticks and labels in
// millimetres, centimetres, inches or pixels, and the grid lines they draw
// across the diagram when the snap grid asks for them.
#pragma once

#include "platform/Classes.h"
#include "platform/Graphics.h"

#include <QRect>
#include <memory>

class TCanvas;
class TdgDiagram;

enum TRulerUnits { unMili, unCenti, unInch, unPixel };
enum TRulerPosition { rpTop, rpLeft };

const TEnumInfo& RulerUnitsInfo();  // "TRulerUnits"

class TCustomRuler : public TPersistent {
  T_CLASS(TCustomRuler)
 public:
  explicit TCustomRuler(TRulerPosition APosition);
  ~TCustomRuler() override;

  TRulerPosition Position() const { return FPosition; }

  // Showing or hiding changes only the room the ruler takes, not its size.
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TRulerUnits Units() const { return FUnits; }
  // Also resets Divisions to the unit's default.
  void SetUnits(TRulerUnits Value);
  // Ticks per labelled unit; at least 1.
  int Divisions() const { return FDivisions; }
  void SetDivisions(int Value);
  static int DefaultDivisions(TRulerUnits AUnits);
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value);
  // Tick lengths in pixels at 96 dots per inch; not negative.
  int MinorTickLength() const { return FMinorTickLength; }
  void SetMinorTickLength(int Value);
  int MajorTickLength() const { return FMajorTickLength; }
  void SetMajorTickLength(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TColor TickColor() const { return FTickColor; }
  void SetTickColor(TColor Value);
  TColor GridColor() const { return FGridColor; }
  void SetGridColor(TColor Value);
  // Thickness of the strip in pixels: never below what the labels and the
  // minor ticks need (see MinimumSize); 0 until first computed.
  int Size() const;
  void SetSize(int Value);
  // The diagram position shown as 0.
  double Offset() const { return FOffset; }
  void SetOffset(double Value);
  bool Inverse() const { return FInverse; }
  void SetInverse(bool Value);
  bool AutoFactor() const { return FAutoFactor; }
  void SetAutoFactor(bool Value);
  // Zoom in percent; the diagram ruler follows its editor's.
  int Zoom() const { return GetZoom(); }
  void SetZoom(int Value);

  // Size when visible, else 0.
  int VisibleSize() const { return FVisible ? Size() : 0; }
  // Height of the label text plus the scaled minor tick length, rounded;
  // 0 when no fonts can be measured (no GUI application).
  int MinimumSize() const;

  // Distance between ticks in pixels and the value one labelled step shows.
  double TickSpacing() const;
  double Factor() const;
  double LabelFactor() const;
  // The label of tick I.
  QString TickLabel(int I) const;

  // Draws the strip ARect. ADrawGrid: also the grid lines across the
  // diagram, AMaxSize pixels long from the strip's inner edge. ARulerRange:
  // the length the ruler covers (the far end is the origin with Inverse);
  // ATempOffset: the scroll position along the ruler.
  void Draw(TCanvas* ACanvas, const QRect& ARect, bool ADrawGrid, int ARulerRange, int AMaxSize,
            int ATempOffset);

  // Sets the grid colour without a change notification (the editor gives
  // its snap grid's colour before each paint).
  void TakeGridColor(TColor Value) { FGridColor = Value; }
  // Back to the defaults, without a change notification.
  void Reset();
  // The scale or resolution changed: the size is computed again.
  void Recalculate() { Changed(); }

  void Assign(const TPersistent* Source) override;

  // The upright and the turned (90 degrees) label fonts, made from Font.
  const TFont* UprightFont() const { return FUprightFont.get(); }
  const TFont* RotatedFont() const { return FRotatedFont.get(); }

 protected:
  virtual double GetScale() const { return 1.0; }
  virtual TRulerUnits GetUnits() const { return FUnits; }
  virtual void Changed();
  virtual void SetRulerSize(int ASize);
  virtual int GetPixelsPerInch() const;
  virtual int GetPixelOffset() const;
  virtual int GetZoom() const { return FZoom; }
  // Visible changed; the base does nothing more.
  virtual void VisibleChanged() {}

 private:
  void MakeFonts();
  void FontChanged();

  TRulerPosition FPosition;
  bool FVisible = false;
  TRulerUnits FUnits = unCenti;
  int FDivisions = 5;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TFont> FUprightFont;
  std::unique_ptr<TFont> FRotatedFont;
  int FMinorTickLength = 4;
  int FMajorTickLength = 6;
  TColor FColor = clWhite;
  TColor FTickColor = clBlack;
  TColor FGridColor = clSilver;
  mutable int FSize = 0;
  double FOffset = 0;
  bool FInverse = false;
  bool FAutoFactor = true;
  int FZoom = 100;
};

// A ruler of a diagram editor: scale, resolution, units and zoom come from
// the editor, and every change makes the editor lay out and redraw.
class TDiagramRuler : public TCustomRuler {
  T_CLASS(TDiagramRuler)
 public:
  TDiagramRuler(TdgDiagram* ADiagram, TRulerPosition APosition);

  TdgDiagram* Diagram() const { return FDiagram; }

 protected:
  double GetScale() const override;
  TRulerUnits GetUnits() const override;
  void Changed() override;
  int GetPixelsPerInch() const override;
  int GetPixelOffset() const override;
  int GetZoom() const override;
  void VisibleChanged() override;

 private:
  TdgDiagram* FDiagram;
};
