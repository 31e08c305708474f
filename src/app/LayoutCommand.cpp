/*
 * Runs the layout command on a diagram file without showing a window. The arguments are read by
 * position, and the layout name picks one of four layout objects. A hidden editor then loads the
 * input, applies the layout and saves to the output. Bad arguments print the usage and return 2. A
 * failure while reading, laying out or writing prints which step failed and returns 1.
 */
#include "app/LayoutCommand.h"

#include "editor/dgDiagram.h"
#include "layout/GraphvizLayout.h"
#include "platform/SysUtils.h"

#include <QTextStream>
#include <memory>

namespace {

// As the export command: 1 for a file that fails, 2 for wrong arguments.
constexpr int ExitUsage = 2;
constexpr int ExitFailed = 1;

const char* const Usage =
    "usage: corvane --layout layered|force|circular|radial IN -o OUT";

// Null for any other name, which the caller reports as an unknown layout; the comparison is
// case-sensitive.
std::unique_ptr<TDiagramLayout> LayoutNamed(const QString& AName) {
  if (AName == QLatin1String("layered")) return std::make_unique<TLayeredLayout>();
  if (AName == QLatin1String("force")) return std::make_unique<TForceLayout>();
  if (AName == QLatin1String("circular")) return std::make_unique<TCircularLayout>();
  if (AName == QLatin1String("radial")) return std::make_unique<TRadialLayout>();
  return nullptr;
}

}  // namespace

int RunLayoutCommand(const QStringList& Args) {
  QTextStream Err(stderr);
  return RunLayoutCommand(Args, Err);
}

int RunLayoutCommand(const QStringList& Args, QTextStream& AErr) {
  QString Kind, In, Out;
  // Args must begin with "--layout"; Bad then ends the loop at the first problem found.
  bool Bad = Args.value(0) != QLatin1String("--layout");
  for (int I = 1; I < Args.size() && !Bad; ++I) {
    const QString& A = Args[I];
    if (A == QLatin1String("-o")) {
      // "-o" may stand anywhere, but only once, and it needs a following argument. Of the other
      // arguments, the first is the layout kind and the second the input; a third makes the call
      // bad.
      if (I + 1 >= Args.size() || !Out.isEmpty()) Bad = true;
      else Out = Args[++I];
    } else if (Kind.isEmpty()) {
      Kind = A;
    } else if (In.isEmpty()) {
      In = A;
    } else {
      Bad = true;
    }
  }
  if (Bad || Kind.isEmpty() || In.isEmpty() || Out.isEmpty()) {
    AErr << Usage << Qt::endl;
    return ExitUsage;
  }
  std::unique_ptr<TDiagramLayout> Layout = LayoutNamed(Kind);
  if (!Layout) {
    AErr << "corvane: unknown layout \"" << Kind << "\"" << Qt::endl << Usage << Qt::endl;
    return ExitUsage;
  }

  // The controls belong to the diagram's owner, as in the program's window.
  TComponent Owner(nullptr);
  auto* Diagram = new TdgDiagram(&Owner);
  // Step always names the stage in progress, so if only the save throws, the message reads "cannot
  // write OUT".
  QString Step = QStringLiteral("cannot read %1").arg(In);
  try {
    Diagram->LoadFromFile(In);
    Step = QStringLiteral("cannot lay out %1").arg(In);
    Diagram->ApplyLayout(Layout.get());
    Step = QStringLiteral("cannot write %1").arg(Out);
    Diagram->SaveToFile(Out);
  } catch (const Exception& E) {
    AErr << "corvane: " << Step << ": " << E.Message() << Qt::endl;
    return ExitFailed;
  } catch (const std::exception& E) {
    AErr << "corvane: " << Step << ": " << E.what() << Qt::endl;
    return ExitFailed;
  }
  return 0;
}
