// Whether the document has unsaved edits, told from digests of its state
// and never from a copy of it: the engine's digest when it has one, else the
// digest of the state file it writes. A state that cannot be read is no
// proof of "no edits"; a document without a state never has edits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "host/app/engine_binding.h"
#include "host/doc/close_prompt.h"
#include "platform/files.h"
#include "testing/qrx_test.h"

namespace {

// The engine as the test plays it: the state it has now, and how it
// answers for it.
struct FakeEngine {
    std::string state = "state at the open";
    int answer = 0;  // the entry point's answer; 0: the state is given
};
FakeEngine* g_engine = nullptr;
constexpr const char* kStateFile = "C:\\TEMP\\ZU_DOC.WQD";

int FakeSaveMem(char* out) {
    if (g_engine->answer != 0) return g_engine->answer;
    const int fd = qrx::FileOpen(kStateFile, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    if (fd < 0) return -1;
    const bool ok = qrx::FileWrite(fd, g_engine->state.data(), g_engine->state.size()) == long(g_engine->state.size());
    qrx::FileClose(fd);
    std::snprintf(out, 256, "%s", kStateFile);
    return ok ? 0 : -1;
}

// A digest that stands for the state: the bytes folded into 32.
int FakeDigestMem(unsigned char* out) {
    if (g_engine->answer != 0) return g_engine->answer;
    std::memset(out, 0, 32);
    for (size_t i = 0; i < g_engine->state.size(); ++i) out[i % 32] = uint8_t(out[i % 32] * 31 + g_engine->state[i]);
    return 0;
}

class UnsavedEdits : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::testing::MakeFolders("C:\\TEMP");
        g_engine = &engine_;
        saved_ = Qelto();
        Qelto() = QeltoApi{};
        Qelto().SaveMem = FakeSaveMem;
    }
    void TearDown() override {
        qrx::FailReadAfterForTest(0);
        ForgetDocumentState();
        Qelto() = saved_;
        g_engine = nullptr;
        QrxTest::TearDown();
    }
    FakeEngine engine_;
    QeltoApi saved_;
};

TEST_F(UnsavedEdits, TheAnswerForEachStateOfBothRoads) {
    // Past the blocks a state file is read in.
    const std::string large = std::string(3 << 20, 'x') + "state at the open";
    const struct Case {
        const char* what;
        FakeEngine atOpen;
        std::function<void(FakeEngine&)> change;  // after the open
        bool edits;
        bool engineOnly;  // answers only the engine's digest gives
    } cases[] = {
        {"the same state", {"state"}, [](FakeEngine&) {}, false, false},
        {"another state", {"state"}, [](FakeEngine& e) { e.state += "!"; }, true, false},
        {"the same large state", {large}, [](FakeEngine&) {}, false, false},
        {"the last byte of a large state changed", {large}, [](FakeEngine& e) { e.state.back() ^= 1; }, true, false},
        {"no state now (no editing)", {"state"}, [](FakeEngine& e) { e.answer = -1; }, false, false},
        {"a state that could not be read", {"state"}, [](FakeEngine& e) { e.answer = -2; }, true, true},
        // What could not be taken at the open cannot vouch for anything.
        {"no state taken at the open", {"state", -2}, [](FakeEngine& e) { e.answer = 0; }, true, true},
    };
    for (bool engineDigest : {true, false}) {
        Qelto().DigestMem = engineDigest ? FakeDigestMem : nullptr;
        for (const Case& c : cases) {
            if (c.engineOnly && !engineDigest) continue;
            SCOPED_TRACE(std::string(c.what) + (engineDigest ? ", the engine's digest" : ", the state file"));
            engine_ = c.atOpen;
            MarkDocumentSaved();
            c.change(engine_);
            EXPECT_EQ(DocumentHasUnsavedEdits(), c.edits);
        }
    }
}

TEST_F(UnsavedEdits, AStateFileNotReadWholeAsks) {
    engine_.state = std::string(3 << 20, 's');
    MarkDocumentSaved();
    ASSERT_FALSE(DocumentHasUnsavedEdits());
    for (const auto kind : {qrx::ReadFault::Error, qrx::ReadFault::EarlyEnd}) {
        for (int nth : {1, 2, 3}) {
            SCOPED_TRACE(nth);
            qrx::FailReadAfterForTest(nth, kind);
            EXPECT_TRUE(DocumentHasUnsavedEdits());
            qrx::FailReadAfterForTest(0);
        }
    }
    EXPECT_FALSE(DocumentHasUnsavedEdits());
}

}  // namespace
