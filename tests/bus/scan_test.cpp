// The request scheduler end to end: every kind's command and decoding, and the
// sequences of resends, reopening and errors, on simulated modules.
#include "tests/bus/bus_fixture.h"

#include "bus/scan_kinds.h"
#include "host/measure_params.h"

#include <cmath>
#include <cstring>

namespace {

using bustest::BusTest;

class Scan : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        addPort(1);
        module = addModule(1, 0x12, 5017);
        std::strcpy(record.name, "KR2019-00");
        ASSERT_EQ(ScanInit(), 1);
    }

    // Begins a request and steps until it settles.
    ScanState run(int handle) {
        EXPECT_EQ(ScanBegin(handle, &record), 1);
        return stepUntilSettled();
    }

    // Steps once with the test clock moved on by `ms` first.
    ScanState stepAfter(DWORD ms) {
        plat::clock::Advance(ms);
        ScanState s = ScanStep(1);
        return s;
    }

    // A read of channel 3 from the module at 0x12, which never answers.
    int silentRead() {
        sim().InjectFault(1, 0x12, modsim::Fault::Silent, -1);
        return ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    }

    size_t linesAfterSettling(size_t expected) {
        sim().WaitForLines(expected, 1000);
        return sim().Lines().size();
    }

    modsim::SimModule* module = nullptr;
    ModuleRecord record{};
    float value = 0;
};

struct KindCase {
    BrandCode brand;
    int kind;
    int address;
    int channel;
    int slot;
    int model;
    std::vector<BYTE> dataIn; // bytes of the data before the request (float: 4 bytes)
    const char* command;
    std::vector<BYTE> dataOut; // expected bytes afterwards (empty: unchanged)
};

std::vector<BYTE> bytesOf(float f) {
    std::vector<BYTE> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}
std::vector<BYTE> bytesOf(DWORD v, int n) {
    std::vector<BYTE> b(n);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(v >> (8 * i));
    return b;
}

