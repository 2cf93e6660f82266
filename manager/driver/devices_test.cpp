/*
 * Runs the card discovery and the control-handle functions against device lists that the test wave
 * driver reads from a text file. A discovery test writes its list with Devices, calls
 * DiscoverCardDevices and compares the global tables, counts and device nodes with the expected
 * ones. Those globals and the temporary machine under Root outlive a single test, so a test has to
 * write its own list and discover again before it looks at them. The name parser and the control
 * format are tested directly, without the machine.
 */
#include "manager/driver/devices.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/graphics/sysutils.h"
#include "platform/win/machine.h"

namespace fs = std::filesystem;

namespace {

// One machine for the suite: the test wave driver lists the devices that
// each test writes into its file.
class DiscoveryTest : public ::testing::Test {
protected:
  // mkdtemp replaces the X's inside pattern itself, so Root must be taken from it afterwards. The
  // system.ini written last names the copied driver as the machine's wave driver.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "tarvox-devices-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern;
    setenv("TARVOX_ROOT", Root.c_str(), 1);
    setenv("TESTWAVE_DEVICES", (Root + "/devices.txt").c_str(), 1);
    fs::create_directories(Machine::SystemDir());
    fs::copy_file(TESTWAVE_PATH, Machine::SystemDir() + "/testwave.DRV");
    std::ofstream(Machine::WindowsDir() + "/system.ini") << "[drivers]\nwave=testwave.DRV\n";
  }
  static void TearDownTestSuite() { fs::remove_all(Root); }

  // The temporary stream truncates the file and closes it at the end of the statement, so the new
  // list is complete before the next discovery reads it.
  static void Devices(const std::string& lines) { std::ofstream(Root + "/devices.txt") << lines; }

  static inline std::string Root;
};

// Device numbers count inputs and outputs separately. The foreign input takes 0, leaving 1 to 4 to
// the cards; the foreign output takes 1, leaving 0, 2, 3 and 4.
const std::string TwoCards = "in 1 5 Foreign Line In\n"
                             "in 211 31 Tarvo4-M Record 1-2\n"
                             "in 211 31 Tarvo4-M Record 3-4\n"
                             "in 211 31 Tarvo4-M Record 5-6\n"
                             "in 211 31 Tarvo4-M Record 7-8\n"
                             "out 211 32 Tarvo4-M Playback 1-2\n"
                             "out 1 5 Foreign Out\n"
                             "out 211 32 Tarvo4-M Playback 3-4\n"
                             "out 211 32 Tarvo4-M Playback 5-6\n"
                             "out 211 32 Tarvo4-M Playback 7-8\n";

// A node is 1000 plus the number of the card's first output device. With TwoCards, card 1 starts
// at output index 2, which holds device 3, hence 1003. In the third case output index 0 is empty,
// so the card has no node although it is counted.
TEST_F(DiscoveryTest, FindsTheCardsAmongTheSystemsDevices) {
  const struct {
    std::string Devices;
    int32_t Cards;
    std::array<int32_t, 8> In, Out;
    std::array<int32_t, 4> Nodes;
  } cases[] = {
      {TwoCards,
       2,
       {1, 2, 3, 4, -1, -1, -1, -1},
       {0, 2, 3, 4, -1, -1, -1, -1},
       {1000, 1003, -1, -1}},
      // Three inputs and four outputs: 7 div 4 cards.
      {"in 211 31 A 1-2\nin 211 31 A 3-4\nin 211 31 A 5-6\n"
       "out 211 32 B 1-2\nout 211 32 B 3-4\nout 211 32 B 5-6\nout 211 32 B 7-8\n",
       1,
       {0, 1, 2, -1, -1, -1, -1, -1},
       {0, 1, 2, 3, -1, -1, -1, -1},
       {1000, -1, -1, -1}},
      // Ending in 1 is pair 0 of card 0; ending in 0, another product, the
      // wrong side's product and a ninth pair are ignored.
      {"in 211 31 X-1\nin 211 31 X -0\nin 211 99 X 3-4\nin 211 32 X 3-4\nin 211 31 X 17-18\n"
       "out 211 32 Y  3-4 \nout 211 32 Y 5-6\nout 211 32 Y 7-8\n",
       1,
       {0, -1, -1, -1, -1, -1, -1, -1},
       {-1, 0, 1, 2, -1, -1, -1, -1},
       {-1, -1, -1, -1}},
      // The second card's first output will not open: its node stays unread.
      {TwoCards.substr(0, TwoCards.find("out 211 32 Tarvo4-M Playback 5-6")) +
           "out 211 32 !Tarvo4-M Playback 5-6\nout 211 32 Tarvo4-M Playback 7-8\n",
       2,
       {1, 2, 3, 4, -1, -1, -1, -1},
       {0, 2, 3, 4, -1, -1, -1, -1},
       {1000, -1, -1, -1}},
  };
  // The cases run on the same globals, so stale entries would show: the second leaves 0 in the
  // first output element, where the third expects -1.
  for (const auto& c : cases) {
    Devices(c.Devices);
    DiscoverCardDevices();
    EXPECT_EQ(CardCount, c.Cards) << c.Devices;
    EXPECT_TRUE(DriverFound);
    EXPECT_EQ(WaveInDeviceIds, c.In) << c.Devices;
    EXPECT_EQ(WaveOutDeviceIds, c.Out) << c.Devices;
    EXPECT_EQ(CardDevNodes, c.Nodes) << c.Devices;
  }
}

