/*
 * Turns the program's arguments into a picture export and runs it with no window shown. Parse
 * reads the arguments once into a TExportArguments and checks the options, the single input file
 * and the output's extension. RunExportCommand reports the first problem with status 2. Otherwise
 * it builds a hidden editor inside a throwaway window, loads the input, applies the zoom and has
 * the editor write the picture. Any error thrown on the way becomes one line on AErr and status 1.
 */
#include "app/ExportCommand.h"

#include "editor/dgDiagram.h"
#include "persistence/DiagramSnapshot.h"
#include "platform/SysUtils.h"

#include <QFileInfo>
#include <QWidget>
#include <exception>
#include <memory>

namespace {

// Output and Input start empty and Parse only succeeds when both are set; Size and Zoom keep these
// defaults when their options are not given.
struct TExportArguments {
  QString Output;
  QString Input;
  TExportSize Size = esNetto;
  int Zoom = 100;
};

// Empty when the arguments are good, else what is wrong with them.
QString Parse(const QStringList& AArguments, TExportArguments& AOut) {
  bool HaveOutput = false;
  // Starts at 1 because the first argument is the program's name. Options may come in any order; a
  // repeated --export, --size or --zoom overwrites the earlier value.
  for (qsizetype I = 1; I < AArguments.size(); ++I) {
    QString Arg = AArguments.at(I);
    QString Value;
    bool HasValue = false;
    // --name=value is taken like --name value.
    if (Arg.startsWith(QLatin1String("--")) && Arg.contains(QLatin1Char('='))) {
      // For "--zoom=150", Value becomes "150" and Arg becomes "--zoom". An empty value after "="
      // still counts as given, so "--size=" fails in the size check rather than taking the next
      // argument.
      Value = Arg.mid(Arg.indexOf(QLatin1Char('=')) + 1);
      Arg = Arg.left(Arg.indexOf(QLatin1Char('=')));
      HasValue = true;
    }
    auto TakeValue = [&]() -> bool {
      if (HasValue) return true;
      if (I + 1 >= AArguments.size()) return false;
      Value = AArguments.at(++I);
      return true;
    };
    if (Arg == QLatin1String("--export")) {
      if (!TakeValue() || Value.isEmpty()) return QStringLiteral("--export needs an output file");
      AOut.Output = Value;
      HaveOutput = true;
    } else if (Arg == QLatin1String("--size")) {
      if (!TakeValue()) return QStringLiteral("--size needs a value");
      const QString V = Value.toLower();
      if (V == QLatin1String("netto")) AOut.Size = esNetto;
      else if (V == QLatin1String("centered") || V == QLatin1String("centred")) AOut.Size = esCentered;
      else if (V == QLatin1String("page")) AOut.Size = esPage;
      else if (V == QLatin1String("standard")) AOut.Size = esStandard;
      else return QStringLiteral("unknown size \"%1\" (netto, centered, page or standard)").arg(Value);
    } else if (Arg == QLatin1String("--zoom")) {
      if (!TakeValue()) return QStringLiteral("--zoom needs a value");
      bool Ok = false;
      // A non-number leaves Ok false; "0" and "1001" parse but fall outside the accepted range,
      // and each case gives the same message.
      AOut.Zoom = Value.toInt(&Ok);
      if (!Ok || AOut.Zoom < 1 || AOut.Zoom > 1000)
        return QStringLiteral("--zoom takes a percentage from 1 to 1000, not \"%1\"").arg(Value);
    } else if (Arg.startsWith(QLatin1String("-")) && Arg.size() > 1) {
      return QStringLiteral("unknown option \"%1\"").arg(Arg);
    } else {
      if (!AOut.Input.isEmpty()) return QStringLiteral("more than one diagram file given");
      AOut.Input = Arg;
    }
  }
  // These checks run only after the loop, so any error inside the loop is reported first. The
  // suffix comparison ignores case, so "OUT.PNG" is accepted.
  if (!HaveOutput) return QStringLiteral("--export needs an output file");
  if (AOut.Input.isEmpty()) return QStringLiteral("no diagram file given");
  static const QStringList Known = {"png", "bmp", "emf", "wmf", "svg", "pdf"};
  if (!Known.contains(QFileInfo(AOut.Output).suffix().toLower()))
    return QStringLiteral("cannot tell the format of \"%1\": name it .png, .bmp, .emf, .wmf, .svg or .pdf")
        .arg(AOut.Output);
  return {};
}

}  // namespace

QString ExportCommandUsage() {
  return QStringLiteral(
      "  --export OUT [--size SIZE] [--zoom N] IN\n"
      "      Writes a picture of the diagram file IN to OUT, in the format its\n"
      "      extension names: .png, .bmp, .emf, .wmf, .svg or .pdf.\n"
      "      SIZE: netto (the controls with a small border; the default),\n"
      "      centered, page or standard. N: zoom in percent (default 100).\n");
}

int RunExportCommand(const QStringList& AArguments, QTextStream& AOut, QTextStream& AErr,
                     TCommandEnd AEnd) {
  TExportArguments A;
  // Any non-empty problem means bad arguments: one line plus a hint goes to AErr and 2 is returned
  // before anything is loaded.
  if (const QString Problem = Parse(AArguments, A); !Problem.isEmpty()) {
    AErr << "corvane: " << Problem << "\nTry 'corvane --help'.\n";
    AErr.flush();
    return 2;
  }
  try {
    // The editor keeps its extent only inside a window, which is never shown.
    auto Window = std::make_unique<QWidget>();
    // The diagram is created with Owner and inside Window; if an exception leaves the try block,
    // both unique_ptrs are destroyed during unwinding.
    auto Owner = std::make_unique<TComponent>(nullptr);
    auto* Diagram = new TdgDiagram(Owner.get(), Window.get());
    Diagram->resize(1024, 768);
    // Read as LoadFromFile reads, without the undo state it would record.
    LoadDiagramFile(Diagram, A.Input);
    // The zoom is set after loading and before the export, so the picture is written at the zoom
    // given on the command line.
    Diagram->SetZoom(A.Zoom);
    // efAuto leaves the choice of format to the file name; Parse has already limited its extension
    // to the six listed ones.
    Diagram->ExportToFile(A.Output, efAuto, A.Size);
#if !defined(__SANITIZE_ADDRESS__)
    // A process that ends now leaves the diagram to the system, which drops
    // it faster than its controls free themselves one by one.
    if (AEnd == TCommandEnd::ceProcessExits) {
      (void)Owner.release();
      (void)Window.release();
    }
#endif
  } catch (const Exception& E) {
    AErr << "corvane: " << E.Message() << "\n";
    AErr.flush();
    return 1;
  } catch (const std::exception& E) {
    // what() is narrow text and is read in the local 8-bit encoding before printing.
    AErr << "corvane: " << QString::fromLocal8Bit(E.what()) << "\n";
    AErr.flush();
    return 1;
  }
  // Success prints nothing of its own; the flush pushes out anything already queued on AOut before
  // the status is returned.
  AOut.flush();
  return 0;
}
