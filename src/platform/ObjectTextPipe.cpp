/*
 * Runs ObjectTextToBinaryPieces on a worker thread and hands its pieces to readers through a
 * mutex-guarded queue. The worker pushes each non-empty piece, then stores any exception and sets
 * the end flag, and readers block on the condition variable until bytes or the end arrive. Join
 * sets the discard flag and empties the queue so later pieces are dropped, then joins the worker,
 * and Wait rethrows the stored error afterwards.
 */
#include "platform/ObjectTextPipe.h"

#include "platform/ObjectText.h"

#include <chrono>
#include <cstring>

TObjectTextPipe::TObjectTextPipe(QIODevice& In, qsizetype PieceSize) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  FWorker = std::thread([this, &In, PieceSize] {
    std::exception_ptr Error;
    try {
      ObjectTextToBinaryPieces(In, [this](QByteArray&& Piece) { Push(std::move(Piece)); },
                               PieceSize);
    } catch (...) {
      Error = std::current_exception();
    }
    // The error and the end flag are set under one lock, so a woken reader sees both together.
    const std::lock_guard<std::mutex> Hold(FLock);
    FError = Error;
    FEnded = true;
    FChanged.notify_all();
  });
}

TObjectTextPipe::~TObjectTextPipe() {
  Join();
}

void TObjectTextPipe::Join() {
  {
    const std::lock_guard<std::mutex> Hold(FLock);
    FDiscard = true;
    FPieces.clear();
    FFrontRead = 0;
    FQueued = 0;
  }
  if (FWorker.joinable()) FWorker.join();
}

void TObjectTextPipe::Wait() {
  Join();
  if (FError) std::rethrow_exception(FError);
}

void TObjectTextPipe::Push(QByteArray&& Piece) {
  if (Piece.isEmpty()) return;
  const std::lock_guard<std::mutex> Hold(FLock);
  if (FDiscard) return;
  FQueued += Piece.size();
  FPieces.push_back(std::move(Piece));
  FChanged.notify_all();
}

qint64 TObjectTextPipe::bytesAvailable() const {
  const std::lock_guard<std::mutex> Hold(FLock);
  return FQueued + QIODevice::bytesAvailable();
}

bool TObjectTextPipe::waitForReadyRead(int Msecs) {
  std::unique_lock<std::mutex> Hold(FLock);
  const qint64 Before = FQueued;
  const auto Changed = [&] { return FQueued != Before || FEnded; };
  if (Msecs < 0)
    FChanged.wait(Hold, Changed);
  else
    FChanged.wait_for(Hold, std::chrono::milliseconds(Msecs), Changed);
  // A wake caused only by the end, or a timeout, returns false.
  return FQueued > Before;
}

qint64 TObjectTextPipe::readData(char* Data, qint64 MaxSize) {
  std::unique_lock<std::mutex> Hold(FLock);
  FChanged.wait(Hold, [this] { return FQueued > 0 || FEnded; });
  if (FQueued == 0) return -1;  // the end, or the conversion failed
  qint64 Done = 0;
  while (Done < MaxSize && !FPieces.empty()) {
    const QByteArray& Front = FPieces.front();
    // With pieces of 5 and 3 bytes, 2 already read from the first and MaxSize 4, this copies 3
    // then 1 and leaves FFrontRead at 1 on the second piece.
    const qint64 N = std::min<qint64>(MaxSize - Done, Front.size() - FFrontRead);
    std::memcpy(Data + Done, Front.constData() + FFrontRead, static_cast<size_t>(N));
    Done += N;
    FFrontRead += N;
    if (FFrontRead == Front.size()) {
      FPieces.pop_front();
      FFrontRead = 0;
    }
  }
  FQueued -= Done;
  return Done;
}
