// The settings dialog against the simulated card, through the user's
// actions: the control window's box, the pages' controls, Apply, Ok,
// Cancel and ">>". What the driver took is read where the card keeps it,
// the 864 bytes of card-config.bin; what was sent, from the trace.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "manager/settings/frmCfg.h"
#include "manager/shell/Mixctrl.h"
#include "manager/shell/about.h"
#include "manager/shell/startup.h"
#include "manager/testing/session.h"
#include "platform/vcl/designtext.h"
#include "platform/vcl/popups.h"
#include "sim/testing/block16.h"

namespace {

const std::string RestartNotice = "Tarvo 4 Midi Info|Sie müssen Windows neu starten, damit die "
                                  "Änderungen zu den verfügbaren DirectSound-Geräten übernommen "
                                  "werden.";
const std::string Refused = "Fehler|Die Einstellungen des Tarvo 4 Midi Treibers können derzeit "
                            "nicht geändert werden.\r\nBeenden Sie erst alle Anwendungen, welche "
                            "die Tarvo 4 Midi verwenden.";

// A block whose every word is told apart from every other, the dialog's
// own words with values it shows: card 0 a master whose member words
// disagree, with flags of odd non-zero values and a restricted format the
// lists do not offer; the fourth card absent, with values no dialog
// offers.
TConfigBlock SampleBlock() {
  TConfigBlock block;
  auto* words = reinterpret_cast<int32_t*>(&block);
  for (int i = 0; i < 216; ++i)
    words[i] = 0x5A000000 | ((i / 54) << 12) | (i % 54);
  for (int c = 0; c < 3; ++c) {
    TCardConfig& card = block.Card[c];
    card.Master = c == 0 ? -1 : 0;
    card.SyncMember1 = 0;
    card.SyncMember2 = c == 1 ? 1 : 0;
    card.ConflictMessages = 7;
    card.SyncPlay = 0;
    card.SyncRec = 3;
    card.SyncGroup = 0;
    card.WriteIsPlayCursor = 9;
    card.Latency = 0;
    card.RestrictedRate = 32000;
    card.RestrictedRes = 3;
    card.RestrictedDev = 0;
    card.DevicePair = 1;
    card.Kerning = 1;
    card.Preload = 6;
    for (int p = 0; p < 4; ++p) {
      TMidiPortFilter& port = card.MidiPort[p];
      port.OptStream = p == 0 ? 5 : p == 2 ? 0x33 : 0;
      port.FiltersOn = 1;
      for (int s = 0; s < 7; ++s)
        port.Commands[s] = uint16_t(0x0101 << s);
      // Bits 4, 5, 8, 12 and 15 name no message the page offers.
      port.SysData = 0x9130;
    }
  }
  return block;
}

// A card of the sample as the dialog applies it without an edit: the mode's
// three words written whole (card 0 a master, the others slaves), and the
// boxes that show the start/stop flags and the cursor handling stored as
// -1 or 0.
TCardConfig Opened(const TConfigBlock& block, int c) {
  TCardConfig card = block.Card[c];
  card.SyncMember1 = card.SyncMember2 = -1;
  card.SyncRec = -1;
  card.WriteIsPlayCursor = -1;
  if (c != 0)
    card.SyncPlay = card.SyncGroup = -1;
  return card;
}

std::string Bytes(const TConfigBlock& block) {
  return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

class SettingsDialogTest : public ::testing::Test {
protected:
  // The manager on cards that keep the sample block, the dialog of card 0
  // open from the control window's box.
  void Open(const std::string& machine = "cards = 3\n") {
    Session = std::make_unique<TManagerSession>(
        machine + "config = block.bin\n",
        std::vector{std::pair{std::string("block.bin"), Bytes(Fetched)}});
    ASSERT_TRUE(Session->Start());
    ASSERT_TRUE(Session->OpenControlWindow());
    Session->Click(MixControlWnd->chkSettings);
    ASSERT_TRUE(Session->WaitFor([] { return dlgCfg && dlgCfg->Visible(); }));
    Dialog = dlgCfg;
  }

  // The 864 bytes the card keeps: as the description gave them until a
  // "setconfig" replaced them.
  std::string Kept() {
    std::string kept = Session->Box().ReadFile("card-config.bin");
    return kept.empty() ? Bytes(Fetched) : kept;
  }
  // How many times the manager started rundll.exe for the command.
  int Sent(const std::string& command) {
    int n = 0;
    for (const std::string& line : Session->Box().TraceLines())
      n += line.find("process-started") != std::string::npos &&
           line.find("DriverConfig " + command + " ") != std::string::npos;
    return n;
  }
  // The dialog that ">>" opened over a dialog, once it shows.
  static TdlgCfg* Next(TdlgCfg* dialog) {
    for (int i = 0; dialog && i < dialog->ComponentCount(); ++i)
      if (auto* next = dynamic_cast<TdlgCfg*>(dialog->Components(i)); next && next->Visible())
        return next;
    return nullptr;
  }
  void ClickTab(TPageControl* pages, int index) {
    TRect tab = pages->TabRect(index);
    Session->ClickAt(pages, tab.Left + tab.Width() / 2, tab.Top + tab.Height() / 2);
  }
  // A drag of a track bar's thumb to a point of the bar.
  void DragThumb(TTrackBar* bar, int toX) {
    TRect thumb = bar->ThumbRect();
    TPoint from{(thumb.Left + thumb.Right) / 2, thumb.Top + 4};
    Session->DragTo(bar, from, {toX, from.Y});
  }

  TConfigBlock Fetched = SampleBlock();
  std::unique_ptr<TManagerSession> Session;
  TdlgCfg* Dialog = nullptr;
};

TEST_F(SettingsDialogTest, OkWithoutAnEditSendsNothingAndUnticksTheBox) {
  Open();
  EXPECT_EQ(Dialog->Caption(), "Tarvo 4 Midi Einstellungen Karte #1");
  EXPECT_FALSE(Dialog->btnApply->Enabled());
  EXPECT_EQ(Sent("getconfig"), 1);
  Session->Click(Dialog->btnOk);
  EXPECT_TRUE(Session->WaitFor([] { return !dlgCfg; }));
  EXPECT_FALSE(MixControlWnd->chkSettings->Checked());
  EXPECT_EQ(Sent("setconfig"), 0);
  EXPECT_EQ(Kept(), Bytes(Fetched));
}

// Info shows the about box over the dialog; Enter closes it, and the dialog
// stays as it was, with nothing sent.
TEST_F(SettingsDialogTest, InfoShowsTheAboutBoxAndTheDialogStays) {
  Open();
  bool shown = false;
  Session->When([] { return AboutBox && AboutBox->Visible(); },
                [&] {
                  shown = true;
                  PostMessageA(AboutBox->Handle(), WM_KEYDOWN, VK_RETURN, 1);
                });
  Session->Click(Dialog->btnInfo);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Session->WaitFor([] { return !AboutBox->Visible(); }));
  EXPECT_EQ(dlgCfg, Dialog);
  EXPECT_TRUE(Dialog->Visible());
  EXPECT_FALSE(Dialog->btnApply->Enabled());
  Session->Click(Dialog->btnCancel);
  EXPECT_TRUE(Session->WaitFor([] { return !dlgCfg; }));
  EXPECT_EQ(Sent("setconfig"), 0);
}

TEST_F(SettingsDialogTest, NoDialogWhenTheConfigurationCannotBeFetched) {
  Session = std::make_unique<TManagerSession>();
  ASSERT_TRUE(Session->Start());
  ASSERT_TRUE(Session->OpenControlWindow());
  ASSERT_EQ(Session->Box().Stop().ExitCode, 0);
  Session->Click(MixControlWnd->chkSettings);
  EXPECT_FALSE(MixControlWnd->chkSettings->Checked());
  EXPECT_EQ(dlgCfg, nullptr);
  EXPECT_TRUE(Session->Boxes().empty());
}

// Every control of the "Audio" page, then Apply: the card keeps the block
// with the edited words, flags as -1 and 0, and every other word as it
// was, the restricted format that the lists do not offer included.
TEST_F(SettingsDialogTest, AudioPageEditsReachTheCardByteForByte) {
  Open();
  TdlgCfg* d = Dialog;
  EXPECT_TRUE(d->btnMaster->Checked());
  EXPECT_TRUE(d->btnAutoLatency->Checked());
  EXPECT_FALSE(d->barLatency->Enabled());
  EXPECT_EQ(d->lbMs->Caption(), "60");
  EXPECT_EQ(d->boxRestrictedRate->ItemIndex(), -1);
  EXPECT_EQ(d->boxRestrictedRes->ItemIndex(), -1);
  EXPECT_EQ(d->boxDevices->Items(),
            (std::vector<std::string>{"Kein Gerät verfügbar", "Tarvo4-M Playback 1-2",
                                      "Tarvo4-M Playback 3-4"}));
  EXPECT_EQ(d->boxDevices->ItemIndex(), 2);
  EXPECT_FALSE(d->boxDevices->Enabled());

  Session->Click(d->btnAutonom);
  EXPECT_EQ(MixControlWnd->ConfigBlock.Card[0].Master, 0) << "the mode goes to the block at once";
  EXPECT_TRUE(d->btnApply->Enabled());
  Session->Click(d->chkSyncPlay);
  Session->Click(d->chkWriteIsPlayCursor);
  Session->Click(d->btnManLatency);
  EXPECT_TRUE(d->barLatency->Enabled());
  DragThumb(d->barLatency, d->barLatency->Width() + 10);
  EXPECT_EQ(d->lbMs->Caption(), "100");
  Session->Click(d->chkNoMsgRate);
  Session->Click(d->chkRestrictedDev);
  EXPECT_TRUE(d->boxDevices->Enabled());
  Session->Click(d->btnApply);

  TConfigBlock expected = Fetched;
  TCardConfig& card = expected.Card[0];
  card.Master = card.SyncMember1 = card.SyncMember2 = 0;
  card.SyncPlay = -1;
  card.SyncRec = -1;
  card.WriteIsPlayCursor = 0;
  card.Latency = 100;
  card.ConflictMessages = 0;
  card.RestrictedDev = -1;
  EXPECT_EQ(Kept(), Bytes(expected));
  EXPECT_FALSE(d->btnApply->Enabled());
  EXPECT_EQ(Session->Boxes(), std::vector<std::string>{RestartNotice});

  // The block now holds the devices applied: no notice for the next edit.
  Session->Click(d->chkWriteIsPlayCursor);
  Session->Click(d->btnOk);
  card.WriteIsPlayCursor = -1;
  EXPECT_EQ(Kept(), Bytes(expected));
  EXPECT_EQ(Session->Boxes().size(), 1u);
  EXPECT_EQ(Sent("setconfig"), 2);
}

TEST_F(SettingsDialogTest, StartStopBoxesFollowTheModeAndTheGroupBox) {
  Open();
  TdlgCfg* d = Dialog;
  // Master, as the record has it: the boxes as stored.
  EXPECT_FALSE(d->chkSyncPlay->Checked());
  EXPECT_TRUE(d->chkSyncRec->Checked());
  EXPECT_TRUE(d->chkSyncPlay->Enabled());
  Session->Click(d->btnSlave);
  for (TExtCheckBox* box : {d->chkSyncPlay, d->chkSyncRec, d->chkSyncGroup}) {
    EXPECT_TRUE(box->Checked());
    EXPECT_FALSE(box->Enabled());
  }
  Session->Click(d->btnAutonom);
  EXPECT_FALSE(d->chkSyncPlay->Checked());
  EXPECT_TRUE(d->chkSyncRec->Checked());
  EXPECT_FALSE(d->chkSyncGroup->Checked());
  Session->Click(d->chkSyncGroup);
  EXPECT_TRUE(d->chkSyncPlay->Checked());
  EXPECT_FALSE(d->chkSyncPlay->Enabled());
  Session->Click(d->chkSyncGroup);
  EXPECT_FALSE(d->chkSyncPlay->Checked());
  EXPECT_TRUE(d->chkSyncPlay->Enabled());
  Session->Click(d->chkSyncGroup);
  Session->Click(d->btnOk);

  TConfigBlock expected = Fetched;
  TCardConfig& card = expected.Card[0] = Opened(Fetched, 0);
  card.Master = card.SyncMember1 = card.SyncMember2 = 0;
  card.SyncPlay = card.SyncRec = card.SyncGroup = -1;
  EXPECT_EQ(Kept(), Bytes(expected));
}

// With the group box on, the other two show the record's flags, disabled;
// an edit elsewhere and Apply bring them back as they were.
TEST_F(SettingsDialogTest, TheGroupBoxLeavesPlayAndRecAsTheRecordHasThem) {
  TCardConfig& card0 = Fetched.Card[0];
  card0.SyncGroup = -1;
  card0.SyncPlay = 0;
  card0.SyncRec = -1;
  Open();
  TdlgCfg* d = Dialog;
  EXPECT_TRUE(d->chkSyncGroup->Checked());
  EXPECT_TRUE(d->chkSyncGroup->Enabled());
  EXPECT_FALSE(d->chkSyncPlay->Checked());
  EXPECT_TRUE(d->chkSyncRec->Checked());
  EXPECT_FALSE(d->chkSyncPlay->Enabled());
  EXPECT_FALSE(d->chkSyncRec->Enabled());
  Session->Click(d->chkNoMsgRate);
  Session->Click(d->btnApply);

  TConfigBlock expected = Fetched;
  TCardConfig& card = expected.Card[0] = Opened(Fetched, 0);
  card.ConflictMessages = 0;
  EXPECT_EQ(Kept(), Bytes(expected));
}

// The three views of the command matrix edit the same bits; the system
// data boxes their bits; the filters' switch enables everything inside
// both groups and keeps the bits.
TEST_F(SettingsDialogTest, MidiPageEditsEveryViewOfTheSameBits) {
  Open();
  TdlgCfg* d = Dialog;
  ClickTab(d->pgMain, 1);
  ASSERT_EQ(d->pgMain->ActivePage(), d->tabMidi);
  EXPECT_FALSE(d->btnApply->Enabled()) << "showing a page is no edit";
  auto box = [d](const std::string& name) { return Designed<TCustomCheckBox>(d, name); };

  // By command, "Note on": channel 3 on, then all on and channel 3 off.
  Session->Click(box("ExtCheckBox5"));
  Session->Click(d->btnSetAll);
  Session->Click(box("ExtCheckBox5"));
  // By channel, "Kanal 1": pitch wheel off.
  ClickTab(d->pgFilterView, 1);
  EXPECT_TRUE(box("CheckBox1")->Checked()) << "Note on, channel 1";
  Session->Click(box("CheckBox7"));
  // As a matrix: the views agree, and note off on channel 16 goes on.
  ClickTab(d->pgFilterView, 2);
  auto cell = [d](int row, int channel) {
    auto* panel = Designed<TPanel>(d, "Panel" + std::to_string(5 + row));
    return dynamic_cast<TCustomCheckBox*>(panel->Controls(channel));
  };
  EXPECT_FALSE(cell(0, 2)->Checked());
  EXPECT_TRUE(cell(0, 3)->Checked());
  EXPECT_TRUE(cell(6, 0)->Checked());
  Session->Click(cell(1, 15));
  // System data: time clock and start.
  Session->Click(box("CheckBox13"));
  Session->Click(box("CheckBox14"));
  // The stream optimisation of the first output port.
  Session->Click(d->chkOptStream);

  // The filters off: all inside both groups disabled, the bits kept.
  Session->Click(d->chkFiltersON);
  EXPECT_FALSE(cell(1, 15)->Enabled());
  EXPECT_FALSE(d->lstCommand->Enabled());
  EXPECT_FALSE(d->pgFilterView->Enabled());
  EXPECT_FALSE(box("CheckBox8")->Enabled());
  EXPECT_TRUE(d->grpCommands->Enabled());
  EXPECT_TRUE(cell(1, 15)->Checked());
  Session->Click(d->chkFiltersON);
  EXPECT_TRUE(cell(1, 15)->Enabled());
  Session->Click(d->btnOk);
  EXPECT_TRUE(Session->WaitFor([] { return !dlgCfg; }));

  TConfigBlock expected = Fetched;
  expected.Card[0] = Opened(Fetched, 0);
  TMidiPortFilter& port = expected.Card[0].MidiPort[0];
  port.Commands[1] = 0xFFFB;
  port.Commands[6] |= 1;
  port.Commands[0] |= 0x8000;
  port.SysData ^= 0x0080 | 0x0200;
  port.OptStream = 0;
  port.FiltersOn = -1;
  EXPECT_EQ(Kept(), Bytes(expected));
}

// Ctrl+Tab and Ctrl+PageUp switch the pages of the page control that holds
// the focus: the dialog's own pages from their tabs or a control on them,
// the filter views from a view's box, where the view that shows is loaded
// with what the one before edited.
TEST_F(SettingsDialogTest, CtrlTabSwitchesThePagesThatHoldTheFocus) {
  Open();
  TdlgCfg* d = Dialog;
  ClickTab(d->pgMain, 0);
  Session->Key(d, VK_TAB, KF_CTRLDOWN);
  ASSERT_EQ(d->pgMain->ActivePage(), d->tabMidi);
  EXPECT_TRUE(d->pgMain->Focused());

  // By command, "Note on": channel 3 on; the matrix, one page back round,
  // shows it.
  auto* channel3 = Designed<TCustomCheckBox>(d, "ExtCheckBox5");
  Session->Click(channel3);
  ASSERT_TRUE(channel3->Focused());
  Session->Key(d, VK_PRIOR, KF_CTRLDOWN);
  EXPECT_EQ(d->pgFilterView->ActivePage(), d->tabMatrixView);
  auto* noteOn = Designed<TPanel>(d, "Panel5");
  EXPECT_TRUE(dynamic_cast<TCustomCheckBox*>(noteOn->Controls(2))->Checked());
  EXPECT_EQ(d->ActiveControl(), noteOn->Controls(0)) << "the focus goes along";
  Session->Key(d, VK_TAB, KF_CTRLDOWN | KF_SHIFTDOWN);
  EXPECT_EQ(d->pgFilterView->ActivePage(), d->tabChnView);
  EXPECT_EQ(d->pgMain->ActivePage(), d->tabMidi);

  // From a box of the "Midi" page outside the views: the dialog's pages.
  Session->Click(d->chkOptStream);
  Session->Key(d, VK_TAB, KF_CTRLDOWN);
  EXPECT_EQ(d->pgMain->ActivePage(), d->tabAudio);
  EXPECT_EQ(d->pgFilterView->ActivePage(), d->tabChnView);
  Session->Click(d->btnCancel);
  EXPECT_TRUE(Session->WaitFor([] { return !dlgCfg; }));
}

// The lists drop down over the dialog at a click, and the mouse or the
// keys choose there; only a choice is an edit. A format list stores its own word, and
// the other keeps the value that no list offers.
TEST_F(SettingsDialogTest, TheListsDropDownAndChooseWithTheMouseAndTheKeys) {
  Open();
  TdlgCfg* d = Dialog;
  ClickTab(d->pgMain, 1);
  // Alt+Ä, the letter its label "Ger&ät:" marks, focuses the port list.
  PostMessageA(d->Handle(), WM_SYSCHAR, 0xE4, 1 | KF_ALTDOWN);
  Session->Settle();
  EXPECT_TRUE(d->lstDevice->Focused());
  Session->Click(d->lstDevice);
  TDropDownList* list = d->lstDevice->List();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->Visible());
  Session->ClickAt(list, 10, 1 + 2 * list->ItemHeight() + list->ItemHeight() / 2);
  EXPECT_FALSE(d->lstDevice->DroppedDown());
  EXPECT_EQ(d->lstDevice->Text(), "Tarvo4-M Midi In 1");
  EXPECT_FALSE(d->chkOptStream->Enabled());
  EXPECT_FALSE(d->chkOptStream->Checked());
  EXPECT_FALSE(d->btnApply->Enabled()) << "choosing a port is no edit";

