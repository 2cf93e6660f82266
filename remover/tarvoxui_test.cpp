// The remover as a whole, headless, on a machine laid down by tarvoxsim
// install: what it takes away, what it leaves, and what it tells the user.
// The machine is compared before and after: the registry, the ini files and
// every file under the Windows directory.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>

#include "platform/registry/registry_file.h"
#include "platform/win/files.h"
#include "platform/win/trace.h"
#include "sim/testing/sandbox.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Hklm = "HKEY_LOCAL_MACHINE\\";
const std::string RunKey = Hklm + "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string WaveKey = Hklm + "System\\CurrentControlSet\\Control\\MediaResources\\Wave";
const std::string SoftwareKey = "System\\CurrentControlSet\\Services\\Class\\MEDIA\\0001";

const std::string FirstQuestion =
    "messagebox caption=\"Warning\" flags=276 text=\"This program will "
    "remove all Tarvo 4 Midi software components from your "
    "computer.\\r\\nDo you want to proceed?\"";
const std::string LastQuestion = "messagebox caption=\"Info\" flags=68 text=\"Tarvo 4 Midi "
                                 "components successfully removed.\\r\\nIt is necessary to restart "
                                 "windows. Do you want to do this now?\"";
const std::string PrivateFilesInfo = "messagebox caption=\"Info\" flags=64 text=\"Could not remove "
                                     "all driver files. This is not critical because this files "
                                     "will be overwritten by new driver files.\" answer=1";

// The sections of an ini text with their entries, blank lines left out.
using TIni = std::vector<std::pair<std::string, std::vector<std::string>>>;

TIni ParseIni(const std::string& text) {
  TIni ini;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      continue;
    if (line.front() == '[')
      ini.push_back({line.substr(1, line.find(']') - 1), {}});
    else if (!ini.empty())
      ini.back().second.push_back(line);
  }
  return ini;
}

// What a user or another program finds on the machine.
struct TMachineState {
  std::string Registry;
  TIni SystemIni;
  TIni ControlIni;
  // Every other entry under the Windows directory: files with their
  // content, links with their target.
  std::map<std::string, std::string> Files;

  bool operator==(const TMachineState&) const = default;
};

TMachineState Snapshot(const TSandbox& box) {
  TMachineState state;
  state.Registry = TRegistryFile::Load(box.Path("REGISTRY.REG")).Text();
  state.SystemIni = ParseIni(box.ReadFile("WINDOWS/system.ini"));
  state.ControlIni = ParseIni(box.ReadFile("WINDOWS/control.ini"));
  for (const auto& entry : fs::recursive_directory_iterator(box.Path("WINDOWS"))) {
    std::string relative = entry.path().lexically_relative(box.Root()).string();
    if (relative == "WINDOWS/system.ini" || relative == "WINDOWS/control.ini")
      continue;
    if (entry.is_symlink())
      state.Files[relative] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      state.Files[relative] = box.ReadFile(relative);
    else
      state.Files[relative] = "<folder>";
  }
  return state;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& what) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.find(what) != std::string::npos)
      found.push_back(line);
  return found;
}

