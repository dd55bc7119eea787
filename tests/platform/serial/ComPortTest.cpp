/*
 * Exercises an opened serial port against a pseudo-terminal, with the test playing the modem
 * through raw poll, read and write on the master descriptor. A fixture opens the port as COM1
 * before each test and closes it afterwards, so a test body starts with a live port. Two threads
 * matter: the port's dispatcher runs registered handlers, while the test thread drives the port
 * and pumps its own queue in WaitFor so that posted calls can arrive. What handlers record is
 * therefore kept behind mutexes or in atomics, and silence is checked by waiting a short fixed
 * time.
 */
#include "platform/serial/ComPort.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/core/MainThread.h"
#include "tests/support/PtyComPort.h"

using namespace kw::serial;
using namespace std::chrono_literals;

namespace {

// The far end of a pseudo-terminal whose near end a port opens as COM1.
class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(modem_.Ready());
    master_ = modem_.Master();
    port_.SetComNumber(1);
    port_.Open();
  }
  // Runs also after a test that closed the port itself or lost its line, and after a SetUp that
  // failed early, so Close has to accept a port that is not open.
  void TearDown() override {
    port_.Close();
  }

  // A failed ASSERT in a helper leaves the helper alone; the calling test goes on.
  void Write(const QByteArray& bytes) { ASSERT_EQ(::write(master_, bytes.constData(), bytes.size()), bytes.size()); }
  // What the port sent within `ms`, at most `max` bytes.
  QByteArray Read(int max, int ms = 2000) {
    // Returns early once `max` bytes are in, and returns what it has when time runs out. Tests use
    // the second path to prove silence: Read(1, 200) giving an empty array means nothing came for
    // 200 ms.
    QByteArray got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < max && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{master_, POLLIN, 0};
      // The short poll keeps the deadline checked about every 10 ms while the line is quiet.
      if (::poll(&fd, 1, 10) <= 0) continue;
      char buffer[4096];
      // Asking for no more than is still wanted leaves later bytes in the terminal for the next
      // Read: with max 5 and 3 bytes in hand, at most 2 are taken.
      const ssize_t n = ::read(master_, buffer, std::min<qsizetype>(sizeof buffer, max - got.size()));
      if (n > 0) got.append(buffer, n);
    }
    return got;
  }
  // Waits until `done` holds, pumping the main thread's queue.
  template <class Pred>
  bool WaitFor(Pred done, int ms = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tried before the deadline, so one that already holds succeeds without
    // pumping. It runs on the test's thread, so whatever it shares with a handler needs a lock or
    // an atomic.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      kw::core::ProcessMessages();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Declared ahead of the port so that it is destroyed after it: the terminal outlives its user.
  kw::test::TPtyComPort modem_;
  int master_ = -1;  // the modem's end while the line is up
  TFxComPort port_;
};

TEST_F(PtyPortTest, CharactersStringsAndBlocksGoBothWays) {
  EXPECT_EQ(port_.PutString("ATZ\r"), ecOK);
  EXPECT_EQ(port_.PutChar('!'), ecOK);
  EXPECT_EQ(Read(5), QByteArray("ATZ\r!"));

  Write(QByteArray("OK\r\n", 4));
  ASSERT_TRUE(port_.Poll(2000));
  // Poll ends on the first input, which may be just part of the four bytes, so the full count is
  // awaited separately.
  ASSERT_TRUE(WaitFor([&] { return port_.InBuffUsed() == 4; }));
  uint8_t block[8]{};
  EXPECT_EQ(port_.GetBlock(block, 5), ecBufferIsEmpty) << "a block is all or nothing";
  EXPECT_EQ(port_.InBuffUsed(), 4);
  uint8_t c = 0;
  // Positions count from 1, so 2 is the 'K' of "OK". Peeking takes nothing out: the block of 4
  // below still finds all its bytes.
  EXPECT_EQ(port_.PeekChar(c, 2), ecOK);
  EXPECT_EQ(c, 'K');
  EXPECT_EQ(port_.GetBlock(block, 4), ecOK);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(block), 4), QByteArray("OK\r\n"));
  EXPECT_EQ(port_.GetChar(c), ecBufferIsEmpty);
  // A pseudo-terminal has no modem lines: CTS counts as on, DCD as off.
  EXPECT_TRUE(port_.CTS());
  EXPECT_FALSE(port_.DCD());
}