  ClickTab(d->pgMain, 0);
  Session->Click(d->boxRestrictedRate);
  list = d->boxRestrictedRate->List();
  ASSERT_NE(list, nullptr);
  Session->Key(list, VK_END);
  EXPECT_FALSE(d->btnApply->Enabled()) << "a highlight is no choice";
  Session->Key(list, VK_RETURN);
  EXPECT_EQ(d->boxRestrictedRate->Text(), "48000 Hz");
  EXPECT_TRUE(d->btnApply->Enabled());

  Session->Click(d->chkRestrictedDev);
  Session->Click(d->boxDevices);
  list = d->boxDevices->List();
  ASSERT_NE(list, nullptr);
  Session->Key(list, VK_UP);
  Session->Key(list, VK_RETURN);
  EXPECT_EQ(d->boxDevices->Text(), "Tarvo4-M Playback 1-2");
  Session->Click(d->btnOk);
  EXPECT_TRUE(Session->WaitFor([] { return !dlgCfg; }));

  TConfigBlock expected = Fetched;
  TCardConfig& card = expected.Card[0] = Opened(Fetched, 0);
  card.RestrictedRate = 48000;
  card.RestrictedDev = -1;
  card.DevicePair = 0;
  EXPECT_EQ(Kept(), Bytes(expected));
  EXPECT_EQ(Session->Boxes(), std::vector<std::string>{RestartNotice});
}

