// What the diagram shows behind its controls: a gradient and a picture,
// tiled or placed once at the diagram origin.
#pragma once

#include "platform/Classes.h"

#include <memory>

class TBitmap;
class TCanvas;
class TDiagramGradient;
class TGraphic;
class TPicture;
class TdgDiagram;

enum TBackImageStyle { biTile, biFixed };

const TEnumInfo& BackImageStyleInfo();  // "TBackImageStyle"

class TDiagramBackground : public TPersistent {
  T_CLASS(TDiagramBackground)
 public:
  explicit TDiagramBackground(TdgDiagram* ADiagram);
  ~TDiagramBackground() override;

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Drawn when it has a size; otherwise Bitmap when it is not empty.
  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(const TPicture* Value);
  TBitmap* Bitmap() const { return FBitmap.get(); }
  void SetBitmap(const TBitmap* Value);
  TBackImageStyle Style() const { return FStyle; }
  void SetStyle(TBackImageStyle Value);
  // False: on the screen the image stays still while the diagram scrolls.
  bool Scroll() const { return FScroll; }
  void SetScroll(bool Value);
  TDiagramGradient* Gradient() const { return FGradient.get(); }
  void SetGradient(const TDiagramGradient* Value);
  // Whether print and preview show the gradient.
  bool PrintGradient() const { return FPrintGradient; }
  void SetPrintGradient(bool Value);

  // The image that Draw uses; null when there is none.
  const TGraphic* Image() const;
  // Draws gradient and image for the diagram's current paint style.
  void Draw(TCanvas* ACanvas);

  void Assign(const TPersistent* Source) override;
  // Hidden, no image, tiled, scrolling, the gradient's defaults; no repaint.
  void Reset();

 private:
  void Changed();

  TdgDiagram* FDiagram;
  bool FVisible = false;
  std::unique_ptr<TPicture> FPicture;
  std::unique_ptr<TBitmap> FBitmap;
  TBackImageStyle FStyle = biTile;
  bool FScroll = true;
  std::unique_ptr<TDiagramGradient> FGradient;
  bool FPrintGradient = false;
};