TEST_F(PtyPortTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
  TFxComPort second;
  second.SetComNumber(1);
  EXPECT_THROW(second.Open(), EComPortError);
  port_.Close();
  // The object whose Open threw is used again, so a refused open must leave it fit for another
  // try.
  EXPECT_NO_THROW(second.Open());
  EXPECT_TRUE(second.Opened());
}

// Sizes and marks are byte counts of the input ring. The test needs resume < full, since it reads
// full - resume - 1 bytes in one block, and full within inSize, since it fills the ring that far
// without reading.
struct FlowCase {
  const char* name;
  int inSize;
  int full;
  int resume;
};

class ReceiveFlowTest : public PtyPortTest, public ::testing::WithParamInterface<FlowCase> {};

// The far end hears XOFF when the ring reaches the full mark and XON once it is down to the resume mark.
TEST_P(ReceiveFlowTest, XoffAtFullMarkXonAtResumeMark) {
  const FlowCase& c = GetParam();
  port_.SetInSize(c.inSize);
  port_.SetSWFlowOptions(TSWFlowOptions::swfReceive, c.full, c.resume);
  // One byte short of the mark: 99 of 100 in the small case, 6143 of 6144 in the fax case. The
  // next single byte must bring XOFF, code 19.
  Write(QByteArray(c.full - 1, 'a'));
  ASSERT_TRUE(WaitFor([&] { return port_.InBuffUsed() == c.full - 1; }));
  EXPECT_EQ(Read(1, 200), QByteArray()) << "below the full mark";
  Write("b");
  EXPECT_EQ(Read(1), QByteArray(1, 19));
  std::vector<uint8_t> sink(c.full);
  // Stops one byte above the resume mark: in the small case 100 - 20 - 1 = 79 bytes go, leaving
  // 21. The single byte read after that leaves 20 and must bring XON, code 17.
  ASSERT_EQ(port_.GetBlock(sink.data(), c.full - c.resume - 1), ecOK);
  EXPECT_EQ(Read(1, 200), QByteArray()) << "still above the resume mark";
  ASSERT_EQ(port_.GetBlock(sink.data(), 1), ecOK);
  EXPECT_EQ(Read(1), QByteArray(1, 17));
}

INSTANTIATE_TEST_SUITE_P(Marks, ReceiveFlowTest,
                         ::testing::Values(FlowCase{"small", 4096, 100, 20}, FlowCase{"fax", 8192, 6144, 2048}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PtyPortTest, TransmitStopsOnXoffAndGoesOnAfterXon) {
  port_.SetSWFlowOptions(TSWFlowOptions::swfTransmit);
  Write(QByteArray(1, 19));
  ASSERT_TRUE(WaitFor([&] { return port_.InBuffUsed() == 0; }));
  // An empty ring does not show that the XOFF was taken, as it was empty before too; this pause
  // gives the port time to act on it before data is queued.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(port_.PutString("data"), ecOK);
  EXPECT_EQ(Read(4, 200), QByteArray());
  // PutString succeeded though sending is stopped: the four bytes wait in the output ring.
  EXPECT_EQ(port_.OutBuffUsed(), 4);
  // XON sits between two data bytes, so the check below shows it is cut out of the stream without
  // harming its neighbours.
  Write(QByteArray("x") + char(17) + "y");
  EXPECT_EQ(Read(4), QByteArray("data"));
  ASSERT_TRUE(WaitFor([&] { return port_.InBuffUsed() == 2; }));
  uint8_t got[2];
  ASSERT_EQ(port_.GetBlock(got, 2), ecOK);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(got), 2), QByteArray("xy")) << "flow characters are not data";
}

