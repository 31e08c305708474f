// Reading back metafiles in tests: the records of an EMF, and the SVG that
// Debian's independent converters (emf2svg-conv, wmf2svg) make of a file.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <vector>

struct TEmfRecord {
  uint32_t Type = 0;
  QByteArray Bytes;  // the whole record
  uint32_t U32(int At) const {
    return Bytes.size() >= At + 4 ? qFromLittleEndian<uint32_t>(Bytes.constData() + At) : 0;
  }
  int32_t I32(int At) const { return int32_t(U32(At)); }
  int16_t I16(int At) const {
    return Bytes.size() >= At + 2 ? qFromLittleEndian<int16_t>(Bytes.constData() + At) : 0;
  }
};

// Every record in order; empty when a size is broken.
inline std::vector<TEmfRecord> EmfRecords(const QByteArray& AEmf) {
  std::vector<TEmfRecord> R;
  qsizetype At = 0;
  while (At + 8 <= AEmf.size()) {
    const uint32_t Type = qFromLittleEndian<uint32_t>(AEmf.constData() + At);
    const uint32_t Size = qFromLittleEndian<uint32_t>(AEmf.constData() + At + 4);
    if (Size < 8 || Size % 4 || At + Size > AEmf.size()) return {};
    R.push_back({Type, AEmf.mid(At, Size)});
    At += Size;
  }
  return R;
}

inline int CountType(const std::vector<TEmfRecord>& ARecords, uint32_t AType) {
  int N = 0;
  for (const TEmfRecord& R : ARecords) N += R.Type == AType;
  return N;
}

// The SVG a converter program makes of the bytes; empty when the program
// is missing or fails. AArguments: %in and %out stand for the files.
inline QString ConvertWith(const QString& AProgram, const QStringList& AArguments,
                           const QByteArray& ABytes, const QString& ASuffix) {
  if (QStandardPaths::findExecutable(AProgram).isEmpty()) return {};
  QTemporaryDir Dir;
  const QString In = Dir.filePath("in" + ASuffix), Out = Dir.filePath("out.svg");
  QFile F(In);
  if (!F.open(QIODevice::WriteOnly) || F.write(ABytes) != ABytes.size()) return {};
  F.close();
  QStringList Args;
  for (QString A : AArguments) Args << A.replace("%in", In).replace("%out", Out);
  QProcess P;
  P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  P.start(AProgram, Args);
  if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
    return {};
  QFile S(Out);
  return S.open(QIODevice::ReadOnly) ? QString::fromUtf8(S.readAll()) : QString();
}

inline QString EmfToSvg(const QByteArray& AEmf) {
  return ConvertWith("emf2svg-conv", {"-i", "%in", "-o", "%out"}, AEmf, ".emf");
}
inline QString WmfToSvg(const QByteArray& AWmf) {
  return ConvertWith("wmf2svg", {"-o", "%out", "%in"}, AWmf, ".wmf");
}
