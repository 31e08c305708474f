/*
 * Keeps the area's blocks and connections in owning vectors, and FIndex maps each block's address
 * to its position, so IndexOfBlock needs one lookup and AddConnection can refuse blocks of other
 * areas.
 */
#include "layout/LayoutArea.h"

TLayoutBlock* TLayoutArea::Blocks(int Index) const {
  if (Index < 0 || Index >= BlockCount()) return nullptr;
  return FBlocks[static_cast<size_t>(Index)].get();
}

TLayoutConnection* TLayoutArea::Connections(int Index) const {
  if (Index < 0 || Index >= ConnectionCount()) return nullptr;
  return FConnections[static_cast<size_t>(Index)].get();
}

TLayoutBlock* TLayoutArea::AddBlock(int ALeft, int ATop, int AWidth, int AHeight,
                                    TPersistent* AObj) {
  auto Block = std::make_unique<TLayoutBlock>();
  Block->Left = ALeft;
  Block->Top = ATop;
  Block->Width = AWidth;
  Block->Height = AHeight;
  Block->Obj = AObj;
  // BlockCount() is read before push_back, so it is the new block's position: with three blocks
  // present, the new one maps to 3.
  FIndex.emplace(Block.get(), BlockCount());
  FBlocks.push_back(std::move(Block));
  return FBlocks.back().get();
}

TLayoutConnection* TLayoutArea::AddConnection(TLayoutBlock* AFrom, TLayoutBlock* ATo,
                                              TPersistent* AObj) {
  // A null end or a block of another area gets -1 from IndexOfBlock, so no connection is made.
  if (IndexOfBlock(AFrom) < 0 || IndexOfBlock(ATo) < 0) return nullptr;
  auto Connection = std::make_unique<TLayoutConnection>();
  Connection->FromBlock = AFrom;
  Connection->ToBlock = ATo;
  Connection->Obj = AObj;
  FConnections.push_back(std::move(Connection));
  return FConnections.back().get();
}

int TLayoutArea::IndexOfBlock(const TLayoutBlock* ABlock) const {
  const auto Found = FIndex.find(ABlock);
  return Found == FIndex.end() ? -1 : Found->second;
}

void TLayoutArea::Clear() {
  FConnections.clear();
  FBlocks.clear();
  FIndex.clear();
}
