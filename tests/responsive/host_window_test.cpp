// The host's windows while the application runs: the thread that called the
// plug-in keeps answering the system (so the host is never taken for hung),
// takes no user input, and gets its windows and focus back afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/test_threads.h"
#include "tests/support/window_probe.h"

using hostsim::Format;
using hostsim::Image;

namespace e2e {
namespace {

// Longer than the 5 s without taking messages after which the system
// calls a window hung: a thread that only blocks is reported then.
const DWORD kHoldMs = 6500;
const DWORD kProbeTimeoutMs = 1000;
const DWORD kSleepMs = 3000;
const UINT kTimerMs = 50;
const UINT kMarker = WM_APP + 1;  // lParam: an event to set
const UINT kThreadMessage = WM_APP + 2;  // for the thread itself; wParam: its number
const UINT kOrdered = WM_APP + 3;        // for a window; wParam: its number
const WPARAM kQuitCode = 7;
// More than a thread's queue takes on Windows (10,000 posted messages).
const int kManyThreadMessages = 10050;
const DWORD kIdleMs = 1000;

std::atomic<long> timerTicks(0);
std::atomic<long> threadTimerTicks(0);

// The kOrdered messages in the order the windows got them.
std::vector<std::pair<HWND, WPARAM>> ordered;

void CALLBACK CountThreadTick(HWND, UINT, UINT_PTR, DWORD) { ++threadTimerTicks; }

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) ++timerTicks;
    if (message == kOrdered) ordered.emplace_back(window, wParam);
    if (message == kMarker) SetEvent(reinterpret_cast<HANDLE>(lParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(const char* title, int x) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "LumivaneTestHost";
    RegisterClassA(&windowClass);  // fails harmlessly once registered
    return CreateWindowExA(0, windowClass.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 40, 300, 200,
                           nullptr, nullptr, windowClass.hInstance, nullptr);
}

double Milliseconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Image Picture() {
    return Image::Make(Format::RGB8, 120, 30,
                       [](int32_t x, int32_t y, int p) { return double((x * 7 + y * 13 + p * 29) % 256); });
}

// A message for the thread itself, as the thread's queue gave it.
struct ThreadMessage {
    UINT message;
    WPARAM number;
    DWORD time;
    bool operator==(const ThreadMessage& other) const {
        return message == other.message && number == other.number;
    }
};

void PrintTo(const ThreadMessage& m, std::ostream* out) { *out << "(" << m.message << ", " << m.number << ")"; }

// Takes everything off this thread's queue: the messages for the thread
// itself are returned in their order, the windows' dispatched.
std::vector<ThreadMessage> TakeThreadMessages(int limit = 1000) {
    std::vector<ThreadMessage> taken;
    MSG message;
    for (int count = 0; count < limit && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++count) {
        if (message.hwnd == nullptr)
            taken.push_back(ThreadMessage{message.message, message.wParam, message.time});
        else
            DispatchMessageA(&message);
    }
    return taken;
}

// A window of another thread, standing in for another program's: it takes
// the front when told to, and answers its messages until it goes.
class CForeignWindow {
public:
    CForeignWindow() : ready_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), thread_([this] { Serve(); }) {
        WaitForSingleObject(ready_, 30000);
    }
    ~CForeignWindow() {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.Join();
        CloseHandle(ready_);
    }
    HWND Window() const { return window_; }
    void TakeFront() const { SetForegroundWindow(window_); }

private:
    void Serve() {
        threadId_ = GetCurrentThreadId();
        window_ = MakeWindow("another program", 400);
        SetEvent(ready_);
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
        DestroyWindow(window_);
    }

    HANDLE ready_;
    std::atomic<DWORD> threadId_{0};
    HWND window_ = nullptr;
    window_probe::CHelperThread thread_;
};

// User and kernel time of this process so far.
double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    const auto ms = [](const FILETIME& t) {
        return static_cast<double>(static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

// Whether a window of another process is in front within a few seconds.
bool OtherProcessInFront() {
    for (int waited = 0; waited < 10000; waited += 20, Sleep(20)) {
        DWORD process = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &process);
        if (process != 0 && process != GetCurrentProcessId()) return true;
    }
    return false;
}

// What another thread saw while the application was held.
struct Probes {
    int sent = 0;
    int unanswered = 0;
    int hung = 0;
    int enabled = 0;
    long timerTicks = 0;
    double longestMs = 0;
};

class HostWindowRun : public RunFixture {
protected:
    // Every case here plays another program, or the host's other threads,
    // on a thread of its own.
    void SetUp() override {
        RunFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        LUMIVANE_CASE_STARTS_THREADS();
        host_ = MakeWindow("host", 20);
        palette_ = MakeWindow("palette", 340);
        disabled_ = MakeWindow("disabled before", 660);
        ASSERT_TRUE(host_ && palette_ && disabled_);
        EnableWindow(disabled_, FALSE);
        SetFocus(host_);
        ASSERT_EQ(GetFocus(), host_);
        sim.Options().hostWindow = reinterpret_cast<intptr_t>(host_);
        DeleteFileA(release_.c_str());
        DeleteFileA((release_ + ".waiting").c_str());
    }

    void TearDown() override {
        testing_support::WriteFileText(release_, "go");
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_WINDOW", nullptr);
        KillTimer(host_, 1);
        for (HWND window : {host_, palette_, disabled_})
            if (window) DestroyWindow(window);
        // A WM_QUIT a test left behind must not reach the next test.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        RunFixture::TearDown();
    }

    // The next run's application waits for release_ after it has started.
    void HoldApplication() { SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", release_.c_str()); }

    // Waits until the held application runs (false when the run ended first).
    bool WaitForApplication() {
        const std::string waiting = release_ + ".waiting";
        for (; !runEnded_; Sleep(20))
            if (testing_support::FileExists(waiting)) return true;
        return false;
    }

    void Release() { testing_support::WriteFileText(release_, "go"); }

    // Sends WM_NULL to the host window the way the system probes for a hung
    // program, for kHoldMs while the application runs; then releases it.
    void ProbeWhileHeld(Probes& probes) {
        if (!WaitForApplication()) return;
        const long ticksBefore = timerTicks;
        const ULONGLONG end = GetTickCount64() + kHoldMs;
        while (GetTickCount64() < end) {
            const double start = Milliseconds();
            DWORD_PTR answer = 0;
            const bool answered =
                SendMessageTimeoutA(host_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kProbeTimeoutMs, &answer) != 0;
            probes.longestMs = std::max(probes.longestMs, Milliseconds() - start);
            ++probes.sent;
            if (!answered) ++probes.unanswered;
            if (IsHungAppWindow(host_)) ++probes.hung;
            if (IsWindowEnabled(host_) || IsWindowEnabled(palette_)) ++probes.enabled;
            Sleep(50);
        }
        probes.timerTicks = timerTicks - ticksBefore;
        Release();
    }

    // RunFilter() while `during` runs on another thread.
    int16_t RunWith(std::function<void()> during) {
        runEnded_ = false;
        window_probe::CHelperThread helper(std::move(during));
        const int16_t code = RunFilter();
        runEnded_ = true;
        Release();
        helper.Join();
        return code;
    }

    // RunFilter() on a thread without windows, which does `before` and
    // `after` around it, while this thread calls `eachRound` and serves its
    // windows until the run has ended.
    int16_t RunOnAnotherThread(const std::function<void()>& before, const std::function<void()>& after,
                               const std::function<void()>& eachRound) {
        std::atomic<bool> done{false};
        int16_t code = hostsim::kSimulatorError;
        window_probe::CHelperThread run([&] {
            before();
            code = RunFilter();
            after();
            done = true;
        });
        while (!done) {
            eachRound();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
        run.Join();
        return code;
    }

    // Once the application is held, posts `messages` to this thread, then a
    // marker to the host window: handled, it shows that the wait has taken
    // everything posted before it. Then releases the application; true when
    // the marker was handled.
    bool PostWhileHeld(DWORD thread, const std::vector<std::pair<UINT, WPARAM>>& messages) {
        if (!WaitForApplication()) return false;
        for (const auto& message : messages) PostThreadMessageA(thread, message.first, message.second, 0);
        const bool seen = MarkerHandled();
        Release();
        return seen;
    }

    // Posts a marker to the host window; true once the wait has handled it.
    bool MarkerHandled() {
        HANDLE pumped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        PostMessageA(host_, kMarker, 0, reinterpret_cast<LPARAM>(pumped));
        const bool seen = pumped != nullptr && WaitForSingleObject(pumped, 30000) == WAIT_OBJECT_0;
        if (pumped) CloseHandle(pumped);
        return seen;
    }

    bool ApplicationWaiting() const { return testing_support::FileExists(release_ + ".waiting"); }

    bool ImportRan() const {
        for (const hostsim::Request& r : sim.Requests())
            if (!r.OutEmpty()) return true;
        return false;
    }

    HWND host_ = nullptr, palette_ = nullptr, disabled_ = nullptr;
    std::string release_ = testing_support::PrivateTempFolder() + "responsive-release";
    std::atomic<bool> runEnded_{false};
};

// Bites when the wait blocks the thread: probes time out, the window is
// reported hung after 5 s, and the host's windows stay enabled.
TEST_F(HostWindowRun, HostAnswersButTakesNoInputWhileTheApplicationRuns) {
    const Image picture = Picture();
    sim.SetImage(picture);
    SetMode("invert");
    HoldApplication();
    ASSERT_NE(SetTimer(host_, 1, kTimerMs, nullptr), 0u);
    Probes probes;
    EXPECT_EQ(RunWith([&] { ProbeWhileHeld(probes); }), result::kSuccess);
    std::printf("[ %s ] longest answer while the application ran: %.1f ms over %d probes\n", testing_support::Arch(),
                probes.longestMs, probes.sent);

    EXPECT_GT(probes.sent, 10);
    EXPECT_EQ(probes.unanswered, 0);
    EXPECT_LT(probes.longestMs, kProbeTimeoutMs);
    EXPECT_EQ(probes.hung, 0);
    EXPECT_EQ(probes.enabled, 0) << "a host window took input while the application ran";
    EXPECT_GT(probes.timerTicks, 0) << "timers were not served";
    EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(picture)).same);
}

// Bites when the windows are not given back as they were: the focus lost by
// disabling, a window left disabled, or one the host had disabled enabled.
TEST_F(HostWindowRun, WindowsAndFocusComeBackAsTheyWere) {
    const Image picture = Picture();
    sim.SetImage(picture);
    HoldApplication();
    bool disabledDuring = false;
    EXPECT_EQ(RunWith([&] {
                  disabledDuring = WaitForApplication() && !IsWindowEnabled(host_) && !IsWindowEnabled(palette_);
                  Release();
              }),
              result::kSuccess);
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(IsWindowEnabled(host_));
    EXPECT_TRUE(IsWindowEnabled(palette_));
    EXPECT_FALSE(IsWindowEnabled(disabled_));
    EXPECT_EQ(GetFocus(), host_);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), picture).same);
    EXPECT_TRUE(ImportRan());
}

