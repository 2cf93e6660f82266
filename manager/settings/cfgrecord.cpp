/*
 * Translates between the sync mode and its three flag words, cuts the on-the-fly tail out of a
 * card's record, and passes the caller's buffers to the driver, which answers in place.
 */
#include "manager/settings/cfgrecord.h"

#include <cstring>

#include "manager/driver/drvcmd.h"

static_assert(sizeof(TConfigBlock) == CONFIG_SIZE);
static_assert(sizeof(OnTheFlyBuffer) == ONTHEFLY_SIZE);

TSyncMode SyncMode(const TCardConfig& card) {
  // Tested first because Master mode sets words 12 and 13 too; the other order would read a master
  // as Slave.
  if (FlagOn(card.Master))
    return TSyncMode::Master;
  if (FlagOn(card.SyncMember1) || FlagOn(card.SyncMember2))
    return TSyncMode::Slave;
  return TSyncMode::Autonomous;
}

void SetSyncMode(TCardConfig& card, TSyncMode mode) {
  card.Master = FlagWord(mode == TSyncMode::Master);
  card.SyncMember1 = FlagWord(mode != TSyncMode::Autonomous);
  card.SyncMember2 = card.SyncMember1;
}

OnTheFlyBuffer OnTheFlyFrom(const TCardConfig& card) {
  OnTheFlyBuffer buffer;
  const auto* record = reinterpret_cast<const char*>(&card);
  // The copy starts at byte 216 - 144 = 72, which is word 18.
  std::memcpy(&buffer, record + sizeof card - sizeof buffer, sizeof buffer);
  return buffer;
}

bool GetConfig(TConfigBlock& block) {
  return SendDriverConfigCommand(CMD_GETCONFIG, &block, CONFIG_SIZE);
}

bool SetConfig(TConfigBlock& block) {
  return SendDriverConfigCommand(CMD_SETCONFIG, &block, CONFIG_SIZE);
}

bool Reconfigurable(int32_t& answer) {
  // Cleared so that the caller's old value never goes to the driver.
  answer = 0;
  return SendDriverConfigCommand(CMD_RECONFIGURABLE, &answer, RECONFIGURABLE_SIZE);
}

bool SetConfigOnTheFly(OnTheFlyBuffer& buffer) {
  return SendDriverConfigCommand(CMD_SETCONFIG_ONTHEFLY, &buffer, ONTHEFLY_SIZE);
}