TEST_F(Scan, EveryKindSendsItsCommandAndDecodesItsReply) {
    // Models with commands of their own: a counter, an analog output that
    // confirms with '!', and a slot controller with a 32-channel card.
    modsim::AddModelCommands(5080, {{'#', "", [](modsim::SimModule&, std::string_view rest) {
                                         return std::optional<std::string>(
                                             rest.size() == 2 ? ">00012.5" : ">FFFFFFFF");
                                     }}});
    modsim::AddModelCommands(1061, {{'#', "C", [](modsim::SimModule& m, std::string_view) {
                                         return std::optional<std::string>("!" + m.Addr());
                                     }}});
    modsim::AddModelCommands(3000, {{'@', "S2",
                                     [](modsim::SimModule&, std::string_view) {
                                         return std::optional<std::string>(">1234ABCD");
                                     },
                                     true}});
    sim().Edit([&] {
        module->analog[0] = modsim::ValueSource::Constant(1.5);
        module->analog[3] = modsim::ValueSource::Constant(5.123);
        module->digitalOut = 0xAA;
        module->digitalIn = 0xBB;
        module->eventCount = 42;
    });
    const std::vector<KindCase> cases = {
        {BRAND_QARL, REQ_READ_AI, 0x12, 3, 0, 5017, bytesOf(0.0f), "#123", bytesOf(5.123f)},
        {BRAND_QARL, REQ_READ_AI, 0x12, -1, 0, 5017, bytesOf(0.0f), "#12", bytesOf(1.5f)},
        {BRAND_XX03, REQ_WRITE_AO, 0x1A, 1, 0, 5024, bytesOf(5.0f), "#1A1+05.000", {}},
        {BRAND_QARL, REQ_WRITE_AO, 0x1A, 1, 0, 5024, bytesOf(5.0f), "#1A105.000", {}},
        {BRAND_DEFAULT, REQ_WRITE_AO, 0x1A, 1, 0, 5024, bytesOf(5.0f), "#1AB+05.000", {}},
        {BRAND_DEFAULT, REQ_WRITE_AO, 0x1A, -1, 0, 5024, bytesOf(5.0f), "#1A05.000", {}},
        // A value that reads as zero goes without a sign.
        {BRAND_XX03, REQ_WRITE_AO, 0x1A, 1, 0, 5024, bytesOf(-0.0f), "#1A1+00.000", {}},
        {BRAND_DEFAULT, REQ_WRITE_AO, 0x1A, -1, 0, 5024, bytesOf(-0.0004f), "#1A00.000", {}},
        {BRAND_DEFAULT, REQ_READ_DI_AT3, 0x12, -1, 0, 5017, {0}, "$126", {0xBB}},
        {BRAND_DEFAULT, REQ_WRITE_DO, 0x12, -1, 0, 5017, {0x3C}, "#12003C", {}},
        {BRAND_DEFAULT, REQ_READ_DIO, 0x12, -1, 0, 5017, {0, 0}, "@12DI", {0xBB, 0xAA}},
        {BRAND_DEFAULT, REQ_READ_EVENT, 0x12, -1, 0, 5017, {0, 0}, "@12RE", bytesOf(42, 2)},
        {BRAND_DEFAULT, REQ_READ_EVENT_KR2085, 0x12, -1, 0, 5017, {0, 0}, "@12RE", bytesOf(42, 2)},
        {BRAND_DEFAULT, REQ_READ_EVENT_KR2027, 0x12, -1, 0, 5017, {0, 0}, "@12RE", bytesOf(42, 2)},
        {BRAND_DEFAULT, REQ_READ_COUNTER, 0x12, 2, 0, 5080, bytesOf(0.0f), "#122D", bytesOf(12.5f)},
        {BRAND_QARL, REQ_READ_COUNTER, 0x12, 2, 0, 5080, bytesOf(0.0f), "#122",
         bytesOf(4294967296.0f)},
        {BRAND_DEFAULT, REQ_READ_DIO_AT4, 0x12, -1, 0, 5017, {0}, "@12DI", {0xAA}},
        {BRAND_DEFAULT, REQ_WRITE_DO_T16, 0x12, -1, 0, 5017, bytesOf(0xBEEF, 2), "#12TBEEF", {}},
        {BRAND_DEFAULT, REQ_WRITE_DO_T24, 0x12, -1, 0, 5017, {1, 2, 3}, "#12T010203", {}},
        {BRAND_DEFAULT, REQ_READ_AO_DI, 0x12, -1, 0, 5017, {0}, "$12I", {0x0B}},
        {BRAND_DEFAULT, REQ_WRITE_EXCITATION, 0x12, -1, 0, 5017, bytesOf(2.5f), "$127+02.500", {}},
        {BRAND_DEFAULT, REQ_WRITE_DO1X, 0x12, -1, 0, 5017, {7}, "@12DO13", {3}},
        {BRAND_DEFAULT, REQ_WRITE_DO0X, 0x12, -1, 0, 5017, {6}, "@12DO02", {2}},
        {BRAND_XX01, REQ_WRITE_AO_CH, 0x12, 2, 0, 1061, bytesOf(1.25f), "#12C2+01.250", {}},
        {BRAND_QARL, REQ_WRITE_AO_CH, 0x12, 2, 0, 5017, bytesOf(1.25f), "#122+01.250", {}},
        {BRAND_QARL, REQ_WRITE_AO_CH, 0x12, 2, 0, 5017, bytesOf(-0.0f), "#122+00.000", {}},
        {BRAND_DEFAULT, REQ_WRITE_DO_AT16, 0x12, -1, 0, 5017, bytesOf(0x00F0, 2), "@1200F0", {}},
        {BRAND_DEFAULT,
         REQ_WRITE_DO_AT16_KR2076O,
         0x12,
         -1,
         0,
         5017,
         bytesOf(0x0F0F, 2),
         "@120F0F",
         {}},
        {BRAND_DEFAULT, REQ_WRITE_DO4, 0x12, -1, 0, 5017, {5}, "@125", {}},
        {BRAND_DEFAULT, REQ_READ_DIO_AT3, 0x12, -1, 0, 5017, {0}, "@12DI", {0x0A}},
        {BRAND_DEFAULT, REQ_WRITE_SLOT_DO, 0x01, -1, 3, 3000, {0x5A}, "#01S3005A", {}},
        {BRAND_DEFAULT,
         REQ_WRITE_SLOT_DO16,
         0x01,
         -1,
         2,
         3000,
         bytesOf(0x00F0, 2),
         "@01S2123400F0",
         {}},
    };
    // Digital reads by the layout of "$AA6".
    struct Di6Case {
        int kind;
        modsim::Di6Layout layout;
        DWORD bits;
        int size;
    } di6Cases[] = {
        {REQ_READ_DI_AT1, modsim::Di6Layout::At1, 0x5A, 1},
        {REQ_READ_DI16, modsim::Di6Layout::Word16, 0x1234, 2},
        {REQ_READ_DI16_KR2049I, modsim::Di6Layout::Word16, 0xBEEF, 2},
        {REQ_READ_DI32, modsim::Di6Layout::Dword32, 0xD4C3B2A1, 4},
    };
    auto check = [&](const KindCase& c, std::function<void()> setModule) {
        SCOPED_TRACE(c.command);
        Brand = c.brand;
        sim().Edit([&] {
            module->address = c.address;
            module->model = c.model;
            if (setModule)
                setModule();
        });
        sim().ClearLines();
        BYTE data[8] = {};
        std::memcpy(data, c.dataIn.data(), c.dataIn.size());
        int handle = c.slot
                         ? ScanAddSlotRequest(c.kind, 1, c.address, c.slot, c.channel, data, FALSE)
                         : ScanAddRequest(c.kind, 1, c.address, c.channel, data, FALSE);
        ScanState settled = run(handle);
        auto log = monitorLog();
        log.erase(log.begin(), log.end() - std::min<size_t>(log.size(), 6));
        EXPECT_EQ(settled, SS_READY) << ScanErrorText(1) << ::testing::PrintToString(log);
        ScanRelease(1);
        auto lines = sentTexts();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.command);
        const auto& expected = c.dataOut.empty() ? c.dataIn : c.dataOut;
        EXPECT_EQ(std::vector<BYTE>(data, data + expected.size()), expected);
    };
    for (const auto& c : cases)
        check(c, nullptr);
    for (const auto& d : di6Cases)
        check({BRAND_DEFAULT, d.kind, 0x12, -1, 0, 5017, std::vector<BYTE>(d.size), "$126",
               bytesOf(d.bits, d.size)},
              [&] {
                  module->di6 = d.layout;
                  module->digitalIn = d.bits;
              });
}