// Bites when the wait swallows the host's WM_QUIT: the host's own loop
// would then never end.
TEST_F(HostWindowRun, QuitPostedDuringTheRunIsThereAfterIt) {
    sim.SetImage(Picture());
    HoldApplication();
    const DWORD hostThread = GetCurrentThreadId();
    bool markerSeen = false;
    EXPECT_EQ(RunWith([&] { markerSeen = PostWhileHeld(hostThread, {{WM_QUIT, kQuitCode}}); }), result::kSuccess);
    EXPECT_TRUE(markerSeen) << "nothing was dispatched during the wait";
    MSG message = {};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, kQuitCode);
}

// Bites when a thread without windows no longer waits for the application
// or fails, or when windows of another thread are disabled.
TEST_F(HostWindowRun, ThreadWithoutWindowsWaitsAsBefore) {
    const Image picture = Picture();
    sim.SetImage(picture);
    SetMode("sleep");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", std::to_string(kSleepMs).c_str());
    bool hostDisabled = false;
    const int16_t code =
        RunOnAnotherThread([] {}, [] {}, [&] { hostDisabled = hostDisabled || !IsWindowEnabled(host_); });
    EXPECT_EQ(code, result::kSuccess);
    EXPECT_FALSE(hostDisabled) << "a window of another thread was disabled";
    EXPECT_GE(sim.StartSeconds(), kSleepMs / 1000.0 - 0.1) << "the run did not wait for the application";
    EXPECT_TRUE(hostsim::Compare(sim.Output(), picture).same);
    EXPECT_TRUE(ImportRan());
}