class RemoverTest : public ::testing::Test {
protected:
  void SetUp() override {
    TRunResult install = Box.Install();
    ASSERT_EQ(install.ExitCode, 0) << install.Err;
    // The manager's layout file, and setup information files that name the
    // driver with the attributes a search must see through.
    Box.WriteFile("WINDOWS/tarvoxmix.ini", "[MixControlWnd]\nLeft=10\n");
    Box.WriteFile("WINDOWS/INF/OEM7.INF", "[Files]\nTARVOX.DRV\n");
    Box.WriteFile("WINDOWS/INF/oem8.inf", "[Files]\r\nTarVox.drv,,,\r\n");
    Box.WriteFile("WINDOWS/INF/oem9.inf", "[Files]\nnothing of ours\n");
    Box.WriteFile("WINDOWS/INF/OTHER/other.inf", "[Files]\nmmsound.drv\n");
    Box.WriteFile("WINDOWS/INF/tarvox.inf", "[Files]\ntarvox.DRV\n"); // no oem file
    EXPECT_TRUE(SetFileAttributesA(Box.Path("WINDOWS/INF/OEM7.INF").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(
        SetFileAttributesA(Box.Path("WINDOWS/INF/oem8.inf").c_str(), FILE_ATTRIBUTE_READONLY));
  }

  TRunResult Remove(const std::string& answers) {
    TRunResult result = Box.Run("tarvoxui", {}, {{"TARVOX_ANSWERS", answers}});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return result;
  }

  // The remover's lines of the trace, without the program's name; of
  // each message box the line of its answer.
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    for (const std::string& line : Box.TraceLines())
      if (line.rfind("tarvoxui ", 0) == 0 && line.rfind("tarvoxui messagebox-open ", 0) != 0)
        lines.push_back(line.substr(9));
    return lines;
  }

  // The machine as a whole removal leaves it: the driver's entries gone,
  // every look-alike kept.
  TMachineState Removed(TMachineState state) {
    TRegistryFile reg = TRegistryFile::Parse(state.Registry, "before");
    for (const std::string& key :
         {Hklm + "ENUM\\PCI\\VEN_7E51&DEV_2C19",
          Hklm + "ENUM\\PCI\\VEN_7E51&DEV_2C19&SUBSYS_2C197E51&REV_01",
          Hklm + "ENUM\\PCI\\VEN_7E51&DEV_2C19&SUBSYS_2C197E51&REV_02",
          Hklm + "SOFTWARE\\ASIO\\ASIO Tarvo 4 Midi",
          std::string("HKEY_CLASSES_ROOT\\CLSID\\{3C7E1A94-5B2D-4F60-9E18-7D24C6B0A35F}"),
          std::string("HKEY_CURRENT_USER\\SOFTWARE\\BROSK\\ASIO\\BROSK Tarvo 4 Midi"),
          Hklm + SoftwareKey, WaveKey + "\\tarvox.DRV<0000>"})
      EXPECT_TRUE(reg.DeleteKey(key)) << key;
    EXPECT_TRUE(reg.DeleteValue(RunKey, "tarvoxManager"));
    EXPECT_TRUE(reg.DeleteValue(RunKey, "RuntarvoxManager"));
    state.Registry = reg.Text();
    std::erase_if(state.SystemIni,
                  [](const auto& s) { return s.first == "tarvox" || s.first == "TARVOX 2"; });
    for (auto& [section, entries] : state.ControlIni)
      std::erase_if(entries, [](const std::string& e) { return e.rfind("tarvoxApplet=", 0) == 0; });
    for (const char* file :
         {"WINDOWS/SYSTEM/tarvox.DRV", "WINDOWS/SYSTEM/tarvox.VXD", "WINDOWS/SYSTEM/tarvoxcfg.dll",
          "WINDOWS/SYSTEM/tarvoxdlg.dll", "WINDOWS/SYSTEM/tarvox95.exe",
          "WINDOWS/SYSTEM/tarvox.bit", "WINDOWS/tarvoxmix.ini", "WINDOWS/INF/oem3.inf",
          "WINDOWS/INF/OEM7.INF", "WINDOWS/INF/oem8.inf", "WINDOWS/INF/OTHER/tarvox.inf"})
      EXPECT_EQ(state.Files.erase(file), 1u) << file;
    return state;
  }

  TSandbox Box;
};

TEST_F(RemoverTest, YesToBothQuestionsTakesExactlyTheDriverOffAndAsksForTheRestart) {
  TMachineState before = Snapshot(Box);
  Remove("yes,yes");
  TMachineState after = Snapshot(Box);
  TMachineState expected = Removed(before);
  EXPECT_EQ(after.Registry, expected.Registry);
  EXPECT_EQ(after.SystemIni, expected.SystemIni);
  EXPECT_EQ(after.ControlIni, expected.ControlIni);
  EXPECT_EQ(after.Files, expected.Files);

  // One run, whatever activations the message boxes caused.
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         FirstQuestion + " answer=6",
                         "form-shown name=\"frmMain\" caption=\"Tarvo 4 MidiRemover\"",
                         LastQuestion + " answer=6",
                         "exitwindows flags=6 taken=0",
                         "form-destroyed name=\"frmMain\" caption=\"Tarvo 4 MidiRemover\"",
                     }));
}