TEST_F(Scan, TheSlotWordWriteKeepsTheOtherHalfOrEndsWhenItsReadBackFails) {
    // The read-back's time-out runs on the test clock: let each read move it on.
    plat::clock::UseTestClock(GetTickCount(), 20);
    modsim::AddModelCommands(3001, {{'@', "S2",
                                     [](modsim::SimModule&, std::string_view) {
                                         return std::optional<std::string>(">1234ABCD");
                                     },
                                     true}});
    addModule(1, 0x01, 3001, true);
    auto withSum = [](std::string text) {
        char sum[3];
        std::snprintf(sum, sizeof sum, "%02X", modsim::Checksum(text));
        return text + sum;
    };
    const std::string readBack = withSum("@01S2"), write = withSum("@01S2123400F0");
    struct Case {
        modsim::Fault fault;
        int faults;
        ScanState state;
        const char* error;
        std::vector<std::string> lines;
    } cases[] = {
        {modsim::Fault::None, 0, SS_READY, "", {readBack, write}},
        // A lost read-back is asked again, as any command is.
        {modsim::Fault::Silent, 1, SS_READY, "", {readBack, readBack, write}},
        {modsim::Fault::Silent,
         2,
         SS_ERROR,
         "KR2019-00: Module on COM1 , address 1 doesn't reply.",
         {readBack, readBack}},
        {modsim::Fault::WrongChecksum,
         1,
         SS_ERROR,
         "KR2019-00: Check sum error. Module on COM1 , address 1.",
         {readBack}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        sim().ClearLines();
        if (c.fault != modsim::Fault::None)
            sim().InjectFault(1, 0x01, c.fault, c.faults);
        WORD low = 0x00F0;
        int h = ScanAddWriteSlotDo16(1, 0x01, 2, &low, TRUE);
        EXPECT_EQ(run(h), c.state);
        EXPECT_STREQ(ScanErrorText(1), c.error);
        ScanRelease(1);
        sim().WaitForLines(c.lines.size(), 1000);
        EXPECT_EQ(sentTexts(), c.lines);
    }
}

TEST_F(Scan, ValuesThatCannotBeSentEndTheRequestWithoutACommand) {
    for (float bad : {1e30f, NAN}) {
        float v = bad;
        int h = ScanAddWriteAo(1, 0x12, 1, &v, FALSE);
        EXPECT_EQ(run(h), SS_ERROR);
        EXPECT_STREQ(ScanErrorText(1),
                     "KR2019-00: Communication problem. Module on COM1, address 18.");
        ScanRelease(1);
    }
    EXPECT_TRUE(sim().Lines().empty());
}

TEST_F(Scan, KindsWithoutACommandEndTheRequestWithoutOne) {
    struct Case {
        const char* what;
        BrandCode brand;
        int kind;
        int channel;
    } cases[] = {
        {"no kind 0", BRAND_QARL, 0, 1},
        {"kind 20 is not used", BRAND_QARL, 20, 1},
        {"the 5K build ends at kind 28", BRAND_QARL, 29, 1},
        {"analog output by channel under a Brand without it", BRAND_DEFAULT, REQ_WRITE_AO_CH, 1},
        {"analog output by channel without a channel", BRAND_QARL, REQ_WRITE_AO_CH, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brand = c.brand;
        float v = 1.0f;
        int h = ScanAddRequest(c.kind, 1, 0x12, c.channel, &v, FALSE);
        EXPECT_EQ(run(h), SS_ERROR);
        EXPECT_STREQ(ScanErrorText(1),
                     "KR2019-00: Communication problem. Module on COM1, address 18.");
        ScanRelease(1);
    }
    EXPECT_TRUE(sim().Lines().empty());
}

TEST_F(Scan, SilentModuleIsAskedTwiceThenReportsNoReply) {
    int h = silentRead();
    ASSERT_EQ(ScanBegin(h, &record), 1);
    EXPECT_EQ(ScanStep(1), SS_BUSY);
    EXPECT_EQ(stepAfter(1400), SS_BUSY);
    EXPECT_EQ(linesAfterSettling(1), 1u);
    EXPECT_EQ(stepAfter(200), SS_BUSY); // "Repeat" and the second send
    EXPECT_EQ(linesAfterSettling(2), 2u);
    EXPECT_EQ(stepAfter(1400), SS_BUSY);
    EXPECT_EQ(stepAfter(200), SS_ERROR);
    EXPECT_STREQ(ScanErrorText(1), "KR2019-00: Module on COM1 , address 18 doesn't reply.");
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#123", "#123"}));
    EXPECT_EQ(monitorNotes(), std::vector<std::string>{"Repeat"});
}

TEST_F(Scan, SilentModuleWithReopenGetsAThirdSendOnTheReopenedPort) {
    ReOpenComOnError = TRUE;
    int h = silentRead();
    ASSERT_EQ(ScanBegin(h, &record), 1);
    ScanStep(1);
    EXPECT_EQ(linesAfterSettling(1), 1u);
    EXPECT_EQ(stepAfter(1600), SS_BUSY);
    // Closing a port drops what it has not sent yet: let the line go first.
    EXPECT_EQ(linesAfterSettling(2), 2u);
    EXPECT_EQ(stepAfter(1600), SS_BUSY);
    EXPECT_EQ(linesAfterSettling(3), 3u);
    EXPECT_NE(ComHandle(1), -1);
    EXPECT_EQ(stepAfter(1600), SS_ERROR);
    EXPECT_STREQ(ScanErrorText(1), "KR2019-00: Module on COM1 , address 18 doesn't reply.");
    EXPECT_EQ(monitorNotes(), (std::vector<std::string>{"Repeat", "Reopen COM"}));
}

// A module that stops answering rests after two requests in a row went
// unanswered: its requests skip their turns (ScanBegin begins none) for 1 s,
// then 2 s, each rest ended by one attempt of its kept query. That query
// owed holds up no read of a neighbour. Its first line ends the rest: the
// request it probes for goes on at once.
TEST_F(Scan, AModuleThatStoppedAnsweringRestsAndIsProbedWithItsKeptQuery) {
    BusyTimeOut = 300;
    addModule(1, 0x13, 5017);
    char query[16] = "$122";
    ASSERT_EQ(TransactCom(1, query, sizeof query, FALSE, 0), COMRES_OK); // its kept reply
    const int own = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    float neighbours = 0;
    const int next = ScanAddReadAi(1, 0x13, 0, &neighbours, FALSE);
    const auto resting = [&] { return ScanBegin(own, &record) == SCAN_RESTING; };
    sim().InjectFault(1, 0x12, modsim::Fault::Silent, -1);
    for (int request = 0; request < 2; ++request) {
        EXPECT_EQ(run(own), SS_ERROR);
        ScanRelease(1);
    }
    EXPECT_TRUE(resting());
    EXPECT_EQ(ScanCurrentState(1), SS_IDLE) << "nothing begun";
    EXPECT_EQ(run(next), SS_READY) << "its sends waited out, the neighbour goes on";
    ScanRelease(1);
    plat::clock::Advance(1000);
    sim().ClearLines();
    EXPECT_EQ(run(own), SS_ERROR);
    ScanRelease(1);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"$122"}) << "its kept query, once";
    EXPECT_TRUE(resting());
    const DWORD start = plat::clock::Now();
    EXPECT_EQ(run(next), SS_READY);
    ScanRelease(1);
    EXPECT_LT(plat::clock::Now() - start, 100u) << "the query owed holds up no read";
    plat::clock::Advance(1500);
    EXPECT_TRUE(resting()) << "the second rest is 2 s";

    sim().ClearFaults(1);
    plat::clock::Advance(1000);
    sim().ClearLines();
    EXPECT_EQ(run(own), SS_READY) << "back: its query answered, then its read";
    ScanRelease(1);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"$122", "#123"}));
    EXPECT_EQ(run(own), SS_READY) << "rests no more";
}

