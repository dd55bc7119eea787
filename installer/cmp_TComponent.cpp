/*
 * Keeps a process-wide set of live components and tells the remaining ones when a component goes,
 * so they can drop references to it. While a TScriptLoading scope is open, the constructor also
 * lists each new component in gLoading; the outermost scope's end takes that list and calls Loaded
 * in creation order.
 */
#include "installer/cmp_TComponent.h"

#include <QPointer>
#include <algorithm>
#include <memory>
#include <unordered_set>

namespace kw::installer {
namespace {

std::unordered_set<TComponent*>& LiveComponents() {
  static std::unordered_set<TComponent*> live;
  return live;
}

std::vector<QPointer<TComponent>>* gLoading = nullptr;

}  // namespace

TComponent::TComponent(QObject* owner) : QObject(owner) {
  LiveComponents().insert(this);
  if (gLoading) {
    loading_ = true;
    gLoading->push_back(this);
  }
}

TComponent::~TComponent() { NotifyDestroying(); }

void TComponent::NotifyDestroying() {
  if (destroying_) return;
  destroying_ = true;
  auto& live = LiveComponents();
  // Taken out before the snapshot, so a component is not notified of its own end.
  live.erase(this);
  // A notified component may free others (a shortcut whose target goes frees itself).
  const std::vector<TComponent*> others(live.begin(), live.end());
  for (TComponent* other : others)
    if (live.count(other)) other->Notification(this);
}

TScriptLoading::TScriptLoading() : outer_(!gLoading) {
  if (outer_) gLoading = new std::vector<QPointer<TComponent>>();
}

TScriptLoading::~TScriptLoading() noexcept(false) {
  if (!outer_) return;
  std::unique_ptr<std::vector<QPointer<TComponent>>> loading(gLoading);
  // Cleared before any Loaded runs, so components created there start outside the loading state
  // and the list being walked does not grow.
  gLoading = nullptr;
  for (const QPointer<TComponent>& component : *loading)
    if (component) component->Loaded();
}

TComponent* FindComponent(const QObject* owner, const QString& name) {
  if (!owner) return nullptr;
  for (QObject* child : owner->children()) {
    auto* component = dynamic_cast<TComponent*>(child);
    if (component && component->Name().compare(name, Qt::CaseInsensitive) == 0) return component;
  }
  return nullptr;
}

}  // namespace kw::installer
