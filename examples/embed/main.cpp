// An editor and its toolbar in a main window of the host's own, with two
// blocks joined by a line. With --grab FILE the window is rendered to FILE
// and the program ends (used to check the installed package).
#include <editor/dgDiagram.h>
#include <model/DiagramBlock.h>
#include <model/DiagramLine.h>
#include <model/LineArrows.h>
#include <model/LinkPoints.h>
#include <model/TextCells.h>
#include <toolbar/DiagramToolBar.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

namespace {

TDiagramBlock* AddBlock(TdgDiagram* Diagram, const TSquare& Bounds, const QString& Text) {
  auto* Block = new TDiagramBlock(Diagram);
  Block->SetBoundsRect(Bounds);
  Block->SetDiagram(Diagram);
  Block->LinkPoints()->Add(50, 100, aoDown);  // link point 0: bottom centre
  Block->LinkPoints()->Add(50, 0, aoUp);      // link point 1: top centre
  Block->DefaultTextCell()->SetText(Text);
  return Block;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  QMainWindow Window;
  Window.setWindowTitle(QStringLiteral("Embedded diagram"));

  auto* Central = new QWidget(&Window);
  auto* Layout = new QVBoxLayout(Central);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Diagram = new TdgDiagram(nullptr, Central);
  auto* ToolBar = new TDiagramToolBar(nullptr, Central);
  ToolBar->SetDiagram(Diagram);
  Layout->addWidget(ToolBar);
  Layout->addWidget(Diagram, 1);
  Window.setCentralWidget(Central);

  TDiagramBlock* Source = AddBlock(Diagram, TSquare(40, 30, 200, 90), QStringLiteral("Source"));
  TDiagramBlock* Target = AddBlock(Diagram, TSquare(120, 180, 280, 240), QStringLiteral("Target"));
  auto* Line = new TDiagramLine(Diagram);
  Line->SetDiagram(Diagram);
  Line->SourceLinkPoint()->SetAnchorLink(Source->LinkPoints()->Items(0));
  Line->TargetLinkPoint()->SetAnchorLink(Target->LinkPoints()->Items(1));
  Line->TargetArrow()->SetShape(asSolidArrow);

  Window.resize(640, 420);
  Window.show();
  const QStringList Args = App.arguments();
  const int Grab = Args.indexOf(QStringLiteral("--grab"));
  if (Grab > 0 && Grab + 1 < Args.size()) {
    const QString File = Args[Grab + 1];
    QTimer::singleShot(0, &Window, [&Window, File] {
      QApplication::exit(Window.grab().save(File) ? 0 : 1);
    });
  }
  return App.exec();
}