// Card 0 of three: ">>" opens card 1 modally, 24 pixels down and right,
// whose ">>" opens card 2, the last. Card 1 applies its edit while card 0
// holds one; card 0's Ok then sends both. Esc and the close button cancel.
TEST_F(SettingsDialogTest, TheChainOfDialogsWalksTheCards) {
  Open();
  TdlgCfg* d0 = Dialog;
  Session->Click(d0->chkNoMsgRate);
  std::string afterCard1;
  bool card2Seen = false;
  Session->When([&] { return Next(d0) != nullptr; },
                [&] {
                  TdlgCfg* d1 = Next(d0);
                  EXPECT_EQ(d1->Caption(), "Tarvo 4 Midi Einstellungen Karte #2");
                  EXPECT_EQ(d1->Left(), d0->Left() + 24);
                  EXPECT_EQ(d1->Top(), d0->Top() + 24);
                  EXPECT_TRUE(d1->btnNext->Enabled());
                  Session->Click(d1->chkWriteIsPlayCursor);
                  Session->Click(d1->btnApply);
                  afterCard1 = Kept();
                  Session->When([&] { return Next(d1) != nullptr; },
                                [&] {
                                  TdlgCfg* d2 = Next(d1);
                                  card2Seen = true;
                                  EXPECT_EQ(d2->Caption(), "Tarvo 4 Midi Einstellungen Karte #3");
                                  EXPECT_FALSE(d2->btnNext->Enabled());
                                  Session->Key(d2, VK_ESCAPE);
                                });
                  Session->Click(d1->btnNext);
                  Session->SystemCommand(d1, SC_CLOSE);
                });
  Session->Click(d0->btnNext);
  EXPECT_TRUE(card2Seen);
  EXPECT_EQ(Next(d0), nullptr);
  EXPECT_TRUE(d0->Visible());
  Session->Click(d0->btnOk);

  TConfigBlock expected = Fetched;
  expected.Card[1] = Opened(Fetched, 1);
  expected.Card[1].WriteIsPlayCursor = 0;
  EXPECT_EQ(afterCard1, Bytes(expected));
  expected.Card[0] = Opened(Fetched, 0);
  expected.Card[0].ConflictMessages = 0;
  EXPECT_EQ(Kept(), Bytes(expected));
  EXPECT_EQ(Sent("setconfig"), 2);
}

