// A shapeless block that shows text: no outline, no rotation, no link points.
#pragma once

#include "model/DiagramBlock.h"

class TTextBlock : public TCustomDiagramBlock {
  T_CLASS(TTextBlock)
 public:
  explicit TTextBlock(TComponent* AOwner);
};