// Bites when the thread's own messages taken off the queue during the wait
// are lost (dispatched to no window), reordered, or put behind the WM_QUIT.
TEST_F(HostWindowRun, ThreadMessagesAreThereAfterTheRunInOrder) {
    sim.SetImage(Picture());
    HoldApplication();
    const DWORD hostThread = GetCurrentThreadId();
    ASSERT_TRUE(PostThreadMessageA(hostThread, kThreadMessage, 1, 0));
    ASSERT_TRUE(PostThreadMessageA(hostThread, kThreadMessage, 2, 0));
    bool markerSeen = false;
    EXPECT_EQ(RunWith([&] {
                  markerSeen = PostWhileHeld(
                      hostThread, {{kThreadMessage, 3}, {WM_QUIT, kQuitCode}, {kThreadMessage, 4}});
              }),
              result::kSuccess);
    EXPECT_TRUE(markerSeen) << "nothing was dispatched during the wait";
    const std::vector<ThreadMessage> expected = {{kThreadMessage, 1, 0},
                                                 {kThreadMessage, 2, 0},
                                                 {kThreadMessage, 3, 0},
                                                 {kThreadMessage, 4, 0},
                                                 {WM_QUIT, kQuitCode, 0}};
    EXPECT_EQ(TakeThreadMessages(), expected);
}

