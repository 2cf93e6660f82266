#include "manager/controls/formutils.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "manager/controls/audioctl32.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/inifiles.h"
#include "platform/vcl/stdctrls.h"

const char* const LayoutFileName = "tarvoxmix.ini";

namespace {

const char* const ShowStripText = " Fenstersteuerung anzeigen";
const char* const ShowHintsText = " Tips anzeigen";
const char* const AboutText = " Info...";

// The commands given to components, each dropped when its component goes.
class TSysMenuCommands : public TComponent {
public:
  TSysMenuCommands() : TComponent(nullptr) {}

  UINT Of(TComponent* component) {
    auto it = FCommands.find(component);
    if (it != FCommands.end())
      return it->second;
    UINT command = 0x100;
    while (FUsed.count(command) && command < 0xEFF0)
      command += 0x10;
    if (FUsed.count(command))
      return 0;
    FCommands[component] = command;
    FUsed.insert(command);
    component->FreeNotification(this);
    return command;
  }

protected:
  void Notification(TComponent* component, bool inserted) override {
    if (inserted)
      return;
    auto it = FCommands.find(component);
    if (it == FCommands.end())
      return;
    FUsed.erase(it->second);
    FCommands.erase(it);
  }

private:
  std::map<TComponent*, UINT> FCommands;
  std::set<UINT> FUsed;
};

TSysMenuCommands& Commands() {
  // Never freed: components may outlive any static.
  static TSysMenuCommands* commands = new TSysMenuCommands;
  return *commands;
}

// Item texts go through a buffer of 256 bytes: at most 255 characters.
std::string ItemText(const std::string& text) {
  return text.substr(0, 255);
}

UINT Checked(bool on) {
  return on ? MF_CHECKED : MF_UNCHECKED;
}

bool Selected(const TComponent* c, intptr_t tagMask) {
  if (c->Name().empty())
    return false;
  return tagMask == 0 || (c->Tag() & tagMask) == tagMask;
}

void ProcessMessages() {
  if (Application)
    Application->ProcessMessages();
}

// Window places and screens, in 64 bits: a stored place may be anywhere
// in 32 bits, and adding a size to it must not overflow.
struct TArea {
  int64_t Left, Top, Right, Bottom;
  int64_t Width() const { return Right - Left; }
  int64_t Height() const { return Bottom - Top; }
};

TArea AreaOf(const TRect& r) {
  return {r.Left, r.Top, r.Right, r.Bottom};
}

int64_t Overlap(const TArea& a, const TArea& b) {
  int64_t w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
  int64_t h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Whether every point of the window lies on some screen: the window is cut
// along the screens' edges, and each piece must lie within one of them.
bool OnScreens(const TArea& window, const std::vector<TArea>& screens) {
  std::vector<int64_t> xs = {window.Left, window.Right}, ys = {window.Top, window.Bottom};
  for (const TArea& s : screens) {
    for (int64_t x : {s.Left, s.Right})
      if (x > window.Left && x < window.Right)
        xs.push_back(x);
    for (int64_t y : {s.Top, s.Bottom})
      if (y > window.Top && y < window.Bottom)
        ys.push_back(y);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      TArea piece{xs[i], ys[j], xs[i + 1], ys[j + 1]};
      if (piece.Width() <= 0 || piece.Height() <= 0)
        continue;
      if (std::none_of(screens.begin(), screens.end(), [&](const TArea& s) {
            return s.Left <= piece.Left && piece.Right <= s.Right && s.Top <= piece.Top &&
                   piece.Bottom <= s.Bottom;
          }))
        return false;
    }
  return true;
}

// The screen a window is nearest to: the one holding most of it, else the
// one closest to it; the first of equals.
const TArea& NearestScreen(const TArea& window, const std::vector<TArea>& screens) {
  auto gap = [&window](const TArea& s) {
    double dx = double(std::max<int64_t>({0, s.Left - window.Right, window.Left - s.Right}));
    double dy = double(std::max<int64_t>({0, s.Top - window.Bottom, window.Top - s.Bottom}));
    return dx * dx + dy * dy;
  };
  const TArea* best = &screens.front();
  for (const TArea& s : screens) {
    int64_t overlap = Overlap(window, s), bestOverlap = Overlap(window, *best);
    if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && gap(s) < gap(*best)))
      best = &s;
  }
  return *best;
}