TEST_F(RemoverTest, NoAtEitherQuestionMeansNoRestart) {
  TMachineState before = Snapshot(Box);
  for (const char* answers : {"no", ""}) { // the first question defaults to No
    Remove(answers);
    EXPECT_EQ(Snapshot(Box), before) << answers;
  }
  EXPECT_EQ(Trace(),
            (std::vector<std::string>{FirstQuestion + " answer=7", FirstQuestion + " answer=7"}));

  Remove("yes,no");
  TMachineState after = Snapshot(Box);
  EXPECT_EQ(after, Removed(before)) << "the removal stays done";
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(Matching(trace, LastQuestion + " answer=7").size(), 1u);
  EXPECT_TRUE(Matching(trace, "exitwindows").empty());
}

TEST_F(RemoverTest, WhileTheCardRunsItsDriverIsInUseAndNothingChanges) {
  ASSERT_EQ(Box.Start().ExitCode, 0);
  TMachineState before = Snapshot(Box);
  Remove("yes,yes");
  EXPECT_EQ(Snapshot(Box), before);
  EXPECT_EQ(Trace(),
            (std::vector<std::string>{
                FirstQuestion + " answer=6",
                "messagebox caption=\"Error\" flags=16 text=\"Tarvo 4 Midi Drivers are "
                "still in use. First please first deactivate or remove all Tarvo 4 Midi "
                "devices from the Device Manager or start Windows in SAFE MODE.\" answer=1",
            }));
}

TEST_F(RemoverTest, FilesInUseAreLeftWithOneNoteForThePrivateOnes) {
  // The card's firmware and the layout file held by another program, and
  // the manager still running, which holds its own program.
  TFileInUse firmware(Box.Path("WINDOWS/SYSTEM/tarvox.bit"));
  TFileInUse layout(Box.Path("WINDOWS/tarvoxmix.ini"));
  TFileInUse manager(Box.Path("WINDOWS/SYSTEM/tarvox95.exe"));
  ASSERT_TRUE(firmware.Held() && layout.Held() && manager.Held());
  TMachineState before = Snapshot(Box);
  Remove("yes,ok,yes");
  TMachineState expected = Removed(before);
  for (const char* kept :
       {"WINDOWS/SYSTEM/tarvox.bit", "WINDOWS/tarvoxmix.ini", "WINDOWS/SYSTEM/tarvox95.exe"})
    expected.Files[kept] = before.Files[kept];
  EXPECT_EQ(Snapshot(Box), expected);
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(Matching(trace, "messagebox").size(), 3u);
  EXPECT_EQ(Matching(trace, PrivateFilesInfo).size(), 1u);
  EXPECT_EQ(Matching(trace, LastQuestion + " answer=6").size(), 1u) << "the run goes on";
}

TEST_F(RemoverTest, AKeyThatCannotBeDeletedStopsTheRunWithItsName) {
  const struct {
    std::vector<std::string> Absent; // keys taken away first
    std::string Named;
  } cases[] = {
      {{}, "ENUM\\PCI\\VEN_7E51&DEV_2C19"},
      // The Run values cannot go either, which is passed over; the
      // resource's software key is the first key that exists.
      {{Hklm + "ENUM", Hklm + "SOFTWARE\\ASIO\\ASIO Tarvo 4 Midi",
        "HKEY_CLASSES_ROOT\\CLSID\\{3C7E1A94-5B2D-4F60-9E18-7D24C6B0A35F}",
        "HKEY_CURRENT_USER\\SOFTWARE\\BROSK\\ASIO\\BROSK Tarvo 4 Midi"},
       SoftwareKey},
  };
  for (const auto& c : cases) {
    TRegistryFile reg = TRegistryFile::Load(Box.Path("REGISTRY.REG"));
    for (const std::string& key : c.Absent)
      ASSERT_TRUE(reg.DeleteKey(key)) << key;
    reg.Save(Box.Path("REGISTRY.REG"));
    // The registry cannot be written: its temporary cannot be made.
    fs::create_directory(Box.Path("REGISTRY.REG.tmp"));
    TMachineState before = Snapshot(Box);
    fs::remove(Box.Path("trace.log"));

    Remove("yes,yes");
    fs::remove(Box.Path("REGISTRY.REG.tmp"));
    TMachineState after = Snapshot(Box);
    before.Files.erase("WINDOWS/SYSTEM/tarvox.DRV"); // gone before the window opened
    EXPECT_EQ(after, before) << c.Named << ": the later steps are not done";
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           FirstQuestion + " answer=6",
                           "form-shown name=\"frmMain\" caption=\"Tarvo 4 MidiRemover\"",
                           "messagebox caption=\"Error\" flags=16 text=\"Error while removing "
                           "Tarvo 4 Midi components.\\r\\nCould not remove registry entry " +
                               Trace::Escape(c.Named) + ".\" answer=1",
                           "form-destroyed name=\"frmMain\" caption=\"Tarvo 4 MidiRemover\"",
                       }));
  }
}