// Bites when the wait takes each window's messages in turn: posted A:1 B:2
// A:3 B:4 to two windows, they came as A:1 A:3 B:2 B:4 (or B first), where
// the host's own loop takes them as posted. A message for the thread itself
// ahead of them stays in the queue and must not change their order.
TEST_F(HostWindowRun, WindowMessagesAreDispatchedInTheOrderTheyWerePosted) {
    struct OrderCase {
        const char* name;
        bool threadMessageFirst;
    };
    const OrderCase cases[] = {{"window messages only", false}, {"a message for the thread ahead of them", true}};
    sim.SetImage(Picture());
    const DWORD hostThread = GetCurrentThreadId();
    for (const OrderCase& c : cases) {
        ordered.clear();
        HoldApplication();
        EXPECT_EQ(RunWith([&] {
                      if (!WaitForApplication()) return;
                      if (c.threadMessageFirst) PostThreadMessageA(hostThread, kThreadMessage, 1, 0);
                      for (WPARAM number = 1; number <= 4; ++number)
                          PostMessageA(number % 2 == 1 ? host_ : palette_, kOrdered, number, 0);
                      MarkerHandled();
                      Release();
                  }),
                  result::kSuccess)
            << c.name;
        const std::vector<std::pair<HWND, WPARAM>> expected = {{host_, 1}, {palette_, 2}, {host_, 3}, {palette_, 4}};
        EXPECT_EQ(ordered, expected) << c.name;
        const std::vector<ThreadMessage> kept = TakeThreadMessages();
        EXPECT_EQ(kept.size(), c.threadMessageFirst ? 1u : 0u) << c.name;
        DeleteFileA(release_.c_str());
        DeleteFileA((release_ + ".waiting").c_str());
    }
}

