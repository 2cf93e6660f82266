// The settings dialog's echo guard: while the dialog sets its controls from
// the record, their handlers see the flag on and neither edit the record
// nor enable Apply.
#pragma once

// The flag is on while the guard lives, and back as it was afterwards,
// also when a step fails.
class TUpdatingScope {
public:
  explicit TUpdatingScope(bool& flag) : FFlag(flag), FOld(flag) { flag = true; }
  ~TUpdatingScope() { FFlag = FOld; }
  TUpdatingScope(const TUpdatingScope&) = delete;
  TUpdatingScope& operator=(const TUpdatingScope&) = delete;

private:
  bool& FFlag;
  bool FOld;
};