// A place that a file written by hand, or on a desktop with other screens,
// gives can leave the window partly or wholly off the screens, out of
// reach. A window that lies wholly on the desktop's screens stays where it
// is (on a second screen too, above or left of the first); any other comes
// whole onto the screen it is nearest to, its top left corner first where
// it is larger than that screen.
void KeepOnScreen(TForm* form) {
  std::vector<TArea> screens;
  for (const TRect& r : Screen.Monitors())
    if (!r.IsEmpty())
      screens.push_back(AreaOf(r));
  if (screens.empty())
    return;
  TArea window{form->Left(), form->Top(), int64_t(form->Left()) + std::max(1, form->Width()),
               int64_t(form->Top()) + std::max(1, form->Height())};
  if (OnScreens(window, screens))
    return;
  const TArea& screen = NearestScreen(window, screens);
  int64_t left = std::max(screen.Left, std::min(window.Left, screen.Right - window.Width()));
  int64_t top = std::max(screen.Top, std::min(window.Top, screen.Bottom - window.Height()));
  form->SetBounds(int(left), int(top), form->Width(), form->Height());
}

} // namespace

UINT SysMenuCommand(TComponent* component) {
  return component ? Commands().Of(component) : 0;
}

HMENU AddSysMenuItems(TPanel* panel, TForm* aboutBox, bool extraSeparator) {
  TForm* form = GetParentForm(panel);
  HMENU menu = GetSystemMenu(form->Handle(), FALSE);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  // The check boxes by Left, then Top: each round takes the smallest key
  // above the last one listed.
  bool first = true;
  uint32_t last = 0;
  for (;;) {
    TCustomCheckBox* next = nullptr;
    uint32_t nextKey = 0;
    for (int i = 0; i < panel->ControlCount(); ++i) {
      auto* box = dynamic_cast<TCustomCheckBox*>(panel->Controls(i));
      if (!box)
        continue;
      uint32_t key = uint32_t(box->Left()) * 65536u + uint32_t(box->Top());
      if ((first || key > last) && (!next || key < nextKey)) {
        next = box;
        nextKey = key;
      }
    }
    if (!next)
      break;
    AppendMenuA(menu, MF_STRING | Checked(next->Checked()), SysMenuCommand(next),
                ItemText(next->Caption()).c_str());
    last = nextKey;
    first = false;
  }
  if (extraSeparator)
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | Checked(panel->Visible()), SysMenuCommand(panel), ShowStripText);
  TForm* owner = dynamic_cast<TForm*>(panel->Owner());
  AppendMenuA(menu, MF_STRING | Checked(owner && owner->ShowHint()), SysMenuCommand(owner),
              ShowHintsText);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, SysMenuCommand(aboutBox), AboutText);
  return menu;
}

void UpdateSysMenuItem(TComponent* component) {
  if (!component)
    return;
  auto* form = dynamic_cast<TForm*>(component);
  if (!form)
    if (auto* control = dynamic_cast<TControl*>(component))
      form = GetParentForm(control);
  if (!form)
    return;
  HMENU menu = GetSystemMenu(form->Handle(), FALSE);
  UINT command = SysMenuCommand(component);
  if (auto* box = dynamic_cast<TCustomCheckBox*>(component))
    ModifyMenuA(menu, command, MF_BYCOMMAND | MF_STRING | Checked(box->Checked()), command,
                ItemText(box->Caption()).c_str());
  else if (auto* panel = dynamic_cast<TPanel*>(component))
    ModifyMenuA(menu, command, MF_BYCOMMAND | MF_STRING | Checked(panel->Visible()), command,
                ShowStripText);
  else if (component == form)
    ModifyMenuA(menu, command, MF_BYCOMMAND | MF_STRING | Checked(form->ShowHint()), command,
                ShowHintsText);
}

