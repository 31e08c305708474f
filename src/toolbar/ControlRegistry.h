// The process-wide table of the control classes a user can insert: each
// entry binds an identifier (compared without regard to case) to a class, a
// caption, a category and an optional glyph. Toolbars show the entries in
// table order; the editor turns identifiers into classes through it.
//
// Filled on first use with the built-in classes; entries are never removed.
// User-interface thread only.
#pragma once

#include "platform/Classes.h"

#include <QString>
#include <memory>

class TPicture;

class TRegDControl : public TCollectionItem {
  T_CLASS(TRegDControl)
 public:
  explicit TRegDControl(TCollection* ACollection);
  ~TRegDControl() override;

  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& Value) { FCaption = Value; }
  // The class inserting this entry creates; null when none was given.
  const TClassInfo* DControlClass() const { return FDControlClass; }
  void SetDControlClass(const TClassInfo* Value) { FDControlClass = Value; }
  const QString& DControlID() const { return FDControlID; }
  void SetDControlID(const QString& Value) { FDControlID = Value; }
  const QString& Category() const { return FCategory; }
  void SetCategory(const QString& Value) { FCategory = Value; }
  // Owned; the setter copies.
  TPicture* Glyph() const { return FGlyph.get(); }
  void SetGlyph(const TPicture* Value);
  // Toolbars take Glyph instead of drawing an image of the class.
  bool UseGlyph() const { return FUseGlyph; }
  void SetUseGlyph(bool Value) { FUseGlyph = Value; }

  QString DisplayName() const override { return FDControlID; }

 private:
  QString FCaption;
  const TClassInfo* FDControlClass = nullptr;
  QString FDControlID;
  QString FCategory;
  std::unique_ptr<TPicture> FGlyph;
  bool FUseGlyph = false;
};

class TRegDControls : public TOwnedCollection {
  T_CLASS(TRegDControls)
 public:
  TRegDControls();
  TRegDControl* Add();
  TRegDControl* Items(int Index) const;
  // The first entry whose identifier equals ADControlID without regard to
  // case, or null.
  TRegDControl* FindByID(const QString& ADControlID) const;
};

// The process-wide registry, created with the built-in entries on first use.
TRegDControls* DControlRegistry();

// Enters AClass under ADControlID (the class name when empty) with ACaption
// (the identifier when empty) and ACategory. An identifier already present is
// rewritten in place, keeping its position and glyph. The class also becomes
// creatable by name from streams. A null class changes nothing.
void RegisterControlClass(const TClassInfo* AClass, const QString& ADControlID = QString(),
                          const QString& ACaption = QString(),
                          const QString& ACategory = QString());

// Whether AClass is AAncestor or descends from it; false for a null class.
bool ClassInheritsFrom(const TClassInfo* AClass, const TClassInfo& AAncestor);

// A new component of AClass owned by AOwner; null when AClass is null or
// cannot be created by name.
TComponent* CreateComponent(const TClassInfo* AClass, TComponent* AOwner);

// The clipboard format of diagram contents ("Morvelt"), as a MIME type.
const QString& DiagramClipboardFormat();