TEST_F(DiscoveryTest, NoCardMeansNoDriver) {
  Devices("in 1 5 Foreign In\nout 211 99 Other 1-2\n");
  DiscoverCardDevices();
  EXPECT_FALSE(DriverFound);
  EXPECT_EQ(CardCount, 0);
}

TEST_F(DiscoveryTest, NameWithoutPairNumberEndsTheDiscoveryWithTheTablesAsTheyStood) {
  Devices(TwoCards);
  DiscoverCardDevices();
  ASSERT_EQ(CardCount, 2);
  // The second name has no dash and raises the error, so the third device, which would fill index
  // 1, is not reached. The input table and the nodes were cleared beforehand, while the count and
  // the flag still come from TwoCards.
  Devices("in 211 31 Tarvo4-M Record 1-2\nin 211 31 Line Record\nin 211 31 T 3-4\n");
  try {
    DiscoverCardDevices();
    FAIL() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "DevNameChannelPairToCardId: Separator not found.");
  }
  EXPECT_EQ(WaveInDeviceIds, (std::array<int32_t, 8>{0, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(CardCount, 2) << "kept from before";
  EXPECT_TRUE(DriverFound);
  EXPECT_EQ(CardDevNodes, (std::array<int32_t, 4>{-1, -1, -1, -1}));

  // "Tarvo4-M Record": the text after the last dash is no number.
  Devices("in 211 31 Tarvo4-M Record\n");
  EXPECT_THROW(DiscoverCardDevices(), EConvertError);
}

TEST(DevNameTest, PairNumberMapsToCardAndPair) {
  const struct {
    const char* Name;
    int32_t Card, Pair;
  } cases[] = {{"A 1-2", 0, 0}, {"A 3-4", 0, 1}, {"A 5-6", 1, 0}, {"A 15-16", 3, 1},
               {"A-1", 0, 0},   {"A- 8 ", 1, 1}, {"A-0", 0, -1}};
  for (const auto& c : cases) {
    // 99 is no valid result, so a pair left unset would fail the comparison.
    int32_t pair = 99;
    EXPECT_EQ(DevNameChannelPairToCardId(c.Name, 4, pair), c.Card) << c.Name;
    EXPECT_EQ(pair, c.Pair) << c.Name;
  }
}

TEST_F(DiscoveryTest, ControlHandlesOpenCardsOuterChannelsInner) {
  Devices(TwoCards);
  DiscoverCardDevices();
  uint32_t handles[8] = {};
  OpenControlHandles(HWND(0), true, 0, 3, 0, 1, handles);
  // Element card × 4 + channel: each stereo device carries two handles.
  const UINT devices[8] = {0, 0, 2, 2, 3, 3, 4, 4};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(waveOutMessage(HWAVEOUT(handles[i]), 0x5000, 0, 0), devices[i]) << i;
  // Closing turns a handle into 0 only on success, so eight zeros show that no close failed.
  CloseControlHandles(true, 8, handles);
  for (uint32_t h : handles)
    EXPECT_EQ(h, 0u);

  uint32_t none[2] = {};
  OpenControlHandles(HWND(0), false, 3, 0, 0, 1, none);
  EXPECT_EQ(none[0], 0u) << "a range whose last lies below its first opens nothing";

  // TwoCards fills input indexes 0 to 3, so index 5 holds -1; 8 and -1 lie outside the table.
  HWAVEIN in{};
  EXPECT_THROW(OpenWaveInControl(HWND(0), 5, in), EAbort) << "no device at index 5";
  EXPECT_THROW(OpenWaveInControl(HWND(0), 8, in), EAbort);
  EXPECT_THROW(OpenWaveInControl(HWND(0), -1, in), EAbort);
}

// The fields are little-endian: 0x0000AC44 is 44100 Hz and 0x0002B110 is 176400 bytes a second,
// 44100 times the 4-byte frame. The 4 before the tag is cbSize, the length of "CTRL".
TEST(CtrlWaveFormatTest, ControlFormatBytes) {
  const unsigned char expected[22] = {1, 0, 2, 0,  0x44, 0xAC, 0, 0,   0x10, 0xB1, 0x02,
                                      0, 4, 0, 16, 0,    4,    0, 'C', 'T',  'R',  'L'};
  EXPECT_EQ(std::memcmp(&CtrlWaveFormat, expected, sizeof expected), 0);
}

} // namespace