TEST_F(RemoverTest, ASystemIniThatCannotBeWrittenStopsTheRunWithThePlatformsErrorBox) {
  // The temporary the rewrite needs cannot be made.
  fs::create_directory(Box.Path("WINDOWS/system.ini.tmp"));
  TMachineState before = Snapshot(Box);
  Remove("yes,ok,yes");
  fs::remove(Box.Path("WINDOWS/system.ini.tmp"));
  std::vector<std::string> trace = Trace();
  std::vector<std::string> boxes = Matching(trace, "messagebox");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("caption=\"Tarvo 4 Midi Deinstallation\""), std::string::npos)
      << boxes[1];
  EXPECT_NE(boxes[1].find("system.ini"), std::string::npos) << boxes[1];
  EXPECT_TRUE(Matching(trace, "exitwindows").empty());
  EXPECT_EQ(Matching(trace, "form-destroyed").size(), 1u);
  // The registry is done, the ini files and the files are not.
  TMachineState after = Snapshot(Box);
  EXPECT_NE(after.Registry, before.Registry);
  EXPECT_EQ(after.SystemIni, before.SystemIni);
  EXPECT_EQ(after.ControlIni, before.ControlIni);
  before.Files.erase("WINDOWS/SYSTEM/tarvox.DRV");
  before.Files.erase("WINDOWS/system.ini.tmp");
  EXPECT_EQ(after.Files, before.Files);
}

TEST_F(RemoverTest, AnInfFileThatCannotBeReadStopsTheRunAtTheInfFiles) {
  // A file nobody can read, root included: a link that leads to itself.
  fs::create_symlink("oem5.inf", Box.Path("WINDOWS/INF/oem5.inf"));
  Remove("yes,yes");
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(Matching(trace, "text=\"Error while removing Tarvo 4 Midi components.\\r\\nCould not "
                            "delete .inf file(s).\"")
                .size(),
            1u);
  EXPECT_TRUE(Matching(trace, LastQuestion).empty());
  EXPECT_TRUE(Matching(trace, "exitwindows").empty());
  // The steps before are done, the files after the broken one stay.
  EXPECT_FALSE(Box.Exists("WINDOWS/SYSTEM/tarvox.bit"));
  EXPECT_FALSE(Box.Exists("WINDOWS/INF/oem3.inf"));
  EXPECT_TRUE(Box.Exists("WINDOWS/INF/oem8.inf"));
  EXPECT_TRUE(Box.Exists("WINDOWS/INF/OTHER/tarvox.inf"));
}

