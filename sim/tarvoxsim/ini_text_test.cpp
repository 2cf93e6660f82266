#include "sim/tarvoxsim/ini_text.h"

#include <gtest/gtest.h>

namespace {

TEST(IniText, SetsEntriesAndKeepsEverythingElse) {
  struct TCase {
    const char* Before;
    const char* Section;
    const char* Key;
    const char* After;
  };
  const TCase cases[] = {
      {"", "MMCPL", "tarvoxApplet", "[MMCPL]\ntarvoxApplet=v\n"},
      {"[boot]\na=1\n", "mmcpl", "k", "[boot]\na=1\n\n[mmcpl]\nk=v\n"},
      // Replaced in place, without regard to case.
      {"[MMCPL]\nTARVOXAPPLET = old\nother=x\n", "mmcpl", "tarvoxApplet",
       "[MMCPL]\ntarvoxApplet=v\nother=x\n"},
      // Added after the section's last entry, before the blank line and the next section.
      {"[a]\nx=1\n\n[b]\ny=2\n", "A", "z", "[a]\nx=1\nz=v\n\n[b]\ny=2\n"},
      // The same key in another section is not this one.
      {"[b]\nz=1\n[a]\n", "a", "z", "[b]\nz=1\n[a]\nz=v\n"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SetIniValue(c.Before, c.Section, c.Key, "v"), c.After) << c.Before;
}

} // namespace
