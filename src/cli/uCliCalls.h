#pragma once

class TCliSession;

// call: records one call's outcome and saves; calls: lists the calls.
int RunCall(TCliSession &session);
int RunCalls(TCliSession &session);
// import-calls: records the calls of a results file and saves; 1 when rows were refused.
int RunImportCalls(TCliSession &session);
