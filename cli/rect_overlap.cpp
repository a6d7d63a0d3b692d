#include "cli/rect_overlap.h"

#include <algorithm>
#include <cstddef>

namespace kelmar {

namespace {

// Two non-empty half-open intervals meet exactly when one's start lies in
// the other. So R and Q overlap exactly when one of four things holds:
//   R's left in Q's columns and R's top in Q's rows   (R's corner in Q)
//   Q's left in R's columns and Q's top in R's rows   (Q's corner in R)
//   R's left in Q's columns and Q's top in R's rows
//   Q's left in R's columns and R's top in Q's rows
// Each is a sweep along one axis with a Fenwick tree over the other.

class Fenwick {
 public:
  explicit Fenwick(size_t n) : tree_(n + 1, 0) {}
  void Add(size_t i, int64_t v) {
    for (++i; i < tree_.size(); i += i & (~i + 1)) tree_[i] += v;
  }
  int64_t Prefix(size_t end) const {  // sum of [0, end)
    int64_t s = 0;
    for (; end > 0; end -= end & (~end + 1)) s += tree_[end];
    return s;
  }

 private:
  std::vector<int64_t> tree_;
};

// Sorted distinct values, and the position of a value among them.
struct Keys {
  std::vector<int64_t> values;
  void Finish() {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
  }
  size_t FirstAtOrAfter(int64_t v) const {
    return static_cast<size_t>(std::lower_bound(values.begin(), values.end(), v) - values.begin());
  }
};

// An item is active along the sweep for [from, to) and has one key; a query
// at `at` asks whether an active item's key lies in [low, high).
struct Item {
  int64_t from, to, key;
};
struct Query {
  int64_t at, low, high;
  size_t index;
};

// Sets found[q.index] for every query some active item answers.
void SweepKeysInRange(const std::vector<Item>& items, std::vector<Query> queries, std::vector<uint8_t>& found) {
  Keys keys;
  for (const Item& i : items) keys.values.push_back(i.key);
  keys.Finish();
  struct Event {
    int64_t at;
    size_t key;
    int delta;
  };
  std::vector<Event> events;
  for (const Item& i : items) {
    const size_t key = keys.FirstAtOrAfter(i.key);
    events.push_back({i.from, key, +1});
    events.push_back({i.to, key, -1});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  std::sort(queries.begin(), queries.end(), [](const Query& a, const Query& b) { return a.at < b.at; });
  Fenwick active(keys.values.size());
  size_t e = 0;
  for (const Query& q : queries) {
    for (; e < events.size() && events[e].at <= q.at; ++e) active.Add(events[e].key, events[e].delta);
    if (q.low >= q.high) continue;
    if (active.Prefix(keys.FirstAtOrAfter(q.high)) - active.Prefix(keys.FirstAtOrAfter(q.low)) > 0)
      found[q.index] = 1;
  }
}

// The same with an interval [low, high) per item and a point per query:
// whether an active item's interval holds the query's point (`low`).
void SweepIntervalsHolding(const std::vector<Item>& items, const std::vector<int64_t>& highs,
                           std::vector<Query> queries, std::vector<uint8_t>& found) {
  Keys keys;
  for (size_t i = 0; i < items.size(); ++i) keys.values.push_back(items[i].key), keys.values.push_back(highs[i]);
  keys.Finish();
  struct Event {
    int64_t at;
    size_t low, high;
    int delta;
  };
  std::vector<Event> events;
  for (size_t i = 0; i < items.size(); ++i) {
    const size_t low = keys.FirstAtOrAfter(items[i].key), high = keys.FirstAtOrAfter(highs[i]);
    events.push_back({items[i].from, low, high, +1});
    events.push_back({items[i].to, low, high, -1});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  std::sort(queries.begin(), queries.end(), [](const Query& a, const Query& b) { return a.at < b.at; });
  // +1 at an interval's start and -1 at its end: the sum up to a point
  // counts the active intervals holding it.
  Fenwick active(keys.values.size());
  size_t e = 0;
  for (const Query& q : queries) {
    for (; e < events.size() && events[e].at <= q.at; ++e) {
      active.Add(events[e].low, events[e].delta);
      active.Add(events[e].high, -events[e].delta);
    }
    // Keys at or before the point: those below the first key after it.
    const size_t upTo = static_cast<size_t>(std::upper_bound(keys.values.begin(), keys.values.end(), q.low) -
                                            keys.values.begin());
    if (active.Prefix(upTo) > 0) found[q.index] = 1;
  }
}

// R's top-left corner in Q: points (left, top) with left in [Q.left,
// Q.right) and top in [Q.top, Q.bottom), counted as those with left below
// Q.right less those with left below Q.left.
void CornersInside(const std::vector<RecordArea>& set, const std::vector<RecordArea>& queries,
                   std::vector<uint8_t>& found) {
  Keys tops;
  for (const RecordArea& r : set) tops.values.push_back(r.top);
  tops.Finish();
  std::vector<std::pair<int64_t, size_t>> points;  // (left, top's key)
  for (const RecordArea& r : set) points.emplace_back(r.left, tops.FirstAtOrAfter(r.top));
  std::sort(points.begin(), points.end());
  struct Ask {
    int64_t below;  // points with left < below
    size_t query;
    int sign;
  };
  std::vector<Ask> asks;
  for (size_t q = 0; q < queries.size(); ++q)
    asks.push_back({queries[q].right, q, +1}), asks.push_back({queries[q].left, q, -1});
  std::sort(asks.begin(), asks.end(), [](const Ask& a, const Ask& b) { return a.below < b.below; });
  std::vector<int64_t> inside(queries.size(), 0);
  Fenwick seen(tops.values.size());
  size_t p = 0;
  for (const Ask& a : asks) {
    for (; p < points.size() && points[p].first < a.below; ++p) seen.Add(points[p].second, 1);
    const RecordArea& q = queries[a.query];
    inside[a.query] += a.sign * (seen.Prefix(tops.FirstAtOrAfter(q.bottom)) - seen.Prefix(tops.FirstAtOrAfter(q.top)));
  }
  for (size_t q = 0; q < queries.size(); ++q)
    if (inside[q] > 0) found[q] = 1;
}

}  // namespace

std::vector<uint8_t> OverlapsAny(const std::vector<RecordArea>& set, const std::vector<RecordArea>& queries) {
  std::vector<uint8_t> found(queries.size(), 0);
  if (set.empty() || queries.empty()) return found;
  std::vector<Item> items;
  std::vector<Query> asked;
  auto ask = [&](auto query) {
    asked.clear();
    for (size_t q = 0; q < queries.size(); ++q) asked.push_back(query(queries[q], q));
  };
  // Q's left in R's columns, R's top in Q's rows: swept along x.
  items.clear();
  for (const RecordArea& r : set) items.push_back({r.left, r.right, r.top});
  ask([](const RecordArea& q, size_t i) { return Query{q.left, q.top, q.bottom, i}; });
  SweepKeysInRange(items, asked, found);
  // Q's top in R's rows, R's left in Q's columns: swept along y.
  items.clear();
  for (const RecordArea& r : set) items.push_back({r.top, r.bottom, r.left});
  ask([](const RecordArea& q, size_t i) { return Query{q.top, q.left, q.right, i}; });
  SweepKeysInRange(items, asked, found);
  // Q's top-left corner in R: swept along x, R's rows holding Q's top.
  items.clear();
  std::vector<int64_t> bottoms;
  for (const RecordArea& r : set) items.push_back({r.left, r.right, r.top}), bottoms.push_back(r.bottom);
  ask([](const RecordArea& q, size_t i) { return Query{q.left, q.top, q.top, i}; });
  SweepIntervalsHolding(items, bottoms, asked, found);
  // R's top-left corner in Q.
  CornersInside(set, queries, found);
  return found;
}

}  // namespace kelmar