// Slave chosen in card 0's dialog reaches the block at once: card 1's
// apply sends it, and cancelling card 0 does not take it back.
TEST_F(SettingsDialogTest, ASlaveChosenGoesWithTheNextCardsApply) {
  Open("cards = 2\n");
  TdlgCfg* d0 = Dialog;
  Session->Click(d0->btnSlave);
  Session->When([&] { return Next(d0) != nullptr; },
                [&] {
                  TdlgCfg* d1 = Next(d0);
                  EXPECT_FALSE(d1->btnNext->Enabled());
                  Session->Click(d1->chkNoMsgRate);
                  Session->Click(d1->btnOk);
                });
  Session->Click(d0->btnNext);
  Session->Click(d0->btnCancel);
  EXPECT_TRUE(Session->WaitFor([] { return !dlgCfg; }));

  TConfigBlock expected = Fetched;
  expected.Card[0].Master = 0;
  expected.Card[1] = Opened(Fetched, 1);
  expected.Card[1].ConflictMessages = 0;
  EXPECT_EQ(Kept(), Bytes(expected));
  EXPECT_EQ(Sent("setconfig"), 1);
}

// A driver that takes no settings now: the notice, then the error, for
// Apply and for Ok alike; the dialog stays with its edits until Cancel,
// and nothing reaches the card.
TEST_F(SettingsDialogTest, ARefusingDriverKeepsTheDialogAndItsEdits) {
  Open("cards = 3\nreconfigurable = 0\n");
  TdlgCfg* d = Dialog;
  Session->Click(d->chkRestrictedDev);
  Session->Click(d->btnApply);
  EXPECT_EQ(Session->Boxes(), (std::vector<std::string>{RestartNotice, Refused}));
  EXPECT_TRUE(d->btnApply->Enabled());
  EXPECT_EQ(Bytes(MixControlWnd->ConfigBlock), Bytes(Fetched));
  Session->Click(d->btnOk);
  EXPECT_EQ(Session->Boxes().size(), 4u);
  EXPECT_TRUE(d->Visible());
  EXPECT_EQ(dlgCfg, d);
  EXPECT_EQ(d->WorkingRecord().RestrictedDev, -1);
  Session->Click(d->btnCancel);
  EXPECT_TRUE(Session->WaitFor([] { return !dlgCfg; }));
  EXPECT_EQ(Sent("setconfig"), 0);
  EXPECT_EQ(Sent("reconfigurable"), 2);
  EXPECT_EQ(Kept(), Bytes(Fetched));
}