// Names that no Windows file name can hold, found in the .inf folders,
// lead nowhere: neither a name that climbs out of its folder nor one that
// reaches through a link beside it takes a file outside the machine.
TEST_F(RemoverTest, NamesNoWindowsFileCanHoldReachNothingOutsideTheMachine) {
  struct TOutside {
    std::string Path;
    ~TOutside() { fs::remove_all(Path); }
  } outside{Box.Root() + "-outside"};
  fs::create_directories(outside.Path);
  for (const char* victim : {"victim.inf", "y.inf"})
    std::ofstream(outside.Path + "/" + victim) << "[Files]\ntarvox.DRV\n";
  std::string climbing =
      "..\\..\\..\\..\\" + fs::path(outside.Path).filename().string() + "\\victim.inf";
  Box.WriteFile("WINDOWS/INF/OTHER/" + climbing, "[Files]\ntarvox.DRV\n");
  fs::create_directory_symlink(outside.Path, Box.Path("WINDOWS/INF/OTHER/d"));
  Box.WriteFile("WINDOWS/INF/OTHER/d\\y.inf", "[Files]\ntarvox.DRV\n");

  TMachineState before = Snapshot(Box);
  Remove("yes,yes");
  EXPECT_TRUE(fs::exists(outside.Path + "/victim.inf"));
  EXPECT_TRUE(fs::exists(outside.Path + "/y.inf"));
  // Inside the machine the removal is the usual one: the files with those
  // names and the link stay.
  EXPECT_EQ(Snapshot(Box), Removed(before));
  EXPECT_EQ(Matching(Trace(), LastQuestion + " answer=6").size(), 1u);
}

TEST_F(RemoverTest, AMachineWithoutTheDriverRunsEveryStep) {
  // Everything already gone: a second run finds nothing to take and
  // reports no error.
  Remove("yes,no");
  TMachineState before = Snapshot(Box);
  fs::remove(Box.Path("trace.log"));
  Remove("yes,no");
  EXPECT_EQ(Snapshot(Box), before);
  EXPECT_EQ(Matching(Trace(), "messagebox").size(), 2u);
  EXPECT_EQ(Matching(Trace(), LastQuestion + " answer=7").size(), 1u);
}

// The machine as the README's run command starts it: the session started
// the card and the manager. With the card stopped the driver can go; after
// the restart the machine comes up without the card and the manager.
TEST_F(RemoverTest, TheRestartBringsTheMachineUpWithoutDriverAndManager) {
  auto session = Box.Spawn("tarvoxsim", {"session"});
  auto waitFor = [&](const std::string& what, size_t n) {
    for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms))
      if (Matching(Box.TraceLines(), what).size() >= n)
        return true;
    return false;
  };
  ASSERT_TRUE(waitFor("tarvox95 trayicon-add", 1));
  ASSERT_EQ(Box.Run("tarvoxsim", {"dump"}).ExitCode, 0) << "the card runs";

  // The manager keeps its program while it runs, and the card its driver.
  Remove("yes");
  EXPECT_TRUE(Box.Exists("WINDOWS/SYSTEM/tarvox.DRV"));
  ASSERT_EQ(Box.Stop().ExitCode, 0);
  Remove("yes,yes");
  EXPECT_TRUE(Matching(Trace(), "exitwindows flags=6 taken=1").size() == 1);
  ASSERT_TRUE(waitFor("tarvoxsim session-start", 2));
  // The forced restart ends the manager without the end-of-session
  // messages: it closes no window, so it writes no layout file again.
  EXPECT_TRUE(Matching(Box.TraceLines(), "tarvox95 trayicon-delete").empty());
  EXPECT_FALSE(Box.Exists("WINDOWS/tarvoxmix.ini"));

  ASSERT_TRUE(session->Signal(SIGTERM));
  TRunResult ended = session->Wait(20s);
  EXPECT_EQ(ended.ExitCode, 0) << ended.Err;
  EXPECT_EQ(Matching(Box.TraceLines(), "tarvox95 trayicon-add").size(), 1u) << "not started again";
  EXPECT_EQ(Matching(Box.TraceLines(), "tarvoxsim process-started").size(), 1u);
  EXPECT_NE(ended.Out.find("the card's driver is not installed"), std::string::npos) << ended.Out;
  EXPECT_NE(Box.Run("tarvoxsim", {"dump"}).ExitCode, 0) << "no card runs";
  // The manager ran while the files went: its program stays, unused.
  EXPECT_TRUE(Box.Exists("WINDOWS/SYSTEM/tarvox95.exe"));
}

} // namespace