// A rest stays at 4 s however long the module is silent; a line of it
// ends the rest at once, and a request answered starts the count again.
TEST_F(Scan, ARestIsAtMostFourSecondsAndEndsWithALineOfTheModule) {
    BusyTimeOut = 300;
    const int own = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    // The request begun ends; then how long its module rests. Its next
    // request has begun once the rest is over.
    const auto endsThenRests = [&](ScanState expected) {
        EXPECT_EQ(stepUntilSettled(), expected);
        ScanRelease(1);
        DWORD rest = 0;
        while (ScanBegin(own, &record) == SCAN_RESTING && rest < 10000) {
            plat::clock::Advance(100);
            rest += 100;
        }
        return rest;
    };
    sim().InjectFault(1, 0x12, modsim::Fault::Silent, -1);
    ASSERT_EQ(ScanBegin(own, &record), 1);
    EXPECT_EQ(endsThenRests(SS_ERROR), 0u) << "one request unanswered";
    for (DWORD expected : {1000u, 2000u, 4000u, 4000u}) {
        SCOPED_TRACE(expected);
        const DWORD rest = endsThenRests(SS_ERROR);
        // Each look at the test clock moves it on a little too.
        EXPECT_GE(rest, expected - 100);
        EXPECT_LE(rest, expected);
    }
    // A late line of it while its sends are still owed ends the rest.
    EXPECT_EQ(stepUntilSettled(), SS_ERROR);
    ScanRelease(1);
    ASSERT_EQ(ScanBegin(own, &record), SCAN_RESTING);
    sim().SendUnasked(1, ">+01.500\r");
    plat::clock::Advance(20);
    sim().WaitIdle();
    sim().ClearFaults(1);
    ASSERT_EQ(ScanBegin(own, &record), 1) << "its line ended the rest";
    EXPECT_EQ(endsThenRests(SS_READY), 0u);
    sim().InjectFault(1, 0x12, modsim::Fault::Silent, -1);
    EXPECT_EQ(endsThenRests(SS_ERROR), 0u) << "answered: one request unanswered again";
}

// A module whose every line comes late (1.5 s, a busy time-out of 300 ms)
// answers: its lines come while its neighbour is read, between its own
// requests. It never rests, not even right after a request of it went
// unanswered, and once its lines are known to come that late it is awaited
// and read.
TEST_F(Scan, AModuleWhoseEveryLineComesLateNeverRests) {
    BusyTimeOut = 300;
    addModule(1, 0x13, 5017);
    const int own = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    float neighbours = 0;
    const int next = ScanAddReadAi(1, 0x13, 0, &neighbours, FALSE);
    sim().InjectFault(1, 0x12, modsim::Fault::Late, -1, 1500);
    int ready = 0;
    for (int request = 0; request < 6; ++request) {
        SCOPED_TRACE(request);
        ASSERT_EQ(ScanBegin(own, &record), 1);
        ready += stepUntilSettled() == SS_READY ? 1 : 0;
        ScanRelease(1);
        ASSERT_EQ(ScanBegin(own, &record), 1) << "no rest after it either";
        ScanRelease(1); // begun, not sent
        EXPECT_EQ(run(next), SS_READY) << "once the late lines came";
        ScanRelease(1);
    }
    EXPECT_GE(ready, 3);
}