// What a helper posted to the host's thread while the application ran.
struct Flood {
    std::vector<ThreadMessage> accepted;
    DWORD postedAt = 0;
    bool markerSeen = false;
    double idleCpuMs = -1;
};

// Bites when the wait takes the thread's own messages off the queue: a
// Windows queue holds 10,000, so posting them all back can fail and lose
// some; taken off and posted again, they also carry the time of their
// return. Prints what the waiting thread spent meanwhile with all of them
// unread: a wait woken by messages it leaves would spin.
TEST_F(HostWindowRun, MoreThreadMessagesThanAQueueHoldsAreAllThereAfterTheRunInOrder) {
    sim.SetImage(Picture());
    HoldApplication();
    const DWORD hostThread = GetCurrentThreadId();
    Flood flood;
    EXPECT_EQ(RunWith([&] {
                  if (!WaitForApplication()) return;
                  flood.postedAt = GetTickCount();
                  for (WPARAM number = 0; number < kManyThreadMessages; ++number)
                      if (PostThreadMessageA(hostThread, kThreadMessage, number, 0))
                          flood.accepted.push_back(ThreadMessage{kThreadMessage, number, 0});
                  flood.markerSeen = MarkerHandled();
                  const double before = ProcessCpuMs();
                  Sleep(kIdleMs);
                  flood.idleCpuMs = ProcessCpuMs() - before;
                  Release();
              }),
              result::kSuccess);
    std::printf("[ %s ] %u of %d thread messages taken by the queue; the process spent %.1f ms of CPU in %lu ms "
                "of the wait with them unread\n",
                testing_support::Arch(), static_cast<unsigned>(flood.accepted.size()), kManyThreadMessages,
                flood.idleCpuMs, static_cast<unsigned long>(kIdleMs));
    EXPECT_TRUE(flood.markerSeen) << "the host window's message was not dispatched past the thread's";
    ASSERT_FALSE(flood.accepted.empty());
    const std::vector<ThreadMessage> after = TakeThreadMessages(kManyThreadMessages + 100);
    EXPECT_EQ(after.size(), flood.accepted.size());
    EXPECT_TRUE(after == flood.accepted) << "lost, repeated or reordered";
    ASSERT_FALSE(after.empty());
    const long lag = static_cast<long>(after.front().time - flood.postedAt);
    EXPECT_LT(lag, static_cast<long>(kIdleMs / 2)) << "the messages were taken and posted again";
}

// Bites when a thread timer's ticks are kept like posted messages: none
// served during the wait, a pile of stale ones after it.
TEST_F(HostWindowRun, ThreadTimerIsServedDuringTheWait) {
    sim.SetImage(Picture());
    HoldApplication();
    const UINT_PTR timer = SetTimer(nullptr, 0, kTimerMs, CountThreadTick);
    ASSERT_NE(timer, 0u);
    long ticksDuring = 0;
    EXPECT_EQ(RunWith([&] {
                  if (!WaitForApplication()) return;
                  const long before = threadTimerTicks;
                  Sleep(10 * kTimerMs);
                  ticksDuring = threadTimerTicks - before;
                  Release();
              }),
              result::kSuccess);
    KillTimer(nullptr, timer);
    EXPECT_GT(ticksDuring, 0) << "the thread's timer was not served";
    int keptTicks = 0;
    for (const ThreadMessage& message : TakeThreadMessages()) keptTicks += message.message == WM_TIMER ? 1 : 0;
    EXPECT_EQ(keptTicks, 0) << "ticks kept through the wait";
}

