/*
 * Checks the card protocol from the outside: that frames come whole out of a byte stream cut
 * anywhere, that a reader refuses impossible headers, and that the command table gives the
 * expected sizes. The tests build bytes with EncodeFrame, feed them to a TFrameReader by Append
 * and take frames out with Next until it returns something other than Complete.
 */
#include "sim/card/protocol.h"

#include <gtest/gtest.h>

namespace {

using namespace CardProtocol;

TEST(CardProtocol, FramesSurviveAnyCutOfTheStream) {
  std::vector<uint8_t> payload(ConfigSize);
  for (size_t i = 0; i < payload.size(); ++i)
    payload[i] = uint8_t(i);
  std::vector<uint8_t> stream = EncodeFrame(CmdSetConfig, StatusOk, payload);
  std::vector<uint8_t> second = EncodeFrame(CmdGetStates, StatusOk, {});
  stream.insert(stream.end(), second.begin(), second.end());

  // A step of 1 cuts inside each field, 7 leaves the first piece one byte short of the eight-byte
  // header, and the full size delivers both frames in one Append.
  for (size_t step : {size_t(1), size_t(7), stream.size()}) {
    TFrameReader reader(true);
    std::vector<TFrame> frames;
    for (size_t at = 0; at < stream.size(); at += step) {
      reader.Append({stream.data() + at, std::min(step, stream.size() - at)});
      TFrame frame;
      TFrameReader::TResult result;
      // One Append may complete more than one frame, so Next is called until it runs dry; a single
      // call would leave the second frame pending.
      while ((result = reader.Next(frame)) == TFrameReader::Complete)
        frames.push_back(frame);
      ASSERT_EQ(result, TFrameReader::NeedMore);
    }
    ASSERT_EQ(frames.size(), 2u) << "step " << step;
    EXPECT_EQ(frames[0].Command, CmdSetConfig);
    EXPECT_EQ(frames[0].Payload, payload);
    EXPECT_EQ(frames[1].Command, CmdGetStates);
    EXPECT_TRUE(frames[1].Payload.empty());
    EXPECT_EQ(reader.Pending(), 0u);
  }
}

TEST(CardProtocol, RefusesHeadersThatMakeNoSense) {
  // A length beyond the limit, announced before any payload arrives.
  TFrameReader big(false);
  // The first four bytes, 01 00 01 00, are a little-endian 0x00010001, which is 65537, one over
  // the limit.
  const uint8_t huge[] = {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};
  big.Append(huge);
  TFrame frame;
  EXPECT_EQ(big.Next(frame), TFrameReader::Malformed);
  EXPECT_EQ(big.Error(), "frame of 65537 bytes (at most 65536)");

  // A request that carries a status; a reply may.
  std::vector<uint8_t> withStatus = EncodeFrame(CmdGetStates, StatusFailed, {});
  TFrameReader request(true);
  request.Append(withStatus);
  EXPECT_EQ(request.Next(frame), TFrameReader::Malformed);
  // A sound frame after a refused one changes nothing: the reader stays malformed.
  request.Append(EncodeFrame(CmdGetStates, StatusOk, {}));
  EXPECT_EQ(request.Next(frame), TFrameReader::Malformed);
  TFrameReader reply(false);
  reply.Append(withStatus);
  EXPECT_EQ(reply.Next(frame), TFrameReader::Complete);
  EXPECT_EQ(frame.Status, StatusFailed);
}

TEST(CardProtocol, CommandTableHasTheBufferSizes) {
  struct TCase {
    const char* Name;
    uint32_t Request, Reply;
  };
  for (TCase c :
       {TCase{"getstates", 0, 20}, TCase{"reconfigurable", 0, 4}, TCase{"getconfig", 0, 864},
        TCase{"setconfig", 864, 0}, TCase{"setconfig_onthefly", 144, 0}}) {
    const TCommandInfo* info = FindCommand(std::string_view(c.Name));
    ASSERT_NE(info, nullptr) << c.Name;
    // Compares pointers, so the lookups by name and by number must return the same table entry.
    EXPECT_EQ(FindCommand(info->Command), info);
    EXPECT_EQ(info->RequestSize, c.Request) << c.Name;
    EXPECT_EQ(info->ReplySize, c.Reply) << c.Name;
  }
  // Names are matched with their case.
  EXPECT_EQ(FindCommand(std::string_view("GetStates")), nullptr);
  EXPECT_EQ(FindCommand(uint16_t(0)), nullptr);
}

} // namespace
