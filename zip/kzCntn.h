#pragma once
// Object lists of the zip units: a plain list and a sorted list with a duplicates policy.
// Items are shared, so a second (view) list can hold the same objects as the list that made them.

#include "platform/core/Exception.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

namespace kw::zip {

class EListError : public kw::Exception {
 public:
  using kw::Exception::Exception;
};

// The lists never grow past this many items: the most a zip directory's 16-bit count holds.
constexpr int MaxListSize = 65535;

template <class T>
class TObjectList {
 public:
  using Item = std::shared_ptr<T>;

  virtual ~TObjectList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return capacity_; }
  // Below the count or above MaxListSize is an Error.
  void SetCapacity(int capacity) {
    if (capacity < Count() || capacity > MaxListSize) Error(capacity);
    capacity_ = capacity;
    items_.reserve(static_cast<size_t>(capacity));
  }
  // New places are empty (null).
  void SetCount(int count) {
    if (count < 0 || count > MaxListSize) Error(count);
    if (count > capacity_) SetCapacity(count);
    items_.resize(static_cast<size_t>(count));
  }

  const Item& Get(int index) const {
    if (index < 0 || index >= Count()) Error(index);
    return items_[static_cast<size_t>(index)];
  }
  const Item& operator[](int index) const { return Get(index); }

  virtual void Put(int index, Item item) {
    if (index < 0 || index >= Count()) Error(index);
    items_[static_cast<size_t>(index)] = std::move(item);
  }
  // Appends; returns the new index.
  virtual int Add(Item item) {
    Insert(Count(), std::move(item));
    return Count() - 1;
  }
  // Index may equal Count.
  virtual void Insert(int index, Item item) {
    if (index < 0 || index > Count()) Error(index);
    if (Count() == capacity_) Grow();
    items_.insert(items_.begin() + index, std::move(item));
  }
  void Delete(int index) {
    if (index < 0 || index >= Count()) Error(index);
    items_.erase(items_.begin() + index);
  }
  virtual void Clear() {
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
  }
  // By identity; -1 when absent.
  virtual int IndexOf(const T* item) const {
    for (int i = 0; i < Count(); ++i)
      if (items_[static_cast<size_t>(i)].get() == item) return i;
    return -1;
  }
  Item First() const { return Get(0); }
  Item Last() const { return Get(Count() - 1); }
  // Direction 0 previous, 1 next. A null item gives Last for previous and First for next;
  // past either end gives null.
  Item Neighbour(const T* item, int direction) const {
    if (item == nullptr) return Count() == 0 ? nullptr : (direction == 0 ? Last() : First());
    const int index = TObjectList::IndexOf(item);
    if (index < 0)
      throw EListError(QStringLiteral("tObject %1 not in item list").arg(QString::fromLatin1(typeid(*item).name())));
    const int other = direction == 0 ? index - 1 : index + 1;
    if (other < 0 || other >= Count()) return nullptr;
    return items_[static_cast<size_t>(other)];
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 protected:
  [[noreturn]] virtual void Error(int index) const {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
  }
  // Only the count allowed grows in small steps: the storage grows by doubling, so a long list
  // is not copied again every few items.
  virtual void Grow() {
    const int delta = capacity_ > 8 ? 16 : capacity_ > 4 ? 8 : 4;
    if (capacity_ >= MaxListSize) Error(capacity_ + 1);
    capacity_ = capacity_ + delta > MaxListSize ? MaxListSize : capacity_ + delta;
  }

  std::vector<Item> items_;
  int capacity_ = 0;
};

enum class TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// A list kept in the order of Compare. Add and Insert place the item where Find says.
template <class T>
class TSortedObjectList : public TObjectList<T> {
 public:
  using typename TObjectList<T>::Item;

  explicit TSortedObjectList(TDuplicates duplicates) : duplicates_(duplicates) {}

  TDuplicates Duplicates() const { return duplicates_; }

  void Put(int, Item) override { throw EListError(QStringLiteral("Cannot <Put> an Object in a sorted list!")); }
  // Returns the index of the item, or of the equal item already there when duplicates are ignored.
  int Add(Item item) override {
    int index = 0;
    if (Find(*item, index)) {
      if (duplicates_ == TDuplicates::dupIgnore) return index;
      if (duplicates_ == TDuplicates::dupError) DuplicateError(*this->items_[static_cast<size_t>(index)], *item);
    }
    TObjectList<T>::Insert(index, std::move(item));
    return index;
  }
  // Replaces the items by `items` in the order that adding them one by one gives, sorting once:
  // adding a long list out of order would move the tail of the list on every insertion.
  void Load(std::vector<Item> items) {
    if (items.size() > static_cast<size_t>(MaxListSize)) this->Error(MaxListSize);
    // Where adding would put them: a later item goes after an earlier one when Compare (earlier,
    // later) is negative, else before it (so equal items come later-added first).
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto before = [&](size_t x, size_t y) {
      if (x == y) return false;
      return x < y ? Compare(*items[x], *items[y]) < 0 : Compare(*items[y], *items[x]) >= 0;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
    std::vector<Item> placed;
    placed.reserve(items.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const size_t at = order[i];
      if (i > 0 && duplicates_ != TDuplicates::dupAccept && Compare(*items[at], *items[order[i - 1]]) == 0) {
        if (duplicates_ == TDuplicates::dupError) DuplicateError(*items[at], *items[order[i - 1]]);
        placed.back() = items[at];  // the first added of equal items stays
        continue;
      }
      placed.push_back(items[at]);
    }
    this->items_ = std::move(placed);
    this->capacity_ = this->Count();
  }
  // The given index is ignored: a sorted list decides the place.
  void Insert(int, Item item) override { Add(std::move(item)); }
  // An item equal to `item` by Compare; -1 when absent.
  int IndexOf(const T* item) const override {
    int index = 0;
    return Find(*item, index) ? index : -1;
  }

  // A negative result puts key1 before key2.
  virtual int Compare(const T& key1, const T& key2) const = 0;
  // Raised when duplicates are an error and `added` equals `kept`.
  [[noreturn]] virtual void DuplicateError(const T& kept, const T& added) const {
    (void)kept;
    (void)added;
    throw EListError(QStringLiteral("Duplicate Object index"));
  }

  // Halving search. With accepted duplicates Index ends at the first equal item, so a new
  // equal item goes before the existing ones.
  bool Find(const T& key, int& index) const {
    int low = 0;
    int high = this->Count() - 1;
    bool found = false;
    while (low <= high) {
      const int middle = (low + high) / 2;
      const int c = Compare(*this->items_[static_cast<size_t>(middle)], key);
      if (c < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
        if (c == 0) {
          found = true;
          if (duplicates_ != TDuplicates::dupAccept) low = middle;
        }
      }
    }
    index = low;
    return found;
  }

 private:
  TDuplicates duplicates_;
};

}  // namespace kw::zip