// The GigaSampler bars talk to the driver at every step and keep Preload
// at least Kerning + 2; they are no edit, and Cancel leaves their values.
TEST_F(SettingsDialogTest, GigaSamplerBarsSendEveryStepAtOnce) {
  Open();
  TdlgCfg* d = Dialog;
  EXPECT_EQ(d->tckKerning->Position(), 1);
  EXPECT_EQ(d->tckPreload->Position(), 6);
  EXPECT_EQ(Sent("setconfig_onthefly"), 0);
  auto kept = [this] {
    TConfigBlock block;
    std::string bytes = Kept();
    std::memcpy(&block, bytes.data(), sizeof block);
    return std::pair{block.Card[0].Kerning, block.Card[0].Preload};
  };

  // Preload down to its end: at 2 Kerning goes to 0.
  DragThumb(d->tckPreload, 0);
  EXPECT_EQ(d->tckPreload->Position(), 2);
  EXPECT_EQ(d->tckKerning->Position(), 0);
  EXPECT_EQ(Sent("setconfig_onthefly"), 4);
  EXPECT_EQ(kept(), (std::pair{0, 2}));

  // Kerning a step up at a time, Preload ahead of it.
  TRect thumb = d->tckKerning->ThumbRect();
  for (int i = 0; i < 3; ++i)
    Session->ClickAt(d->tckKerning, d->tckKerning->Width() - 4, thumb.Top + 4);
  EXPECT_EQ(d->tckKerning->Position(), 3);
  EXPECT_EQ(d->tckPreload->Position(), 5);
  EXPECT_EQ(Sent("setconfig_onthefly"), 7);
  EXPECT_EQ(kept(), (std::pair{3, 5}));
  EXPECT_FALSE(d->btnApply->Enabled());

  Session->Click(d->btnCancel);
  EXPECT_TRUE(Session->WaitFor([] { return !dlgCfg; }));
  EXPECT_EQ(Sent("setconfig"), 0);
  EXPECT_EQ(kept(), (std::pair{3, 5}));
}

