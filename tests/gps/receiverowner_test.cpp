// The owner of the program's receiver: the class of each receiver type, the
// replacement when the type changes, the port settings copied only while
// disconnected.
#include "gps/earthmatereceiver.h"
#include "gps/garminreceiver.h"
#include "gps/nmeareceiver.h"
#include "gps/receiverowner.h"
#include "model/preferences.h"
#include "platform/installslots.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "support/pseudoterminal.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace wl {
namespace {

// Adds nothing to its base, as only its type matters: finding it in the owner proves that the
// registered function was used.
class FakeReceiver : public TGPSReceiver {};

TEST(ReceiverOwnerTest, TheFactoryMakesTheReceiverOfTheType) {
  test::ScriptedPrompts prompts;
  TGPSReceiverOwner owner;
  int replaced = 0;
  QObject::connect(&owner, &TGPSReceiverOwner::receiverReplaced, [&](TGPSReceiver*) { ++replaced; });
  TGPSConnectionRecord settings = DefaultGPSConnectionRecord();
  settings.ReceiverType = RTNMEAStandard;
  owner.ApplyReceiverSettings(settings);
  // The cast gives null for a receiver of another class, so this checks the class that was
  // actually made.
  EXPECT_NE(dynamic_cast<TNMEAStandardGPSReceiver*>(owner.Receiver()), nullptr);
  EXPECT_EQ(replaced, 1);
  owner.ApplyReceiverSettings(settings);
  EXPECT_EQ(replaced, 1) << "the same type keeps its receiver";

  settings.ReceiverType = RTEarthmate;
  owner.ApplyReceiverSettings(settings);
  EXPECT_NE(dynamic_cast<TEarthmateGPSReceiver*>(owner.Receiver()), nullptr);
  settings.ReceiverType = RTGarmin;
  owner.ApplyReceiverSettings(settings);
  EXPECT_NE(dynamic_cast<TGarminGPSReceiver*>(owner.Receiver()), nullptr);
  // One replacement for each of the three types. Applying the same type again added none.
  EXPECT_EQ(replaced, 3);

  // A class registered for a type replaces the one it had.
  RegisterGPSReceiverClass(RTEarthmate, [] { return std::unique_ptr<TGPSReceiver>(new FakeReceiver); });
  settings.ReceiverType = RTEarthmate;
  owner.ApplyReceiverSettings(settings);
  EXPECT_NE(dynamic_cast<FakeReceiver*>(owner.Receiver()), nullptr);
  // An empty function removes the class for the type. The owner keeps its receiver while the type
  // is unchanged, so the test must switch to another type and back before the removal shows.
  RegisterGPSReceiverClass(RTEarthmate, {});
  settings.ReceiverType = RTNMEAStandard;
  owner.ApplyReceiverSettings(settings);
  settings.ReceiverType = RTEarthmate;
  owner.ApplyReceiverSettings(settings);
  EXPECT_EQ(owner.Receiver(), nullptr) << "no class for the type";
  // With no receiver, starting fails and tells the user in a single message.
  EXPECT_FALSE(owner.StartGPSTracking());
  ASSERT_EQ(prompts.requests().size(), 1);
  EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("not available yet")));
  // The registration outlives the owner, so the usual class is put back for later tests.
  RegisterGPSReceiverClass(RTEarthmate, [] { return std::unique_ptr<TGPSReceiver>(new TEarthmateGPSReceiver); });
}

TEST(ReceiverOwnerTest, PortSettingsAreCopiedOnlyWhileDisconnected) {
  // Plays the part of the serial device, so that COM5 can be opened without hardware.
  test::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  test::TempSettingsRoot root;
  SettingsStore::writeString(QStringLiteral("COM5"), pty.path(), QStringLiteral("SerialPorts"));
  test::ScriptedPrompts prompts;

  TGPSReceiverOwner owner;
  TGPSConnectionRecord settings = DefaultGPSConnectionRecord();
  settings.ReceiverType = RTNMEAStandard;
  settings.ComPort = 5;
  settings.Baud = 9600;
  // In a receiver, 0 would turn the interruption test off. The owner therefore passes on 1
  // instead.
  settings.ToleratedInterruption = 0;
  owner.ApplyReceiverSettings(settings);
  EXPECT_EQ(owner.Receiver()->Baud(), 9600);
  EXPECT_EQ(owner.Receiver()->ToleratedInterruption(), 1) << "0 seconds count as 1";
  ASSERT_TRUE(owner.StartGPSTracking());
  EXPECT_TRUE(owner.StartGPSTracking()) << "already tracking";
  settings.Baud = 4800;
  owner.ApplyReceiverSettings(settings);
  EXPECT_EQ(owner.Receiver()->Baud(), 9600) << "connected: the port stays as it is";
  owner.StopGPSTracking();
  // A second stop must be harmless.
  owner.StopGPSTracking();
  EXPECT_FALSE(owner.Tracking());
  // The same settings that had no effect on the open port are taken over now that it is closed.
  owner.ApplyReceiverSettings(settings);
  EXPECT_EQ(owner.Receiver()->Baud(), 4800);
}

}  // namespace
}  // namespace wl
