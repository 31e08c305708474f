// Layouts computed by Graphviz's library (gvc and cgraph). Each block is a
// fixed-size box of its own size (one diagram unit counts as one Graphviz
// point); the boxes' centres come back, with the y axis turned to point down,
// and the laid-out blocks are shifted so that their bounding box starts at
// (Margin, Margin). Lines are not routed: they follow their blocks.
//
// Group members do not take part on their own: a group stands for all of its
// members, lines to a member count as lines to its outermost group, and the
// members keep their places inside the group.
//
// Graphviz's messages never reach stderr; a failure raises ELayoutError and
// leaves the area unchanged. Each Execute builds and frees a graph of its
// own; the Graphviz context (its plugins) is made once and shared.
#pragma once

#include "layout/DiagramLayout.h"

#include <QByteArray>
#include <utility>
#include <vector>

class TPersistent;

// An order of nodes 0..ANodeCount-1 in which few of the edges (pairs of
// node indices, tail first) point backwards, by Eades, Lin and Smyth's
// greedy heuristic: sinks go to the end and sources to the front as they
// appear; when neither is left, the node with the most outgoing over
// incoming edges goes to the front. An acyclic graph comes out in a
// topological order. Loops and edges naming other nodes are ignored.
// Deterministic; linear but for the picks inside cycles (each scans the
// nodes left).
std::vector<int> OrderWithFewBackEdges(int ANodeCount,
                                       const std::vector<std::pair<int, int>>& AEdges);

class TGraphvizLayout : public TDiagramLayout {
 public:
  using TAttributes = std::vector<std::pair<QByteArray, QByteArray>>;
  void Execute(TLayoutArea* Area) override;

  // What Execute gives Graphviz for ANodeCount boxes besides the boxes: the
  // engine, the graph's attributes and the edges' defaults, for running the
  // same layout through Graphviz's programs.
  QByteArray EngineFor(int ANodeCount) const { return Engine(ANodeCount); }
  TAttributes GraphAttributesFor(int ANodeCount) const;
  TAttributes EdgeAttributesFor() const {
    TAttributes A;
    EdgeAttributes(A);
    return A;
  }
  // Turns edges around before Graphviz sees them (pairs of node indices,
  // tail first); none by default.
  virtual void OrientEdges(int ANodeCount, std::vector<std::pair<int, int>>& AEdges) const {}

  // Distance of the laid-out blocks from the diagram's top and left edges.
  double Margin() const { return FMargin; }
  void SetMargin(double Value) { FMargin = Value; }

  // Larger blocks are refused (ELayoutError).
  static constexpr double MaxBlockSize = 100000;

 protected:
  // The Graphviz engine for a graph of ANodeCount boxes ("dot", "neato" ...).
  virtual QByteArray Engine(int ANodeCount) const = 0;
  // Graph attributes besides the node shape and sizes, for ANodeCount boxes.
  virtual void GraphAttributes(int ANodeCount, TAttributes& AAttributes) const = 0;
  // Defaults for every edge.
  virtual void EdgeAttributes(TAttributes& AAttributes) const {}
  // The object of the block to put in the centre (twopi's root); none by default.
  virtual TPersistent* RootObject() const { return nullptr; }
  // Diagram units to Graphviz inches, as an attribute value.
  static QByteArray Inches(double AUnits);

 private:
  double FMargin = 20;
};

// Layers along a direction, lines pointing from source to target (dot).
class TLayeredLayout : public TGraphvizLayout {
 public:
  enum TDirection { ldTopToBottom, ldBottomToTop, ldLeftToRight, ldRightToLeft };
  TDirection Direction() const { return FDirection; }
  void SetDirection(TDirection Value) { FDirection = Value; }
  // Between neighbours in one layer.
  double NodeSpacing() const { return FNodeSpacing; }
  void SetNodeSpacing(double Value) { FNodeSpacing = Value; }
  // Between consecutive layers.
  double RankSpacing() const { return FRankSpacing; }
  void SetRankSpacing(double Value) { FRankSpacing = Value; }
  // Above this many blocks the crossing reduction and the placement stop
  // early: a sound layout in seconds instead of minutes, with more crossings
  // and less even spacing.
  int LargeGraphThreshold() const { return FLargeGraphThreshold; }
  void SetLargeGraphThreshold(int Value) { FLargeGraphThreshold = Value; }

