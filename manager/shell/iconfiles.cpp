// Writes the manager's icon for the desktop's icon theme: one PNG file per
// size, FOLDER/SIZExSIZE/tarvox95.png, drawn as the program draws its icon
// resource. Run by the build; the install puts the files into the hicolor
// theme.
//
//   tarvox_iconfiles FOLDER SIZE...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "manager/shell/mixericon.h"
#include "platform/display/qt/render.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tarvox_iconfiles FOLDER SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    if (size < 16 || size > 512) {
      std::fprintf(stderr, "tarvox_iconfiles: no icon size: %s\n", argv[i]);
      return 2;
    }
    std::string folder = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i];
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    TIconImage icon = MixerIconImage(size);
    std::string error;
    if (failed ||
        !SaveImagePng({icon.Size, icon.Size, icon.Pixels}, folder + "/tarvox95.png", error)) {
      std::fprintf(stderr, "tarvox_iconfiles: %s\n",
                   failed ? ("cannot make " + folder).c_str() : error.c_str());
      return 1;
    }
  }
  return 0;
}
