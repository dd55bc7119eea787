/*
 * Matches names against wildcard patterns by recursive descent. MatchFrom walks pattern and text
 * side by side, hands a set to MatchSet and everything after a star to MatchAfterStar, which calls
 * MatchFrom again at each place where the rest could begin. Both strings are lower-cased once at
 * the entry, so the helpers compare characters directly.
 */
#include "zip/kzMatch.h"

namespace kw::zip {

namespace {

int MatchFrom(const QString& p, int pi, const QString& t, int ti);

// Walks a set that starts at p[pi] == '<'. On success `next` is the index after '>'.
int MatchSet(const QString& p, int pi, QChar c, int& next) {
  ++pi;
  bool negate = false;
  if (pi < p.size() && (p[pi] == '!' || p[pi] == '^')) {
    negate = true;
    ++pi;
  }
  // "<>" and "<!>" name no characters and are refused.
  if (pi < p.size() && p[pi] == '>') return MatchBadPattern;
  bool member = false;
  while (true) {
    if (pi >= p.size()) return MatchBadPattern;
    if (p[pi] == '>') break;
    const QChar first = p[pi++];
    QChar last = first;
    if (pi < p.size() && p[pi] == '-') {
      ++pi;
      if (pi >= p.size() || p[pi] == '>') return MatchBadPattern;
      last = p[pi++];
    }
    // No early exit on a hit: the walk must reach '>' to set `next` and to notice a malformed set.
    if (first <= c && c <= last) member = true;
  }
  next = pi + 1;
  return member != negate ? MatchValid : MatchSetFailed;
}

int MatchAfterStar(const QString& p, int pi, const QString& t, int ti) {
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) {
    if (p[pi] == '?') {
      // A '?' that ends the pattern is left for the loop below, which lets "*?" find the last
      // character of "ab".
      if (ti >= t.size() || pi + 1 >= p.size()) break;
      ++ti;
    }
    ++pi;
  }
  if (ti >= t.size()) return pi >= p.size() ? MatchValid : MatchTextEnd;
  if (pi >= p.size()) return MatchValid;
  int result = MatchLiteral;
  for (; ti < t.size(); ++ti) {
    if (t[ti] == p[pi] || p[pi] == '<' || p[pi] == '?') {
      result = MatchFrom(p, pi, t, ti);
      if (result == MatchValid) return result;
    }
  }
  // When no place fits, the caller gets the reason of the last attempt.
  return result;
}

int MatchFrom(const QString& p, int pi, const QString& t, int ti) {
  while (pi < p.size()) {
    // Text used up: a single closing star may still stand for nothing, so "a*" takes "a".
    if (ti >= t.size()) return p[pi] == '*' && pi + 1 == p.size() ? MatchValid : MatchTextEnd;
    const QChar pc = p[pi];
    if (pc == '*') return MatchAfterStar(p, pi + 1, t, ti);
    if (pc == '<') {
      int next = 0;
      const int r = MatchSet(p, pi, t[ti], next);
      if (r != MatchValid) return r;
      pi = next;
      ++ti;
      continue;
    }
    if (pc != '?' && pc != t[ti]) return MatchLiteral;
    ++pi;
    ++ti;
  }
  return ti >= t.size() ? MatchValid : MatchPatternEnd;
}

}  // namespace

int Match(const QString& pattern, const QString& text) {
  if (pattern == QLatin1String("*")) return MatchValid;
  return MatchFrom(pattern.toLower(), 0, text.toLower(), 0);
}

bool IsMaskMatch(const QString& mask, const QString& name) {
  if (IsMatch(mask, name)) return true;
  // Only the part after the last '/' is searched for a dot, so "v1.2/README" is also tried as
  // "v1.2/README.".
  return !name.mid(name.lastIndexOf('/') + 1).contains('.') && IsMatch(mask, name + '.');
}

}  // namespace kw::zip
