#pragma once
// The component model the install script is made of: named objects owned by the script, with
// references to one another that are cleared when the referenced object goes, and a loading phase
// (the script being streamed in) during which setters only store and after which every component
// finishes its set-up in creation order.

#include <QObject>
#include <QString>
#include <vector>

namespace kw::installer {

// Base of everything passed as the untyped parameter of the tree's calls and events.
class TObject {
 public:
  virtual ~TObject() = default;
};

// A parameter holding several objects (the install file and its status, for instance); it does
// not own them.
class TObjectList : public TObject {
 public:
  TObjectList(std::initializer_list<TObject*> items) : Items(items) {}
  std::vector<TObject*> Items;
};

class TComponent : public QObject, public TObject {
 public:
  explicit TComponent(QObject* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }
  QObject* Owner() const { return parent(); }
  // True while the script that creates this component is being streamed in.
  bool Loading() const { return loading_; }
  bool Destroying() const { return destroying_; }

  // Runs once the script has been streamed in.
  virtual void Loaded() { loading_ = false; }

 protected:
  // Told, for every live component, that `component` is being destroyed.
  virtual void Notification(TComponent* component) { Q_UNUSED(component); }
  // Components that derive further call this first in their own destructor, so the others drop
  // their references while the object is still whole.
  void NotifyDestroying();

 private:
  friend class TScriptLoading;
  bool loading_ = false;
  bool destroying_ = false;
};

// A script's owner without a window of its own: the components of an install script sit on a form
// or on a data module.
class TDataModule : public QObject {
 public:
  using QObject::QObject;
};

// Streaming in a script: components created while an object of this class lives start in the
// loading state; its end calls Loaded on each of them in creation order.
class TScriptLoading {
 public:
  TScriptLoading();
  ~TScriptLoading() noexcept(false);
  TScriptLoading(const TScriptLoading&) = delete;
  TScriptLoading& operator=(const TScriptLoading&) = delete;

 private:
  bool outer_;  // a nested scope leaves the finishing to the outer one
};

// The first component of `owner`'s children named `name` (without case), or null.
TComponent* FindComponent(const QObject* owner, const QString& name);

}  // namespace kw::installer