// A device that goes away at each command and comes back within a moment
// ends each attempt it takes: the request is asked as often as time-outs
// allow, then fails; it never resends without end.
TEST_F(Scan, ADeviceThatKeepsGoingAwayEndsTheRequestAfterItsAttempts) {
    const int h = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    sim().InjectFault(1, 0x12, modsim::Fault::Away, -1, 300);
    for (BOOL reopen : {FALSE, TRUE}) {
        SCOPED_TRACE(reopen);
        ReOpenComOnError = reopen;
        sim().ClearLines();
        ASSERT_EQ(ScanBegin(h, &record), 1);
        EXPECT_EQ(stepUntilSettled(), SS_ERROR);
        EXPECT_STREQ(ScanErrorText(1),
                     "KR2019-00: Communication problem. Module on COM1, address 18.");
        EXPECT_EQ(sentTexts().size(), reopen ? 3u : 2u);
        ScanRelease(1);
        sim().WaitIdle(5000);
        plat::clock::Advance(1000);
    }
}

// A read given up is proven by its module's fence: the read's reply is
// marked '>', so it cannot look like the module's kept configuration reply,
// and the neighbour's read leaves once that fence is answered, not after the
// longest wait.
TEST_F(Scan, AReadGivenUpIsProvenByItsModulesFenceNotWaitedOut) {
    BusyTimeOut = 300;
    addModule(1, 0x13, 5017);
    char query[16] = "$122";
    ASSERT_EQ(TransactCom(1, query, sizeof query, FALSE, 0), COMRES_OK);
    const int own = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    float neighbours = 0;
    const int next = ScanAddReadAi(1, 0x13, 0, &neighbours, FALSE);
    sim().InjectFault(1, 0x12, modsim::Fault::Silent, 2);
    EXPECT_EQ(run(own), SS_ERROR);
    ScanRelease(1);
    sim().ClearLines();
    const DWORD start = plat::clock::Now();
    EXPECT_EQ(run(next), SS_READY);
    EXPECT_LT(plat::clock::Now() - start, 500u);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"$122", "#130"}));
}

// A request held up by the replies another module owes names that module,
// and says that nothing was sent.
TEST_F(Scan, ARequestHeldUpNamesTheModuleWhoseRepliesHoldThePort) {
    BusyTimeOut = 300;
    ModuleRecord other{};
    std::strcpy(other.name, "KR2019-01");
    const int silent = silentRead();
    ASSERT_EQ(ScanBegin(silent, &other), 1);
    ASSERT_EQ(stepUntilSettled(), SS_ERROR);
    ScanRelease(1);
    // Bytes that never form a line keep the port busy past any wait.
    sim().SendUnasked(1, std::string(400, 'x'), 12000);
    plat::clock::Advance(30);
    sim().WaitForLines(0, 0);
    const int h = ScanAddReadAi(1, 0x13, 0, &value, FALSE);
    EXPECT_EQ(run(h), SS_ERROR);
    EXPECT_STREQ(ScanErrorText(1), "KR2019-00: Communication problem. Module on COM1, address 19.\n"
                                   "Nothing was sent: COM1 waits for the replies owed by "
                                   "KR2019-01, address 18.");
}

// A port that never falls quiet (line noise, a byte every 30 ms) brings no
// line: each attempt ends as a time-out does, within the busy time-out and a
// reply's time, and so does the request.
TEST_F(Scan, ARequestOnAPortThatNeverFallsQuietEndsAsATimeOutDoes) {
    BusyTimeOut = 300;
    const int h = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    sim().SendUnasked(1, std::string(400, 'x'), 12000);
    ASSERT_EQ(ScanBegin(h, &record), 1);
    const DWORD start = plat::clock::Now();
    const ScanState s = stepUntilSettled();
    EXPECT_EQ(s, SS_ERROR);
    EXPECT_STREQ(ScanErrorText(1), "KR2019-00: Module on COM1 , address 18 doesn't reply.");
    EXPECT_LE(plat::clock::Now() - start, 2 * (300 + ReplySettleMs(1)) + 100);
    const auto notes = monitorNotes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "Repeat"), 1);
}

