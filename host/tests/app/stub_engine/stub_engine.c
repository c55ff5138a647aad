/* An engine that lacks one entry point ("QeltoSaveFile"), for the binding
   test. It counts how often it was started and ended. */
#define EXPORT __attribute__((visibility("default")))

static int counters[2];
EXPORT int* StubCounters(void) { return counters; }

EXPORT int QeltoStart(void) { return ++counters[0], 0; }
EXPORT int QeltoEnd(void) { return ++counters[1], 0; }

#define STUB(name) \
    EXPORT int name(void) { return -1; }
STUB(QeltoOpenDoc)
STUB(QeltoGetDocList)
STUB(QeltoCreate)
STUB(QeltoDelete)
STUB(QeltoReSize)
STUB(QeltoChgDoc)
STUB(QeltoChkBtn)
STUB(QeltoRunBtn)
STUB(QeltoDrawPage)
STUB(QeltoGetPGSize)
STUB(QeltoMakeFile)
STUB(QeltoGetSvrInfo)
STUB(QeltoIdleAction)
STUB(QeltoPPMsg)
STUB(QeltoPrintDirect)
STUB(QeltoGetGDInfo)
STUB(QeltoSaveMem)
STUB(QeltoLoadMem)
STUB(QeltoSetAdrCPROG)
STUB(QeltoSetAdrCallSPROG)
STUB(QeltoSetAdrGetFile)
STUB(QeltoSetAdrDateDlg)
STUB(QeltoOpeLock)
STUB(QeltoSetAdrPRTRUN)
STUB(QeltoSetAdrMultiUp)
STUB(QeltoSetAdrRetOnly)
STUB(QeltoCommandCall)
STUB(QeltoSetAdrCallInet)