  // Above LargeGraphThreshold, the few edges that OrderWithFewBackEdges puts
  // backwards are turned around, so that dot gets an acyclic graph. dot's own
  // choice (the back edges of a depth-first search) often turns many more,
  // which stretches the layout over many more layers: long lines cross
  // every layer between their ends, and dot's work grows with them.
  void OrientEdges(int ANodeCount, std::vector<std::pair<int, int>>& AEdges) const override;

 protected:
  QByteArray Engine(int ANodeCount) const override { return "dot"; }
  void GraphAttributes(int ANodeCount, TAttributes& AAttributes) const override;

 private:
  TDirection FDirection = ldTopToBottom;
  double FNodeSpacing = 30;
  double FRankSpacing = 50;
  int FLargeGraphThreshold = 200;
};

// Spring model (neato), or the multilevel one (sfdp) above
// LargeGraphThreshold blocks; overlaps are removed afterwards.
class TForceLayout : public TGraphvizLayout {
 public:
  // Wanted length of a line.
  double EdgeLength() const { return FEdgeLength; }
  void SetEdgeLength(double Value) { FEdgeLength = Value; }
  // Least gap between blocks after the overlap removal.
  double NodeSpacing() const { return FNodeSpacing; }
  void SetNodeSpacing(double Value) { FNodeSpacing = Value; }
  int LargeGraphThreshold() const { return FLargeGraphThreshold; }
  void SetLargeGraphThreshold(int Value) { FLargeGraphThreshold = Value; }
  // Seed of the start positions: the same graph and seed give the same layout.
  int Seed() const { return FSeed; }
  void SetSeed(int Value) { FSeed = Value; }

 protected:
  QByteArray Engine(int ANodeCount) const override;
  void GraphAttributes(int ANodeCount, TAttributes& AAttributes) const override;
  void EdgeAttributes(TAttributes& AAttributes) const override;

 private:
  double FEdgeLength = 100;
  double FNodeSpacing = 10;
  int FLargeGraphThreshold = 500;
  int FSeed = 1;
};

// Each connected part on circles (circo).
class TCircularLayout : public TGraphvizLayout {
 public:
  // Least distance between blocks on a circle.
  double NodeSpacing() const { return FNodeSpacing; }
  void SetNodeSpacing(double Value) { FNodeSpacing = Value; }

 protected:
  QByteArray Engine(int ANodeCount) const override { return "circo"; }
  void GraphAttributes(int ANodeCount, TAttributes& AAttributes) const override;

 private:
  double FNodeSpacing = 20;
};

// Rings around a root block (twopi).
class TRadialLayout : public TGraphvizLayout {
 public:
  // The diagram block (a layout block's Obj) put in the centre; none:
  // Graphviz picks the most central one. Only compared with the area's
  // objects, never used.
  TPersistent* Root() const { return FRoot; }
  void SetRoot(TPersistent* Value) { FRoot = Value; }
  // Between consecutive rings.
  double RankSpacing() const { return FRankSpacing; }
  void SetRankSpacing(double Value) { FRankSpacing = Value; }

 protected:
  QByteArray Engine(int ANodeCount) const override { return "twopi"; }
  void GraphAttributes(int ANodeCount, TAttributes& AAttributes) const override;
  TPersistent* RootObject() const override { return FRoot; }

 private:
  TPersistent* FRoot = nullptr;
  double FRankSpacing = 80;
};
