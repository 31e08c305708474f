// The graph a layout works on: one layout block per diagram block and one
// connection per line joining two blocks. Sizes and positions are whole
// diagram units.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

class TPersistent;

class TLayoutBlock {
 public:
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  // The object the block stands for (for the executer, the diagram block).
  TPersistent* Obj = nullptr;
};

// Directed from the line's source to its target.
class TLayoutConnection {
 public:
  TLayoutBlock* FromBlock = nullptr;
  TLayoutBlock* ToBlock = nullptr;
  TPersistent* Obj = nullptr;
};

// Owns its blocks and connections; a layout block's address stays valid for
// the area's lifetime, so connections may point at it.
class TLayoutArea {
 public:
  TLayoutArea() = default;
  TLayoutArea(const TLayoutArea&) = delete;
  TLayoutArea& operator=(const TLayoutArea&) = delete;

  int BlockCount() const { return static_cast<int>(FBlocks.size()); }
  TLayoutBlock* Blocks(int Index) const;
  int ConnectionCount() const { return static_cast<int>(FConnections.size()); }
  TLayoutConnection* Connections(int Index) const;

  TLayoutBlock* AddBlock(int ALeft, int ATop, int AWidth, int AHeight, TPersistent* AObj = nullptr);
  // Null unless both ends are blocks of this area.
  TLayoutConnection* AddConnection(TLayoutBlock* AFrom, TLayoutBlock* ATo,
                                   TPersistent* AObj = nullptr);
  // The position of a block of this area; -1 for any other.
  int IndexOfBlock(const TLayoutBlock* ABlock) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<TLayoutBlock>> FBlocks;
  std::vector<std::unique_ptr<TLayoutConnection>> FConnections;
  std::unordered_map<const TLayoutBlock*, int> FIndex;
};
