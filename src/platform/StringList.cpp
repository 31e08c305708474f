/*
 * Implements string-list behaviour: TStrings builds appending, bulk adds, case-insensitive search,
 * text joining and splitting, copying and streaming on the six abstract operations, and
 * TStringList stores lines in a QStringList and fires OnChanging and OnChange. Each bulk change
 * runs between BeginUpdate and an EndUpdate called by a scope guard, so an exception mid-batch
 * still closes the batch. While the update count is above zero, per-line notifications are
 * suppressed, and SetUpdateState fires the pair once, when the batch opens and when it closes.
 */
#include "platform/StringList.h"

#include "platform/ScopeGuard.h"
#include "platform/Streams.h"

const TClassInfo& TStrings::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TStrings>("TStrings", &TPersistent::StaticClassInfo()).Build();
  return Info;
}

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo Info =
      TClassBuilder<TStringList>("TStringList", &TStrings::StaticClassInfo()).Build();
  return Info;
}

int TStrings::Add(const QString& S) {
  const int Index = Count();
  Insert(Index, S);
  return Index;
}

void TStrings::AddStrings(const QStringList& Lines) {
  BeginUpdate();
  {
    const auto Done = OnScopeExit([&] { EndUpdate(); });
    for (const QString& S : Lines) Add(S);
  }
}

void TStrings::AddStrings(const TStrings* Lines) {
  if (Lines) AddStrings(Lines->ToStringList());
}

int TStrings::IndexOf(const QString& S) const {
  for (int I = 0, N = Count(); I < N; ++I)
    if (SameText(Get(I), S)) return I;
  return -1;
}

QStringList TStrings::ToStringList() const {
  QStringList L;
  L.reserve(Count());
  for (int I = 0, N = Count(); I < N; ++I) L.append(Get(I));
  return L;
}

QString TStrings::Text() const {
  QString T;
  for (int I = 0, N = Count(); I < N; ++I) {
    T += Get(I);
    T += QLatin1Char('\n');
  }
  return T;
}

void TStrings::SetText(const QString& Value) {
  QStringList Lines;
  qsizetype Start = 0;
  const qsizetype N = Value.size();
  // Example: "a\r\nb\rc\n" (N=7) yields "a" (the LF at 2 is skipped), "b" and "c"; Start ends at
  // 7, so no empty final line is added.
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = Value[I];
    if (C != QLatin1Char('\r') && C != QLatin1Char('\n')) continue;
    Lines.append(Value.mid(Start, I - Start));
    if (C == QLatin1Char('\r') && I + 1 < N && Value[I + 1] == QLatin1Char('\n')) ++I;
    Start = I + 1;
  }
  if (Start < N) Lines.append(Value.mid(Start));
  BeginUpdate();
  {
    const auto Done = OnScopeExit([&] { EndUpdate(); });
    Clear();
    AddStrings(Lines);
  }
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // An unmatched EndUpdate is ignored, so the count never goes negative.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* Source) {
  if (auto* Src = dynamic_cast<const TStrings*>(Source)) {
    // Returns early for self-assignment, because Clear would otherwise empty the source before it
    // is read.
    if (Src == this) return;
    const QStringList Lines = Src->ToStringList();
    BeginUpdate();
    {
      const auto Done = OnScopeExit([&] { EndUpdate(); });
      Clear();
      AddStrings(Lines);
    }
    return;
  }
  TPersistent::Assign(Source);
}

void TStrings::DefineProperties(TFiler* Filer) {
  Filer->DefineProperty(
      QStringLiteral("Strings"),
      [this](TReader* Reader) {
        Reader->ReadListBegin();
        BeginUpdate();
        {
          const auto Done = OnScopeExit([&] { EndUpdate(); });
          // Reading replaces every current line rather than appending.
          Clear();
          while (!Reader->EndOfList()) Add(Reader->ReadString());
          Reader->ReadListEnd();
        }
      },
      [this](TWriter* Writer) {
        Writer->WriteListBegin();
        for (int I = 0, N = Count(); I < N; ++I) Writer->WriteString(Get(I));
        Writer->WriteListEnd();
      },
      Count() > 0);
}

// ---------------------------------------------------------------- TStringList

void TStringList::CheckIndex(int Index, int Limit) const {
  // Limit is Count()-1 for access and Count() for Insert, so inserting at Count() appends; on an
  // empty list every access index fails.
  if (Index < 0 || Index > Limit)
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

QString TStringList::Get(int Index) const {
  CheckIndex(Index, Count() - 1);
  return FList.at(Index);
}

void TStringList::Put(int Index, const QString& S) {
  CheckIndex(Index, Count() - 1);
  // An unchanged value fires no notifications.
  if (FList.at(Index) == S) return;
  Changing();
  FList[Index] = S;
  Changed();
}

void TStringList::Insert(int Index, const QString& S) {
  CheckIndex(Index, Count());
  Changing();
  FList.insert(Index, S);
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, Count() - 1);
  Changing();
  FList.removeAt(Index);
  Changed();
}

void TStringList::Clear() {
  if (FList.isEmpty()) return;
  Changing();
  FList.clear();
  Changed();
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) {
    if (OnChanging) OnChanging(this);
  } else {
    if (OnChange) OnChange(this);
  }
}

void TStringList::Changing() {
  // Fires only outside a batch; inside one, SetUpdateState reports instead.
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}
