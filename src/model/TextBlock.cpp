/*
 * Publishes TTextBlock's properties with defaults matching what its constructor sets: no shape, no
 * rotation, top vertical alignment, and link points after the shape. The constructor then makes a
 * shapeless, non-rotating block whose text starts as "Text block".
 */
#include "model/TextBlock.h"

#include "model/BlockPublished.h"

const TClassInfo& TTextBlock::StaticClassInfo() {
  using B = TTextBlock;
  static const TClassInfo Info = [] {
    TClassBuilder<B> C("TTextBlock", &TCustomDiagramBlock::StaticClassInfo());
    TBlockPublishedList L;
    L.HasShape = true;
    L.ShapeDefault = bsNoShape;
    L.LinkPointsAfterShape = true;
    L.VertAlignDefault = vaTop;
    L.RestrictionsDefault = ControlRestrictions({crNoRotation});
    AddBlockProperties(C, L);
    return C.Creatable().Build();
  }();
  return Info;
}

TTextBlock::TTextBlock(TComponent* AOwner) : TCustomDiagramBlock(AOwner) {
  FShape = bsNoShape;
  SetRestrictions(ControlRestrictions({crNoRotation}));
  Strings()->SetText(QStringLiteral("Text block"));
}