// A request whose command cannot leave (a port busy with noise before it)
// waits its time-out and a reply's time from when the bytes began coming:
// once the port falls quiet within that, the command leaves; while they
// keep coming, the request ends. Nothing was sent then, so nothing is asked
// again, and the module, never asked, is not said to be silent.
TEST_F(Scan, ARequestHeldUpByItsPortEndsWithoutBlamingItsModule) {
    BusyTimeOut = 300;
    struct Case {
        const char* what;
        size_t bytes;
        double overMs;
        ScanState state;
    } cases[] = {
        // The last byte about 270 ms after the request saw the first: quiet
        // a reply's time later, within 300 ms and a reply's time.
        {"bytes that stop in time", 12, 300, SS_READY},
        {"bytes that keep coming", 400, 12000, SS_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int h = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
        sim().ClearLines();
        MonitorClear();
        sim().SendUnasked(1, std::string(c.bytes, 'x'), c.overMs);
        plat::clock::Advance(30);
        sim().WaitForLines(0, 0); // the first byte has come
        ASSERT_EQ(ScanBegin(h, &record), 1);
        const DWORD start = plat::clock::Now();
        const ScanState s = stepUntilSettled();
        EXPECT_EQ(s, c.state) << ScanErrorText(1);
        if (c.state == SS_ERROR) {
            EXPECT_STREQ(ScanErrorText(1),
                         "KR2019-00: Communication problem. Module on COM1, address 18.");
            EXPECT_LE(plat::clock::Now() - start, 300 + ReplySettleMs(1) + 100);
            EXPECT_TRUE(sim().Lines().empty()) << "nothing was sent";
            EXPECT_TRUE(monitorNotes().empty()) << "nothing was asked again";
        }
        ScanRelease(1);
    }
}

// A request that waits for older lines to be waited out is not held up by a
// few bytes that come meanwhile: only bytes that keep coming for its
// time-out and a reply's time hold it up.
TEST_F(Scan, ARequestWaitingForOlderLinesOutlastsAShortBurst) {
    BusyTimeOut = 300;
    addModule(1, 0x13, 5017);
    float other = 0;
    const int lost = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    const int next = ScanAddReadAi(1, 0x13, 0, &other, FALSE);
    sim().InjectFault(1, 0x12, modsim::Fault::Silent, 2);
    EXPECT_EQ(run(lost), SS_ERROR);
    ScanRelease(1);
    ASSERT_EQ(ScanBegin(next, &record), 1);
    const DWORD start = plat::clock::Now();
    ScanState s = ScanStep(1);
    bool burst = false;
    while (s == SS_BUSY && plat::clock::Now() - start < 10000) {
        plat::clock::Advance(1);
        if (!burst && plat::clock::Now() - start >= 1000) {
            sim().SendUnasked(1, "\x1B\x1B\x1B", 30);
            burst = true;
        }
        s = ScanStep(1);
    }
    EXPECT_EQ(s, SS_READY) << ScanErrorText(1);
}

// A port whose device went away is tried again ten times a second while its
// requests end with errors; with ReOpenComOnError the experiment stops once
// it has been away for ten seconds.
TEST_F(Scan, APortAwayTooLongStopsTheExperiment) {
    ReOpenComOnError = TRUE;
    int h = silentRead();
    ASSERT_EQ(ScanBegin(h, &record), 1);
    ScanStep(1);
    EXPECT_EQ(linesAfterSettling(1), 1u);
    sim().ClosePort(1); // the device is gone for good
    // Each request waits for the port as long as an attempt waits for its
    // reply, the port tried meanwhile, then fails; after ten seconds away the
    // experiment stops.
    int failures = 0;
    ScanState s = SS_BUSY;
    for (int step = 0; step < 200 && s != SS_FATAL; ++step) {
        if (ScanCurrentState(1) == SS_IDLE) {
            ASSERT_EQ(ScanBegin(h, &record), 1);
        }
        s = stepAfter(100);
        if (s == SS_ERROR) {
            ++failures;
            EXPECT_STREQ(ScanErrorText(1),
                         "KR2019-00: Communication problem. Module on COM1, address 18.");
            ScanRelease(1);
        }
    }
    EXPECT_EQ(s, SS_FATAL);
    EXPECT_GE(failures, 5);
    EXPECT_LE(failures, 7);
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
    ASSERT_FALSE(vnxhost::Warnings().empty());
    EXPECT_EQ(vnxhost::Warnings().back().caption, "Heavy Error");
    EXPECT_EQ(vnxhost::Warnings().back().text, "Reopen COM failed!\nExperiment stopped!");
    EXPECT_EQ(ScanBegin(h, &record), 0);
}

TEST_F(Scan, WrongRepliesAreResentOnceAndChecksumErrorsAtOnce) {
    int h = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    sim().Edit([&] { module->analog[3] = modsim::ValueSource::Constant(2.5); });

    sim().InjectFault(1, 0x12, modsim::Fault::Question, 1);
    EXPECT_EQ(run(h), SS_READY);
    EXPECT_FLOAT_EQ(value, 2.5f);
    ScanRelease(1);

    sim().InjectFault(1, 0x12, modsim::Fault::Question, 2);
    EXPECT_EQ(run(h), SS_ERROR);
    EXPECT_STREQ(ScanErrorText(1), "KR2019-00: Communication problem. Module on COM1, address 18.");
    ScanRelease(1);

    sim().InjectFault(1, 0x12, modsim::Fault::Garbage, 2);
    EXPECT_EQ(run(h), SS_ERROR);
    ScanRelease(1);
    EXPECT_EQ(sentTexts().size(), 6u);

    // A reply too short for its kind is a wrong reply, never a read past its end.
    modsim::AddModelCommands(7100, {{'$', "6",
                                     [](modsim::SimModule&, std::string_view) {
                                         return std::optional<std::string>("!1");
                                     },
                                     true}});
    sim().Edit([&] { module->model = 7100; });
    DWORD bits = 0x55;
    EXPECT_EQ(run(ScanAddReadDi32(1, 0x12, &bits, FALSE)), SS_ERROR);
    EXPECT_EQ(bits, 0x55u);
    ScanRelease(1);

    sim().Edit([&] {
        module->checksum = true;
        module->model = 5017;
    });
    sim().ClearLines();
    sim().InjectFault(1, 0x12, modsim::Fault::WrongChecksum, 1);
    EXPECT_EQ(run(ScanAddReadAi(1, 0x12, 3, &value, TRUE)), SS_ERROR);
    EXPECT_STREQ(ScanErrorText(1), "KR2019-00: Check sum error. Module on COM1 , address 18.");
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"#123B9"});
}

TEST_F(Scan, AStaleFragmentIsNotTakenForTheNextReply) {
    sim().Edit([&] { module->analog[3] = modsim::ValueSource::Constant(5.123); });
    sim().InjectFault(1, 0x12, modsim::Fault::Truncated, 1);
    int h = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    ASSERT_EQ(ScanBegin(h, &record), 1);
    ScanStep(1);
    // Collect the fragment ">+05" (the first step may have taken it in already).
    ASSERT_TRUE(sim().WaitForLines(1));
    sim().WaitIdle();
    EXPECT_EQ(ScanStep(1), SS_BUSY);
    plat::clock::Advance(1600);
    EXPECT_EQ(stepUntilSettled(), SS_READY);
    EXPECT_FLOAT_EQ(value, 5.123f);
}