// Everything the dispatcher told the handlers, in order.
struct EventLog {
  // Handlers add from the dispatcher's thread while the test looks. Add, Has and Size take the
  // lock themselves; a test that reads `events` directly must hold it, and must not call them
  // meanwhile, since the mutex is not recursive.
  std::mutex mutex;
  std::vector<std::pair<unsigned, int>> events;
  // Belongs to the latest event; each Add overwrites it.
  std::thread::id thread;
  void Add(unsigned m, int t) {
    std::lock_guard lock(mutex);
    events.emplace_back(m, t);
    thread = std::this_thread::get_id();
  }
  bool Has(unsigned m, int t) {
    std::lock_guard lock(mutex);
    return std::find(events.begin(), events.end(), std::make_pair(m, t)) != events.end();
  }
  size_t Size() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

TEST_F(PtyPortTest, TriggersReachHandlersInTheDispatcherAndTheMainThreadAsPostedCalls) {
  EventLog log;
  port_.RegisterEventHandler([&](TFxComPort&, unsigned m, int t) { log.Add(m, t); });
  std::atomic<int> mainAvail{0};
  // Runs when WaitFor pumps the main queue, unlike the registered handler, which the dispatcher
  // calls on its own thread.
  port_.OnTriggerAvail = [&](int count) {
    EXPECT_TRUE(kw::core::IsMainThread());
    mainAvail = count;
  };
  port_.SetAvailNotification(true);
  Write("abc");
  ASSERT_TRUE(WaitFor([&] { return log.Has(tmAvail, 0) && mainAvail == 3; }));
  EXPECT_NE(log.thread, std::this_thread::get_id());

  // The result is either a trigger number above zero or an error code, so it is checked before
  // use.
  const int timer = port_.AddTimerTrigger();
  ASSERT_GT(timer, 0);
  // Taken before arming, so the measured time cannot come out shorter than the timer's own. Four
  // ticks of 55 ms make 220 ms, and 5 ms of slack puts the lower bound at 215 ms.
  const auto armed = std::chrono::steady_clock::now();
  ASSERT_EQ(port_.SetTimerTrigger(timer, 4, true), ecOK);
  ASSERT_TRUE(WaitFor([&] { return log.Has(tmTimer, timer); }));
  EXPECT_GE(std::chrono::steady_clock::now() - armed, 4 * 55ms - 5ms);

  const int empty = port_.AddStatusTrigger(TStatusTriggerKind::OutUsed);
  const int space = port_.AddStatusTrigger(TStatusTriggerKind::OutFree);
  // Nothing has been sent in this test, so zero bytes used and 100 bytes free both hold already:
  // arming must report a condition that is met at that moment, not just a later change.
  ASSERT_EQ(port_.SetStatusTrigger(empty, 0, true), ecOK);
  ASSERT_EQ(port_.SetStatusTrigger(space, 100, true), ecOK);
  ASSERT_TRUE(WaitFor([&] { return log.Has(tmStatus, empty) && log.Has(tmStatus, space); }));

  // A trigger fires once until it is armed again; a removed one never.
  const size_t seen = log.Size();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(log.Size(), seen);
  ASSERT_EQ(port_.RemoveTrigger(timer), ecOK);
  EXPECT_EQ(port_.SetTimerTrigger(timer, 1, true), ecBadArgument);
}

TEST_F(PtyPortTest, SuspendedDispatchHoldsEventsAndPostedEventsKeepTheirOrder) {
  EventLog log;
  port_.RegisterEventHandler([&](TFxComPort&, unsigned m, int t) { log.Add(m, t); });
  port_.SetAvailNotification(true);
  // The call returns the state before it: false here, true when the suspension is lifted below.
  EXPECT_FALSE(port_.SetDispatchSuspended(true));
  Write("x");
  port_.PostEvent(0x7EA0, 0);
  // Input still reaches the ring during a suspension, so Poll succeeds; just the delivery to
  // handlers is held.
  ASSERT_TRUE(port_.Poll(2000));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(log.Size(), 0u);
  EXPECT_TRUE(port_.SetDispatchSuspended(false));
  ASSERT_TRUE(WaitFor([&] { return log.Size() >= 2; }));
  std::lock_guard lock(log.mutex);
  // The posted event is expected ahead of the input event, although the byte was written first.
  EXPECT_EQ(log.events[0], std::make_pair(0x7EA0u, 0));
  EXPECT_EQ(log.events[1], std::make_pair(unsigned(tmAvail), 0));
}

// A fax run suspends the dispatch, adds its handler and runs its first states itself: the rest of a
// batch the dispatcher took before must wait, and must not reach the new handler meanwhile.
TEST_F(PtyPortTest, ASuspendHoldsBackTheRestOfABatchAlreadyTaken) {
  EventLog log;
  std::mutex gateMutex;
  std::condition_variable gate;
  // Both flags are guarded by gateMutex. firstDone is atomic instead, because WaitFor reads it
  // without that lock.
  bool inFirst = false, letGo = false;
  std::atomic<bool> firstDone{false};
  port_.RegisterEventHandler([&](TFxComPort&, unsigned m, int t) {
    log.Add(m, t);
    // The first message alone blocks the dispatcher; the other two are logged and return at once.
    if (m != 0x7EA1) return;
    std::unique_lock lock(gateMutex);
    inFirst = true;
    gate.notify_all();
    gate.wait(lock, [&] { return letGo; });
    firstDone = true;
  });
  // Posting under a suspension makes the three events wait together, so the dispatcher can take
  // them as one batch when it is lifted.
  port_.SetDispatchSuspended(true);
  for (unsigned m : {0x7EA1u, 0x7EA2u, 0x7EA3u}) port_.PostEvent(m, 0);
  port_.SetDispatchSuspended(false);
  {
    std::unique_lock lock(gateMutex);
    ASSERT_TRUE(gate.wait_for(lock, 10s, [&] { return inFirst; }));
  }
  // The dispatcher is inside the first of the three.
  EXPECT_FALSE(port_.SetDispatchSuspended(true));
  EventLog added;
  port_.RegisterEventHandler([&](TFxComPort&, unsigned m, int t) { added.Add(m, t); });
  {
    std::lock_guard lock(gateMutex);
    letGo = true;
  }
  gate.notify_all();
  ASSERT_TRUE(WaitFor([&] { return firstDone.load(); }));
  // firstDone is set before the handler returns, so it says nothing about the rest of the batch.
  // Three further rounds give the dispatcher the chance to deliver wrongly.
  const uint64_t rounds = port_.DispatcherRounds();
  ASSERT_TRUE(WaitFor([&] { return port_.DispatcherRounds() >= rounds + 3; }));
  EXPECT_EQ(log.Size(), 1u) << "delivered while suspended";
  EXPECT_EQ(added.Size(), 0u);

  EXPECT_TRUE(port_.SetDispatchSuspended(false));
  // The first handler ends with all three events, the added one with the last two: it gets what is
  // delivered after its registration, even from a batch taken earlier.
  ASSERT_TRUE(WaitFor([&] { return log.Size() == 3 && added.Size() == 2; }));
  const std::vector<std::pair<unsigned, int>> rest{{0x7EA2u, 0}, {0x7EA3u, 0}};
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(std::vector(log.events.begin() + 1, log.events.end()), rest);
  std::lock_guard lockAdded(added.mutex);
  EXPECT_EQ(added.events, rest);
}

TEST_F(PtyPortTest, TriggerSlotsRunOut) {
  // Timer and status triggers draw on one pool: once timers have filled it, a status trigger is
  // refused as well.
  for (int i = 0; i < TFxComPort::kMaxTriggers; ++i) ASSERT_GT(port_.AddTimerTrigger(), 0);
  EXPECT_EQ(port_.AddTimerTrigger(), ecNoMoreTriggers);
  EXPECT_EQ(port_.AddStatusTrigger(TStatusTriggerKind::OutFree), ecNoMoreTriggers);
}

// Nobody reads the far end: the kernel's buffer and then the ring fill; a block that does not fit is
// refused whole, and the output-free trigger wakes the writer once the far end drains.
TEST_F(PtyPortTest, BlockedWriterIsRefusedWholeAndWokenWhenSpaceReturns) {
  port_.SetOutSize(8192);
  EventLog log;
  port_.RegisterEventHandler([&](TFxComPort&, unsigned m, int t) { log.Add(m, t); });
  const QByteArray chunk(1000, 'z');
  int queued = 0;
  // The kernel takes what it can in bursts: fill until nothing more goes for a while.
  for (int idle = 0; idle < 30 && queued < 10'000'000;) {
    // A success resets the count, so the loop ends after 30 refusals in a row, roughly 300 ms
    // without room for a chunk. The limit of 10,000,000 bytes ends it if the far end keeps taking
    // data.
    if (port_.PutString(chunk) == ecOK) {
      queued += chunk.size();
      idle = 0;
    } else {
      ++idle;
      std::this_thread::sleep_for(10ms);
    }
  }
  // The ring alone holds eight chunks, 8000 bytes; more than 8192 accepted proves that some went
  // on to the kernel.
  ASSERT_GT(queued, 8192);
  const int used = port_.OutBuffUsed();
  // A chunk is refused when fewer than 1000 bytes are free, so more than 7192 must be in use.
  EXPECT_GT(used, 8192 - 1000);
  EXPECT_EQ(port_.PutString(chunk), ecOutputBufferTooSmall);
  EXPECT_EQ(port_.OutBuffUsed(), used) << "nothing of a refused block is queued";

  const int space = port_.AddStatusTrigger(TStatusTriggerKind::OutFree);
  // Fewer than 1000 bytes are free now, so a mark of 4096 stays quiet until the far end is read.
  ASSERT_EQ(port_.SetStatusTrigger(space, 4096, true), ecOK);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(log.Has(tmStatus, space));
  EXPECT_EQ(Read(queued, 5000).size(), queued) << "every queued byte arrives in the end";
  ASSERT_TRUE(WaitFor([&] { return log.Has(tmStatus, space); }));
  EXPECT_EQ(port_.OutBuffUsed(), 0);
}

TEST_F(PtyPortTest, CloseFromAnotherThreadEndsWaitsAndEvents) {
  std::atomic<int> events{0};
  port_.RegisterEventHandler([&](TFxComPort&, unsigned, int) { ++events; });
  const int timer = port_.AddTimerTrigger();
  port_.SetTimerTrigger(timer, 1, true);
  // Makes sure the dispatcher is delivering before the port is closed under it.
  ASSERT_TRUE(WaitFor([&] { return events > 0; }));
  std::atomic<bool> pollReturned{false};
  // No input comes, so without Close this wait would last 30 seconds. The two threads are not
  // ordered: Poll has to return whether Close comes before or during it.
  std::thread waiter([&] {
    port_.Poll(30000);
    pollReturned = true;
  });
  std::thread closer([&] { port_.Close(); });
  closer.join();
  waiter.join();
  EXPECT_TRUE(pollReturned);
  EXPECT_FALSE(port_.Opened());
  EXPECT_EQ(port_.PutChar('a'), ecBadHandle);
  EXPECT_EQ(port_.AddTimerTrigger(), ecBadHandle);
  // The device is free again.
  TFxComPort again;
  again.SetComNumber(1);
  EXPECT_NO_THROW(again.Open());
}

// A modem unplugged: its line hangs up with input still said to wait. Whatever the port was left to
// read comes first, then one line-gone event; the dispatcher then sleeps between its rounds.
TEST_F(PtyPortTest, LineThatHangsUpIsReportedOnceAndNotWatchedAgain) {
  std::mutex mutex;
  std::vector<unsigned> messages;
  port_.SetAvailNotification(true);
  port_.RegisterEventHandler([&](TFxComPort&, unsigned message, int) {
    std::lock_guard lock(mutex);
    messages.push_back(message);
  });
  Write("last words");
  ASSERT_TRUE(WaitFor([&] { return port_.InBuffUsed() == 10; }));
  std::atomic<bool> pollReturned{false};
  std::thread waiter([&] {
    port_.Poll(600000);  // waits while the ring is empty
    pollReturned = true;
  });
  QByteArray got(10, '\0');
  ASSERT_EQ(port_.GetBlock(reinterpret_cast<uint8_t*>(got.data()), 10), 0);
  modem_.HangUp();
  // The old descriptor no longer stands for a live line, so the fixture's copy is dropped with it.
  master_ = -1;
  ASSERT_TRUE(WaitFor([&] { return port_.LineGone(); }, 10000));
  waiter.join();
  EXPECT_TRUE(pollReturned) << "a wait for input ends when the line is gone";
  EXPECT_EQ(got, "last words");
  EXPECT_TRUE(port_.Opened()) << "the port stays open until closed";

  // Idle: a timer of two ticks takes a few rounds of the dispatcher, not thousands.
  std::atomic<bool> fired{false};
  // Joins the first handler, which goes on logging, so a second line-gone event during the idle
  // stretch would be counted too.
  port_.RegisterEventHandler([&](TFxComPort&, unsigned message, int) {
    if (message == tmTimer) fired = true;
  });
  const int timer = port_.AddTimerTrigger();
  // Read before arming, so the count covers the whole wait. Two ticks are about 110 ms; a
  // dispatcher woken again and again by the dead line would pass 20 rounds at once.
  const uint64_t before = port_.DispatcherRounds();
  port_.SetTimerTrigger(timer, 2, true);
  ASSERT_TRUE(WaitFor([&] { return fired.load(); }, 10000));
  EXPECT_LT(port_.DispatcherRounds() - before, 20u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), unsigned(tmLineGone)), 1);
}

TEST_F(PtyPortTest, HandlerMayCloseItsOwnPort) {
  port_.SetAvailNotification(true);
  // Close is called on the dispatcher's own thread here, so it must not wait for that thread to
  // end.
  port_.RegisterEventHandler([](TFxComPort& p, unsigned, int) { p.Close(); });
  Write("bye");
  ASSERT_TRUE(WaitFor([&] { return !port_.Opened(); }));
  TFxComPort again;
  again.SetComNumber(1);
  // Opened() turning false does not prove that Close has finished on the other thread, so a
  // refused open counts as "not yet" and is tried again.
  ASSERT_TRUE(WaitFor([&] {
    try {
      again.Open();
      return true;
    } catch (const EComPortError&) {
      return false;
    }
  }));
}

}  // namespace