// With the card stopped every step of the GigaSampler bars fails at the
// driver; the commands give their 16-bit blocks back, so that once the
// card is back the bars and Apply reach it again.
TEST_F(SettingsDialogTest, StepsThatFailWhileTheCardIsStoppedWearNothingOut) {
  Open();
  TdlgCfg* d = Dialog;
  d->SetActiveControl(d->tckKerning);
  ASSERT_EQ(Session->Box().Stop().ExitCode, 0);
  int free = FreeBlocks16();
  for (int i = 0; i < 20; ++i)
    Session->Key(d, i % 2 ? VK_HOME : VK_END);
  EXPECT_EQ(Sent("setconfig_onthefly"), 20);
  EXPECT_EQ(FreeBlocks16(), free);

  ASSERT_EQ(Session->Box().Start().ExitCode, 0);
  Session->Key(d, VK_END);
  EXPECT_EQ(Sent("setconfig_onthefly"), 21);
  TConfigBlock kept;
  std::memcpy(&kept, Kept().data(), sizeof kept);
  EXPECT_EQ(kept.Card[0].Kerning, d->tckKerning->Max());
  Session->Click(d->chkNoMsgRate);
  Session->Click(d->btnApply);
  EXPECT_TRUE(Session->Boxes().empty());
  EXPECT_FALSE(d->btnApply->Enabled());
  EXPECT_EQ(FreeBlocks16(), free);
}

