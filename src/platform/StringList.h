// Lists of strings: TStrings, the abstract list, and TStringList, the one that
// holds its lines. Streamed as the custom property "Strings", a list of
// string values ("Lines.Strings = (" ... ")" in text).
#pragma once

#include "platform/Classes.h"

#include <QString>
#include <QStringList>
#include <functional>

class TStrings : public TPersistent {
  T_CLASS(TStrings)
 public:
  TStrings() = default;

  virtual int Count() const = 0;
  virtual QString Get(int Index) const = 0;  // raises EListError out of range
  virtual void Put(int Index, const QString& S) = 0;
  virtual void Insert(int Index, const QString& S) = 0;  // Index in [0, Count()]
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  QString Strings(int Index) const { return Get(Index); }
  void SetStrings(int Index, const QString& S) { Put(Index, S); }
  // Appends S and returns its index.
  int Add(const QString& S);
  void AddStrings(const QStringList& Lines);
  void AddStrings(const TStrings* Lines);
  // Index of the first line equal to S without regard to case, or -1.
  int IndexOf(const QString& S) const;
  QStringList ToStringList() const;

  // Every line followed by a line break ("\n"). Setting splits at CR LF, LF
  // or CR; a final line break does not start another line.
  QString Text() const;
  void SetText(const QString& Value);

  // Batches changes: only the outermost EndUpdate reports them.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

 protected:
  // Called when the update count leaves or reaches zero.
  virtual void SetUpdateState(bool Updating) {}

 private:
  int FUpdateCount = 0;
};

class TStringList : public TStrings {
  T_CLASS(TStringList)
 public:
  TStringList() = default;
  explicit TStringList(const QStringList& Lines) : FList(Lines) {}

  int Count() const override { return static_cast<int>(FList.size()); }
  QString Get(int Index) const override;
  void Put(int Index, const QString& S) override;
  void Insert(int Index, const QString& S) override;
  void Delete(int Index) override;
  void Clear() override;
  const QStringList& List() const { return FList; }

  // Fired before and after every change; inside BeginUpdate/EndUpdate only
  // once, when the batch opens and when it closes.
  std::function<void(TPersistent* Sender)> OnChanging;
  std::function<void(TPersistent* Sender)> OnChange;

 protected:
  void SetUpdateState(bool Updating) override;
  void Changing();
  void Changed();

 private:
  void CheckIndex(int Index, int Limit) const;
  QStringList FList;
};
