#pragma once
// Wildcard matcher of the zip units: "*" any run (also across folder separators), "?" one
// character, "<a-z>" a set ("<!...>" or "<^...>" negated). Letter case is ignored.

#include <QString>

namespace kw::zip {

enum TMatchResult {
  MatchValid = 1,        // the text matches
  MatchPatternEnd = 2,   // the pattern ended before the text
  MatchTextEnd = 3,      // the text ended before the pattern
  MatchSetFailed = 4,    // a set did not match
  MatchLiteral = 5,      // a literal character did not match
  MatchBadPattern = 6,   // the pattern is malformed
};

int Match(const QString& pattern, const QString& text);
inline bool IsMatch(const QString& pattern, const QString& text) { return Match(pattern, text) == MatchValid; }
// A file mask against a name (its path may come first): a file name without an extension is also
// tried with "." added, so that "*.*" takes README and Makefile as well.
bool IsMaskMatch(const QString& mask, const QString& name);

}  // namespace kw::zip