// The card daemon goes while the dialog is open: Apply fails at once with
// the error and keeps the edit, which a later Apply brings to the card.
TEST_F(SettingsDialogTest, TheDaemonGoingFailsTheApplyAndLosesNoEdit) {
  Open();
  TdlgCfg* d = Dialog;
  Session->Click(d->chkNoMsgRate);
  ASSERT_EQ(Session->Box().Stop().ExitCode, 0);
  Session->Click(d->btnApply);
  EXPECT_EQ(Session->Boxes(), std::vector<std::string>{Refused});
  EXPECT_TRUE(d->btnApply->Enabled());
  ASSERT_EQ(Session->Box().Start().ExitCode, 0);
  Session->Click(d->btnApply);
  EXPECT_FALSE(d->btnApply->Enabled());
  TConfigBlock expected = Fetched;
  expected.Card[0] = Opened(Fetched, 0);
  expected.Card[0].ConflictMessages = 0;
  EXPECT_EQ(Kept(), Bytes(expected));
}

// A card removed while card 0's dialog and card 1's modal dialog are open,
// both with edits: the driver gets the removal request and nothing else,
// and the manager ends.
TEST_F(SettingsDialogTest, ACardRemovedUnderTwoOpenDialogsAppliesNothing) {
  Open("cards = 2\n");
  TdlgCfg* d0 = Dialog;
  Session->Click(d0->chkNoMsgRate);
  TRunResult removed;
  Session->When([&] { return Next(d0) != nullptr; },
                [&] {
                  Session->Click(Next(d0)->chkWriteIsPlayCursor);
                  removed = Session->SimAnswered({"remove", "2"});
                });
  Session->Click(d0->btnNext);
  EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
  EXPECT_TRUE(QuitRequested);
  EXPECT_EQ(MixControlWnd, nullptr);
  TConfigBlock expected = Fetched;
  expected.Card[0].RemovalRequest = -1;
  EXPECT_EQ(Kept(), Bytes(expected));
  EXPECT_EQ(Sent("setconfig"), 1);
}