// A failed write ends the request; the port is tried ten times a second,
// whatever the settings, and used again once its device is back. The user is
// told once for the spell, not once for each request.
TEST_F(Scan, APortThatWentAwayIsUsedAgainOnceItIsBack) {
    int h = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    sim().ClosePort(1);
    // While it is away, a request waits for the port as long as an attempt
    // waits for its reply, then ends with the communication problem.
    for (int request = 0; request < 3; ++request) {
        ASSERT_EQ(ScanBegin(h, &record), 1);
        EXPECT_EQ(stepAfter(0), SS_BUSY) << "waits for its port";
        EXPECT_EQ(stepAfter(1000), SS_BUSY);
        EXPECT_EQ(stepAfter(600), SS_ERROR);
        EXPECT_STREQ(ScanErrorText(1),
                     "KR2019-00: Communication problem. Module on COM1, address 18.");
        EXPECT_EQ(ScanStep(1), SS_ERROR); // no retry without end
        ScanRelease(1);
    }
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "!");
    EXPECT_EQ(vnxhost::Warnings()[0].text, "WriteCom (RequestCommand)");
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);

    // Back within a tenth of a second of its return.
    ASSERT_TRUE(sim().ReopenPort(1));
    sim().Edit([&] { module->analog[3] = modsim::ValueSource::Constant(7.25); });
    ASSERT_EQ(ScanBegin(h, &record), 1);
    ScanState s = SS_BUSY;
    for (int step = 0; step < 30 && s == SS_BUSY; ++step)
        s = stepAfter(10);
    EXPECT_EQ(s, SS_READY);
    EXPECT_FLOAT_EQ(value, 7.25f);
    const auto notes = monitorNotes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "Reopen COM"), 1) << "its return only";
}

// A device lost while its port settles (a line may still come after the
// replies given up, so the next command waits behind a fence) is told as a
// failed write is: once for the spell.
TEST_F(Scan, ADeviceLostWhileItsPortSettlesIsToldAsAFailedWrite) {
    sim().InjectFault(1, 0x12, modsim::Fault::Silent, 2);
    const int h = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    EXPECT_EQ(run(h), SS_ERROR);
    ScanRelease(1);
    ASSERT_TRUE(vnxhost::Warnings().empty());
    sim().ClosePort(1);
    for (int request = 0; request < 2; ++request) {
        EXPECT_EQ(run(h), SS_ERROR);
        EXPECT_STREQ(ScanErrorText(1),
                     "KR2019-00: Communication problem. Module on COM1, address 18.");
        ScanRelease(1);
    }
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "!");
    EXPECT_EQ(vnxhost::Warnings()[0].text, "WriteCom (RequestCommand)");
}

TEST_F(Scan, AReopenAfterAFailedWriteStillLeavesTheSecondTimeOutItsReopen) {
    ReOpenComOnError = TRUE;
    int h = silentRead();
    ASSERT_TRUE(sim().ReopenPort(1)); // the library's device is hung up
    ASSERT_EQ(ScanBegin(h, &record), 1);
    EXPECT_EQ(ScanStep(1), SS_BUSY); // the write fails, the port is reopened, the line goes
    EXPECT_EQ(linesAfterSettling(1), 1u);
    EXPECT_EQ(stepAfter(1600), SS_BUSY); // "Repeat"
    EXPECT_EQ(linesAfterSettling(2), 2u);
    EXPECT_EQ(stepAfter(1600), SS_BUSY); // "Reopen COM" and the third send
    EXPECT_EQ(linesAfterSettling(3), 3u);
    EXPECT_EQ(stepAfter(1600), SS_ERROR);
    EXPECT_STREQ(ScanErrorText(1), "KR2019-00: Module on COM1 , address 18 doesn't reply.");
    EXPECT_EQ(monitorNotes(), (std::vector<std::string>{"Reopen COM", "Repeat", "Reopen COM"}));
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 0);
}

// Each port carries one request at a time, and the ports work side by side:
// a module that does not answer holds up only its own port.
TEST_F(Scan, OneRequestIsOutstandingOnEachPort) {
    addPort(2);
    addModule(2, 0x03, 5017);
    float other = 0, neighbour = 0;
    int a = silentRead();
    int b = ScanAddReadAi(2, 0x03, 0, &other, FALSE);
    int c = ScanAddReadAi(1, 0x12, 3, &neighbour, FALSE);
    ASSERT_EQ(ScanBegin(a, &record), 1);
    EXPECT_EQ(ScanStep(1), SS_BUSY);
    EXPECT_EQ(ScanBegin(c, &record), 0) << "the port's request is current";
    ASSERT_EQ(ScanBegin(b, &record), 1) << "another port is free";
    EXPECT_EQ(stepUntilSettled(2), SS_READY);
    EXPECT_EQ(ScanStep(1), SS_BUSY) << "the silent module's request waits on";
    ScanRelease(2);
    ASSERT_EQ(ScanBegin(b, &record), 1);
    EXPECT_EQ(stepUntilSettled(2), SS_READY);
    ScanRelease(2);
    ASSERT_TRUE(sim().WaitForLines(3));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"#123", "#030", "#030"}));

    EXPECT_EQ(ScanBegin(7, &record), -1);
    EXPECT_EQ(vnxhost::InternalErrors().back().text, "scan handle");
    ScanExit();
    EXPECT_EQ(ScanBegin(b, &record), 0);
}