void LoadFormLayout(TForm* form, const std::string& fileName, const std::string& sectionSuffix,
                    intptr_t tagMask, bool withBounds) {
  // The handlers that setting a value runs, and the messages let through
  // after each component, may free the form: the load then ends silently.
  TWeakRef<TForm> alive(form);
  auto goOn = [&alive] {
    if (!alive)
      Abort();
  };
  // The file is read once, at the first value: the section is the window's
  // own, which nothing else writes while the window loads.
  TMemIniFile ini(fileName);
  std::string section = form->Caption() + sectionSuffix;
  // The count is read anew each round: a click handler may add or free
  // components.
  for (int i = 0; i < form->ComponentCount(); ++i) {
    TComponent* c = form->Components(i);
    if (Selected(c, tagMask)) {
      const std::string& name = c->Name();
      if (auto* box = dynamic_cast<TCustomCheckBox*>(c)) {
        box->SetChecked(ini.ReadBool(section, name, box->Checked()));
      } else if (auto* panel = dynamic_cast<TPanel*>(c)) {
        panel->SetVisible(ini.ReadBool(section, name, panel->Visible()));
      } else if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
        edit->SetText(ini.ReadString(section, name, edit->Text()));
      } else if (auto* pages = dynamic_cast<TPageControl*>(c)) {
        pages->SetActivePage(pages->Pages(ini.ReadInteger(section, name, 0)));
      } else if (auto* button = dynamic_cast<TSpeedButton*>(c)) {
        TWeakRef<TSpeedButton> item(button);
        button->SetDown(ini.ReadBool(section, name, button->Down()));
        goOn();
        if (item && item->OnClick)
          item->OnClick(item);
      } else if (auto* slider = dynamic_cast<TSlider*>(c)) {
        slider->SetPosition(ini.ReadInteger(section, name, slider->Position()));
      } else if (auto* list = dynamic_cast<TCustomComboBox*>(c)) {
        list->SetItemIndex(ini.ReadInteger(section, name, list->ItemIndex()));
      }
      goOn();
    }
    ProcessMessages();
    goOn();
  }
  if (withBounds) {
    form->SetTop(ini.ReadInteger(section, "Top", form->Top()));
    goOn();
    form->SetLeft(ini.ReadInteger(section, "Left", form->Left()));
    goOn();
    form->SetWidth(ini.ReadInteger(section, "Width", form->Width()));
    goOn();
    form->SetHeight(ini.ReadInteger(section, "Height", form->Height()));
    goOn();
    form->SetShowHint(ini.ReadInteger(section, "Hints", form->ShowHint() ? 1 : 0) != 0);
    KeepOnScreen(form);
  }
}

void SaveFormLayout(TForm* form, const std::string& fileName, const std::string& sectionSuffix,
                    intptr_t tagMask, bool withBounds) {
  // The values go into the file together, at the end; a page control
  // without an active page ends the save with what came before it.
  TMemIniFile ini(fileName);
  std::string section = form->Caption() + sectionSuffix;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    TComponent* c = form->Components(i);
    if (!Selected(c, tagMask))
      continue;
    const std::string& name = c->Name();
    if (auto* box = dynamic_cast<TCustomCheckBox*>(c)) {
      ini.WriteBool(section, name, box->Checked());
    } else if (auto* panel = dynamic_cast<TPanel*>(c)) {
      ini.WriteBool(section, name, panel->Visible());
    } else if (auto* pages = dynamic_cast<TPageControl*>(c)) {
      int index = pages->ActivePage() ? pages->ActivePage()->PageIndex() : -1;
      if (index < 0) {
        ini.UpdateFile();
        Abort();
      }
      ini.WriteInteger(section, name, index);
    } else if (auto* button = dynamic_cast<TSpeedButton*>(c)) {
      ini.WriteBool(section, name, button->Down());
    } else if (auto* slider = dynamic_cast<TSlider*>(c)) {
      ini.WriteInteger(section, name, slider->Position());
    } else if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
      ini.WriteString(section, name, edit->Text());
    } else if (auto* list = dynamic_cast<TCustomComboBox*>(c)) {
      ini.WriteInteger(section, name, list->ItemIndex());
    }
  }
  if (withBounds) {
    ini.WriteInteger(section, "Top", form->Top());
    ini.WriteInteger(section, "Left", form->Left());
    ini.WriteInteger(section, "Width", form->Width());
    ini.WriteInteger(section, "Height", form->Height());
    ini.WriteInteger(section, "Hints", form->ShowHint() ? 1 : 0);
  }
  ini.UpdateFile();
}

void TFormLayout::Load() {
  TWeakRef<TForm> alive(FForm);
  try {
    LoadFormLayout(FForm, FFileName, "", -1, true);
  } catch (...) {
    if (alive)
      FLoaded = true;
    throw;
  }
  FLoaded = true;
}

void TFormLayout::Save() {
  if (!FLoaded)
    return;
  try {
    SaveFormLayout(FForm, FFileName, "", -1, true);
  } catch (...) {
    if (!Application)
      throw;
    Application->HandleExceptionLater();
  }
}

void SetWindowOnTop(TForm* form, bool onTop) {
  SetWindowPos(form->Handle(), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