// Bites when the wait of a thread without windows takes its messages off
// the queue at all: put back, they would carry the time of their return.
TEST_F(HostWindowRun, ThreadWithoutWindowsLeavesItsQueueAlone) {
    sim.SetImage(Picture());
    HoldApplication();
    std::atomic<DWORD> runThread{0};
    std::vector<ThreadMessage> after;
    bool posted = false;
    const int16_t code = RunOnAnotherThread(
        [&] {
            MSG message;
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
            PostThreadMessageA(GetCurrentThreadId(), kThreadMessage, 1, 0);
            runThread = GetCurrentThreadId();
        },
        [&] { after = TakeThreadMessages(); },
        [&] {
            if (posted || !ApplicationWaiting()) return;
            Sleep(1000);
            posted = PostThreadMessageA(runThread, kThreadMessage, 2, 0) != FALSE;
            Release();
        });
    EXPECT_EQ(code, result::kSuccess);
    EXPECT_TRUE(posted);
    const std::vector<ThreadMessage> expected = {{kThreadMessage, 1, 0}, {kThreadMessage, 2, 0}};
    ASSERT_EQ(after, expected);
    EXPECT_GE(after[1].time - after[0].time, 500u) << "the messages were taken and posted again";
}

// Bites when a thread whose only window is a message-only one (a COM
// apartment's, say) only blocks: whoever sends to it would hang.
TEST_F(HostWindowRun, ThreadWithAMessageOnlyWindowKeepsAnswering) {
    sim.SetImage(Picture());
    HoldApplication();
    std::atomic<HWND> messageWindow{nullptr};
    bool probed = false, answered = false;
    const int16_t code = RunOnAnotherThread(
        [&] {
            messageWindow = CreateWindowExA(0, "LumivaneTestHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            GetModuleHandleA(nullptr), nullptr);
        },
        [&] { DestroyWindow(messageWindow); },
        [&] {
            if (probed || !ApplicationWaiting()) return;
            DWORD_PTR answer = 0;
            answered = SendMessageTimeoutA(messageWindow, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &answer) != 0;
            probed = true;
            Release();
        });
    EXPECT_EQ(code, result::kSuccess);
    ASSERT_TRUE(probed);
    EXPECT_TRUE(answered) << "the thread did not answer while the application ran";
}

struct FrontCase {
    const char* name;
    bool applicationWindow;  // the application shows a window in front
    bool otherTakesFront;    // another program's window takes the front meanwhile
    bool hostInFrontBefore;
};

// Bites when the host stays behind after the run: once its windows are
// disabled, the front goes to another program's window (the system's choice
// when the application's window closes) and nothing brings it back. A host
// that was behind before the run is not pulled to the front.
TEST_F(HostWindowRun, HostComesBackToTheFront) {
    const FrontCase cases[] = {
        {"the application's window was in front", true, false, true},
        {"another program's window took the front", false, true, true},
        {"the host was behind before the run", false, false, false},
    };
    sim.SetImage(Picture());
    const CForeignWindow other;
    ASSERT_NE(other.Window(), nullptr);
    for (const FrontCase& c : cases) {
        SetForegroundWindow(c.hostInFrontBefore ? host_ : other.Window());
        SetActiveWindow(host_);
        SetFocus(host_);
        ASSERT_EQ(GetForegroundWindow(), c.hostInFrontBefore ? host_ : other.Window()) << c.name;
        HoldApplication();
        SetEnvironmentVariableA("LUMIVANE_STANDIN_WINDOW", c.applicationWindow ? "1" : nullptr);
        bool applicationInFront = false;
        EXPECT_EQ(RunWith([&] {
                      if (!WaitForApplication()) return;
                      if (c.applicationWindow) applicationInFront = OtherProcessInFront();
                      if (c.otherTakesFront) other.TakeFront();
                      Release();
                  }),
                  result::kSuccess)
            << c.name;
        EXPECT_EQ(applicationInFront, c.applicationWindow) << c.name << ": the application in front";
        EXPECT_EQ(GetForegroundWindow(), c.hostInFrontBefore ? host_ : other.Window()) << c.name;
        EXPECT_EQ(GetActiveWindow(), host_) << c.name;
        EXPECT_EQ(GetFocus(), host_) << c.name;
        DeleteFileA(release_.c_str());
        DeleteFileA((release_ + ".waiting").c_str());
    }
}

}  // namespace
}  // namespace e2e