// A half-card write reads the card first with a command of its own request,
// not a blocking one: a card that does not answer holds up only its port.
TEST_F(Scan, AHalfCardWriteWhoseReadBackIsLostHoldsUpOnlyItsPort) {
    addPort(2);
    addModule(2, 0x03, 5017);
    sim().InjectFault(1, 0x12, modsim::Fault::Silent, -1);
    WORD low = 0x00F0;
    float other = 0;
    int write = ScanAddWriteSlotDo16(1, 0x12, 2, &low, FALSE);
    int read = ScanAddReadAi(2, 0x03, 0, &other, FALSE);
    ASSERT_EQ(ScanBegin(write, &record), 1);
    EXPECT_EQ(ScanStep(1), SS_BUSY);
    ASSERT_EQ(ScanBegin(read, &record), 1);
    EXPECT_EQ(stepUntilSettled(2), SS_READY);
    EXPECT_EQ(ScanStep(1), SS_BUSY) << "the read-back is still awaited";
    EXPECT_EQ(stepUntilSettled(), SS_ERROR);
    EXPECT_STREQ(ScanErrorText(1), "KR2019-00: Module on COM1 , address 18 doesn't reply.");
    ASSERT_TRUE(sim().WaitForLines(3));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"@12S2", "#030", "@12S2"}));
}

TEST_F(Scan, TheQueueHoldsAThousandAndTwentyFourRequests) {
    for (int i = 0; i < SCAN_QUEUE_SIZE; ++i)
        ASSERT_EQ(ScanAddReadAi(1, 0x12, 0, &value, FALSE), i);
    EXPECT_EQ(ScanAddReadAi(1, 0x12, 0, &value, FALSE), -1);
    EXPECT_EQ(vnxhost::StopExperimentCalls(), 1);
    ASSERT_EQ(vnxhost::Warnings().size(), 1u);
    EXPECT_EQ(vnxhost::Warnings()[0].caption, "Error");
    EXPECT_EQ(vnxhost::Warnings()[0].text, "Too many XX02 channels in the worksheet.");
    EXPECT_EQ(ScanInit(), 1); // already there: nothing changes
    EXPECT_EQ(ScanRequestCount(), SCAN_QUEUE_SIZE);
}

TEST_F(Scan, BusyTimeOutOfZeroOrBelowIsTheBrandsDefault) {
    struct Case {
        int setting;
        BrandCode brand;
        int effective;
    } cases[] = {{0, BRAND_DEFAULT, 1500},
                 {-5, BRAND_QARL, 1500},
                 {0, BRAND_XX04, 100},
                 {250, BRAND_XX04, 250}};
    for (const auto& c : cases) {
        BusyTimeOut = c.setting;
        Brand = c.brand;
        EXPECT_EQ(EffectiveBusyTimeOut(), c.effective);
    }
    BusyTimeOut = 0;
    Brand = BRAND_XX04;
    ASSERT_EQ(ScanBegin(silentRead(), &record), 1);
    ScanStep(1);
    EXPECT_EQ(stepAfter(120), SS_BUSY);
    EXPECT_EQ(stepAfter(120), SS_ERROR);
}

TEST_F(Scan, ErrorReactions) {
    struct Case {
        BOOL stop, setVar;
        int waitMin;
        int goesOn;
        const char* note;
    } cases[] = {
        {TRUE, FALSE, 0, 0, nullptr},
        {FALSE, TRUE, 2, 1, "Waiting!"},
        {FALSE, FALSE, 0, 1, "Continue!"},
        {FALSE, TRUE, 0, 1, "Continue!"},
    };
    vnxhost::SetExperimentTime(30.0);
    sim().InjectFault(1, 0x12, modsim::Fault::Question, -1);
    int h = ScanAddReadAi(1, 0x12, 3, &value, FALSE);
    WORD var = 5;
    for (const auto& c : cases) {
        ++var;
        vnxhost::ClearRecords();
        MonitorClear();
        ASSERT_EQ(run(h), SS_ERROR);
        MeasureParams p{};
        p.Error_Stop = c.stop;
        p.Error_Set_Var = c.setVar;
        p.Error_Var_Nr = var;
        p.Error_Wait_Min = c.waitMin;
        BOOL paused = FALSE;
        double resume = 0;
        EXPECT_EQ(ScanError(1, &p, &paused, &resume), c.goesOn);
        EXPECT_EQ(ScanCurrentState(1), SS_IDLE);
        EXPECT_EQ(vnxhost::StopExperimentCalls(), c.stop ? 1 : 0);
        std::string text = "KR2019-00: Communication problem. Module on COM1, address 18.";
        if (c.stop) {
            ASSERT_EQ(vnxhost::Warnings().size(), 1u);
            EXPECT_EQ(vnxhost::Warnings()[0].caption, "Error");
            EXPECT_EQ(vnxhost::Warnings()[0].text, text);
        } else {
            EXPECT_TRUE(vnxhost::Warnings().empty());
            EXPECT_EQ(monitorNotes().back(), c.note);
        }
        EXPECT_EQ(vnxhost::GlobalString(var), c.setVar && !c.stop ? text : "");
        EXPECT_EQ(paused, c.waitMin > 0);
        EXPECT_DOUBLE_EQ(resume, c.waitMin > 0 ? 150.0 : 0.0);
    }
}

} // namespace