// While a dialog's Ok waits on the restart notice, the program comes to its
// end: a card removed, or the session ended. The notice ends with the
// program, and the apply it held up does not happen. Card 0's dialog is
// closed again meanwhile, with the control window; that close applies
// nothing either, so a removal request is the last block the driver gets.
struct TEndUnderNotice {
  int Card;
  bool Removal;
};

void PrintTo(const TEndUnderNotice& end, std::ostream* out) {
  *out << "card " << end.Card << (end.Removal ? " removed" : ", session end");
}

class SettingsDialogEndTest : public SettingsDialogTest,
                              public ::testing::WithParamInterface<TEndUnderNotice> {};

TEST_P(SettingsDialogEndTest, TheProgramsEndUnderTheRestartNoticeAppliesNothing) {
  TEndUnderNotice end = GetParam();
  setenv("TARVOX_ANSWERS", "open", 1);
  Open("cards = 2\n");
  unsetenv("TARVOX_ANSWERS");
  TRunResult removed;
  auto okUnderNotice = [&](TdlgCfg* d) {
    Session->Click(d->chkRestrictedDev);
    Session->When([&] { return !Session->Boxes().empty(); },
                  [&] {
                    if (end.Removal)
                      removed = Session->SimAnswered({"remove", "1"});
                    else
                      raise(SIGTERM);
                  });
    Session->Click(d->btnOk);
  };
  TdlgCfg* d0 = Dialog;
  if (end.Card == 0) {
    okUnderNotice(d0);
  } else {
    Session->When([&] { return Next(d0) != nullptr; }, [&] { okUnderNotice(Next(d0)); });
    Session->Click(d0->btnNext);
  }
  EXPECT_TRUE(Session->WaitFor([] { return QuitRequested; }));
  EXPECT_EQ(Session->Boxes(), std::vector<std::string>{RestartNotice});
  TConfigBlock expected = Fetched;
  if (end.Removal) {
    EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
    expected.Card[0].RemovalRequest = -1;
  }
  EXPECT_EQ(Kept(), Bytes(expected));
  EXPECT_EQ(Sent("reconfigurable"), 0);
  EXPECT_EQ(Sent("setconfig"), end.Removal ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(CardRemovalOrSessionEnd, SettingsDialogEndTest,
                         ::testing::Values(TEndUnderNotice{0, true}, TEndUnderNotice{0, false},
                                           TEndUnderNotice{1, true}, TEndUnderNotice{1, false}),
                         [](const auto& info) {
                           return "Card" + std::to_string(info.param.Card) +
                                  (info.param.Removal ? "Removed" : "SessionEnd");
                         });

} // namespace
